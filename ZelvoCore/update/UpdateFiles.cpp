/*
 * Reads small files whole, hashes open descriptors and splits URLs into scheme and host. The
 * checker uses the reading for its cache and the URL split for its link test; the installer hashes
 * a package through the descriptor it later unpacks from. No state is kept between calls, but
 * hashing moves the descriptor's offset.
 */
#include "update/UpdateFiles.h"

#include "base/FileIO.h"
#include "base/Sha256.h"
#include "text/Unicode.h"

#include "platform/CurlLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace zelvo::update_files {

namespace {

// Spaces, quotes, control characters and the backslash are refused; some URL parsers read a
// backslash as a slash and would find another host.
bool isURLChar(unsigned char c)
{
    if (std::isalnum(c))
        return true;
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

std::optional<std::string> readWhole(const std::filesystem::path& path, size_t maxBytes)
{
    // Never waits on a FIFO or a device put in the file's place: only a regular file is read.
    const fileio::UniqueFd fd = fileio::openPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // The type is checked on the open descriptor, not the path, so the file tested is the file
    // read.
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return fileio::readAll(fd.get(), maxBytes, fileio::OverLimit::fail);
}

// The descriptor stays open and is left at the end of its data.
std::optional<std::string> sha256(int fd)
{
    Sha256 sha;
    constexpr size_t chunk = 4 * 1024 * 1024;
    std::vector<unsigned char> buf(chunk);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), chunk);
        // A signal may interrupt the read; without the retry the digest would cover only part of
        // the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sha.update(buf.data(), static_cast<size_t>(n));
    }
    return sha.hex();
}

std::optional<URLParts> parseURL(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return isURLChar(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    URLParts parts;
    parts.scheme = std::string(text.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(parts.scheme[0]))
        || !std::all_of(parts.scheme.begin(), parts.scheme.end(),
                        [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
        return std::nullopt;
    std::string_view authority = text.substr(colon + 3);
    // The path must be cut off before the search for '@': otherwise "h/x@y" would give the host
    // "y".
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // An IPv6 address contains colons, so it ends at the bracket: "[::1]:443" gives "[::1]".
    // Otherwise the port is cut at the first colon.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.find('%') != std::string_view::npos)
        return std::nullopt;
    parts.host = std::string(host);

    // The transfer library must read the same host, or the link is ambiguous.
    const platform::CurlLibrary* curl = platform::CurlLibrary::get();
    if (!curl)
        return std::nullopt;
    std::unique_ptr<CURLU, decltype(curl->url_cleanup)> url(curl->url(), curl->url_cleanup);
    if (!url)
        return std::nullopt;
    // libcurl needs a terminated string, which a view does not guarantee.
    const std::string copy(text);
    // The flag admits schemes libcurl does not support, leaving that choice to the caller.
    if (curl->url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* curlHost = nullptr;
    if (curl->url_get(url.get(), CURLUPART_HOST, &curlHost, 0) != CURLUE_OK || !curlHost)
        return std::nullopt;
    const bool same = unicode::asciiLower(curlHost) == unicode::asciiLower(parts.host);
    // libcurl allocated this string, so it is released before either return.
    curl->free(curlHost);
    if (!same)
        return std::nullopt;
    return parts;
}

} // namespace zelvo::update_files
