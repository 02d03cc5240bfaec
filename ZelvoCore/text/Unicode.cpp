#include "text/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>

namespace zelvo::unicode {
namespace {

std::string toUtf8(const icu::UnicodeString& s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

bool fitsIcu(std::string_view text) { return text.size() < static_cast<size_t>(INT32_MAX); }

} // namespace

std::string nfc(std::string_view text)
{
    // ASCII text is already in every normal form.
    if (isAscii(text) || !fitsIcu(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !normalizer)
        return std::string(text);
    icu::UnicodeString out = normalizer->normalize(fromUtf8(text), status);
    return U_FAILURE(status) ? std::string(text) : toUtf8(out);
}

std::string lower(std::string_view text)
{
    if (!fitsIcu(text))
        return std::string(text);
    icu::UnicodeString s = fromUtf8(text);
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string matchKey(std::string_view text) { return nfc(lower(text)); }

size_t graphemeCount(std::string_view text)
{
    if (text.empty())
        return 0;
    if (!fitsIcu(text))
        return text.size();
    // Creating a break iterator loads rule data; keep one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_FAILURE(status) ? nullptr : std::move(it);
    }();
    const icu::UnicodeString s = fromUtf8(text);
    if (!iterator)
        return static_cast<size_t>(s.countChar32());
    iterator->setText(s);
    size_t count = 0;
    for (int32_t pos = iterator->next(); pos != icu::BreakIterator::DONE; pos = iterator->next())
        ++count;
    return count;
}

bool isAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace zelvo::unicode
