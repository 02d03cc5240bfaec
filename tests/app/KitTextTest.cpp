// Styled templates, the interface fonts, the icon table and the translation bridge of the views.
#include "kit/Fonts.h"
#include "kit/Icons.h"
#include "kit/TemplateText.h"
#include "kit/TrObject.h"
#include "kit/Translator.h"

#include "text/I18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Restores the interface language after a test that changes it.
struct LanguageScope {
    // This initialiser runs before the constructor body, so saved holds the language in force
    // before apply changes it. Scopes can therefore follow one another or nest, each putting back
    // what it found.
    AppLanguage saved = I18n::language();
    explicit LanguageScope(AppLanguage language) { I18n::apply(language); }
    ~LanguageScope() { I18n::apply(saved); }
};

// ZELVO_SOURCE_DIR has to be a string literal, because it is joined to the path at compile time.
// The tests read the QML from the source tree, not from resources built into the program.
QString qmlRoot()
{
    return QStringLiteral(ZELVO_SOURCE_DIR "/ZelvoRirEdarede/qml");
}

// Every string literal of one pattern in the application's QML files.
std::set<QString> qmlLiterals(const QRegularExpression& pattern)
{
    // A set, so a text used in several views is checked once.
    std::set<QString> found;
    QDirIterator it(qmlRoot(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that can't be opened adds nothing. Callers assert that the result isn't empty, so
        // a wrong root can't let their loops pass without checking anything.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // The pattern must have a capture group, since only group 1 is kept, not the whole match.
        for (auto m = pattern.globalMatch(text); m.hasNext();)
            found.insert(m.next().captured(1));
    }
    return found;
}

} // namespace

TEST(TemplateText, ReplacesPlaceholdersWithStyledArgumentsAndKeepsEverythingElse)
{
    const QStringList two{QStringLiteral("<b>A</b>"), QStringLiteral("<b>B</b>")};
    struct Case {
        const char* tmpl;
        QStringList args;
        const char* expected;
    };
    // A placeholder counts only if its braces hold a number that has an argument; anything else
    // stays as written. "{01}" and "{+1}" both read as 1 and give B, while "{5}" and "{-1}" have
    // no argument. 9223372036854775808 is one more than a signed 64-bit integer can hold, so it
    // must not wrap round to a valid index. In "{{0}}" the outer braces stay and the inner pair is
    // replaced, so a brace that opens nothing must not swallow the placeholder after it.
    const Case cases[] = {
        {"x {0} y {1} z", two, "x <b>A</b> y <b>B</b> z"},
        {"{1}{0}", two, "<b>B</b><b>A</b>"},
        {"x {0} y {1} z", {QStringLiteral("<b>A</b>")}, "x <b>A</b> y {1} z"},
        {"{5} {-1} {x} {} { {0}", two, "{5} {-1} {x} {} { <b>A</b>"},
        {"{+1} and {01}", two, "<b>B</b> and <b>B</b>"},
        {"no braces at all", two, "no braces at all"},
        {"open { and {0", two, "open { and {0"},
        {"{9223372036854775808}{0}", two, "{9223372036854775808}<b>A</b>"},
        {"{{0}}", two, "{<b>A</b>}"},
        {"", two, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(templateText(QString::fromUtf8(c.tmpl), c.args), QString::fromUtf8(c.expected)) << c.tmpl;
}

TEST(TemplateText, EscapesTheTemplateAndTheNamesPlacedIntoIt)
{
    // A file name that looks like markup stays text.
    const QString name = QStringLiteral("<img src=x> & \"a\".app");
    // Names are escaped here, when they are styled, because templateText inserts its arguments
    // unchanged. Escaping them again there would show the tags as text.
    EXPECT_EQ(styledBold(name), QStringLiteral("<b>&lt;img src=x&gt; &amp; &quot;a&quot;.app</b>"));
    // The template's own markup is escaped and its line break becomes <br>, yet the <b> that came
    // with the argument survives.
    EXPECT_EQ(templateText(QStringLiteral("<i>{0}</i>\n"), {styledBold(QStringLiteral("x"))}),
              QStringLiteral("&lt;i&gt;<b>x</b>&lt;/i&gt;<br>"));
    EXPECT_EQ(styledColored(QStringLiteral("a<b"), QColor(0x36, 0xD0, 0x86), false),
              QStringLiteral("<font color=\"#36d086\">a&lt;b</font>"));
}

TEST(Tr, FillsJoinsAndStylesForTheViews)
{
    // joinNames and key answer in the current interface language, so it is fixed before anything
    // is compared.
    LanguageScope scope(AppLanguage::en);
    TrObject tr;
    // fill makes plain text: "<a>" goes in unescaped, and a number is accepted beside a string.
    // styled, below, escapes its template and needs arguments already passed through bold or
    // plain.
    EXPECT_EQ(tr.fill(QStringLiteral("{0} of {1}"), {QStringLiteral("<a>"), 3}), QStringLiteral("<a> of 3"));
    EXPECT_EQ(tr.styled(QStringLiteral("{0} & {1}"), {tr.bold(QStringLiteral("x")), tr.plain(QStringLiteral("<y>"))}),
              QStringLiteral("<b>x</b> &amp; &lt;y&gt;"));
    EXPECT_EQ(tr.joinNames({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("A, B"));
    // At most four names are written out; the fifth gives way to "and more".
    EXPECT_EQ(tr.joinNames({"A", "B", "C", "D", "E"}), QStringLiteral("A, B, C, D, and more"));
    EXPECT_EQ(tr.key(QStringLiteral("取消")), QStringLiteral("Cancel"));
    // The same object must answer in Japanese at once, so it can't keep separators from the
    // language it was created under.
    I18n::apply(AppLanguage::ja);
    EXPECT_EQ(tr.joinNames({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("A、B"));
}

TEST(Translator, AnswersTheViewsTextsFromTheTablesAndLeavesQtsOwnAlone)
{
    LanguageScope scope(AppLanguage::de);
    I18nTranslator translator;
    EXPECT_EQ(translator.translate("Sidebar", "仪表盘"), QStringLiteral("Dashboard"));
    // The part after # belongs to the key, so one Chinese word can have different translations in
    // different places.
    EXPECT_EQ(translator.translate("Sidebar", "系统清理#nav"), QStringLiteral("Bereinigung"));
    // An empty result tells Qt that this translator has no answer, and Qt then goes on to its own
    // source text.
    EXPECT_TRUE(translator.translate("QPlatformTheme", "Cancel").isEmpty());
    // A Chinese text no table holds yet shows without its tag and is reported as missing.
    I18n::resetMissing();
    EXPECT_EQ(translator.translate("Page", "尚无译文的文本#tag"), QStringLiteral("尚无译文的文本"));
    EXPECT_TRUE(I18n::missingKeys().contains("尚无译文的文本#tag"));
    // The list of missing keys is shared by the whole process, so the entry made on purpose above
    // is removed again.
    I18n::resetMissing();
    // In Simplified Chinese the key is itself the text, and only the tag has to go.
    I18n::apply(AppLanguage::zhHans);
    EXPECT_EQ(translator.translate("Sidebar", "系统清理#nav"), QStringLiteral("系统清理"));
}

TEST(Translator, EveryTextTheViewsTranslateIsInTheTables)
{
    // Collects the first argument of qsTr when it is one literal without backslashes. The last
    // quote is written \" because a bare quote after the bracket would end the raw string early.
    const auto keys = qmlLiterals(QRegularExpression(QStringLiteral(R"(qsTr\("([^"\\]*)\")")));
    ASSERT_FALSE(keys.empty());
    for (const AppLanguage language : concreteAppLanguages()) {
        // The keys are the Simplified Chinese texts, so this language needs no translation of
        // them.
        if (language == AppLanguage::zhHans)
            continue;
        const auto table = I18n::table(language);
        // Keys are looked up with their # tag still attached, as they stand in the QML.
        for (const auto& key : keys)
            EXPECT_TRUE(table->contains(key.toStdString())) << toString(language) << ": " << key.toStdString();
    }
}

TEST(Fonts, TheCjkFaceFollowsTheInterfaceLanguage)
{
    struct Case {
        AppLanguage language;
        const char* family;
    };
    // English and Hindi have no CJK face of their own and take the Simplified Chinese one.
    const Case cases[] = {
        {AppLanguage::ko, "Noto Sans CJK KR"},     {AppLanguage::ja, "Noto Sans CJK JP"},
        {AppLanguage::zhHant, "Noto Sans CJK TC"}, {AppLanguage::zhHans, "Noto Sans CJK SC"},
        {AppLanguage::en, "Noto Sans CJK SC"},     {AppLanguage::hi, "Noto Sans CJK SC"},
    };
    for (const auto& c : cases) {
        // localizedBoldFont is given no language and reads the current one, so the scope makes it
        // agree with the language passed to cjkFamily and interfaceFamilies.
        LanguageScope scope(c.language);
        EXPECT_EQ(Fonts::cjkFamily(c.language), QString::fromLatin1(c.family));
        const QFont& bold = Fonts::localizedBoldFont(18, QFont::Bold);
        EXPECT_EQ(bold.families(), Fonts::interfaceFamilies(c.language));
        EXPECT_TRUE(bold.families().contains(QString::fromLatin1(c.family))) << toString(c.language);
        // Hindi starts with the Devanagari face; every other language with the base face.
        EXPECT_EQ(bold.families().value(0),
                  c.language == AppLanguage::hi ? QStringLiteral("Noto Sans Devanagari") : QStringLiteral("Noto Sans"));
        // The face is installed and draws the language's characters.
        EXPECT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(c.family))) << c.family;
        EXPECT_TRUE(QFontMetricsF(QFont(QString::fromLatin1(c.family))).inFontUcs4(U'清'));
    }
}

TEST(Fonts, BoldFontsAreBuiltOncePerSizeWeightAndLanguage)
{
    LanguageScope scope(AppLanguage::ja);
    const QFont& first = Fonts::localizedBoldFont(18, QFont::Bold);
    // Addresses are compared, not values: a second request must return the same stored object.
    // first is read again at the end, after more fonts were built, so adding one must not move or
    // drop those already handed out.
    EXPECT_EQ(&first, &Fonts::localizedBoldFont(18, QFont::Bold));
    // Weights below heavy all come out bold.
    EXPECT_EQ(&first, &Fonts::localizedBoldFont(18, QFont::Medium));
    EXPECT_EQ(Fonts::localizedBoldFont(30, QFont::ExtraBold).weight(), QFont::ExtraBold);
    EXPECT_EQ(Fonts::localizedBoldFont(30, QFont::Black).weight(), QFont::Black);
    // The size is part of the key as a fraction; rounding 18.5 to a whole number could mix up two
    // sizes.
    EXPECT_NE(&first, &Fonts::localizedBoldFont(18.5, QFont::Bold));
    I18n::apply(AppLanguage::ko);
    const QFont& korean = Fonts::localizedBoldFont(18, QFont::Bold);
    EXPECT_NE(&first, &korean);
    EXPECT_EQ(korean.families().value(1), QStringLiteral("Noto Sans CJK KR"));
    EXPECT_EQ(first.families().value(1), QStringLiteral("Noto Sans CJK JP"));
}

TEST(Fonts, OnlyTextInAFaceBeforeTheBaseFaceMovesDown)
{
    struct Case {
        AppLanguage language;
        const char* text;
        bool moves;
    };
    const Case cases[] = {
        {AppLanguage::en, "Clean Now", false},
        {AppLanguage::zhHans, "立即清理", false},
        {AppLanguage::ja, "今すぐクリーンアップ", false},
        {AppLanguage::ko, "지금 정리", false},
        {AppLanguage::hi, "अभी साफ़ करें", true},
        {AppLanguage::hi, "Zelvo Rir Edarede सेवा में", true},
    };
    for (const auto& c : cases) {
        LanguageScope scope(c.language);
        const QString text = QString::fromUtf8(c.text);
        // The shift must scale with the size: the lower bound is 0.625 at 12.5 pixels and 1.5 at
        // 30.
        for (const qreal px : {12.5, 13.0, 30.0}) {
            for (const QFont& font : {Fonts::systemFont(px, QFont::DemiBold), Fonts::localizedBoldFont(px)}) {
                const qreal shift = Fonts::baselineShift(font, text);
                if (c.moves) {
                    // Devanagari's shorter ascent and deeper descent; less than its descent.
                    EXPECT_GT(shift, 0.05 * px) << c.text << " at " << px;
                    EXPECT_LT(shift, QFontMetricsF(font).descent()) << c.text << " at " << px;
                } else {
                    // Exactly zero, without tolerance: text that needs no correction must not move
                    // by even a fraction of a pixel.
                    EXPECT_EQ(shift, 0) << c.text << " at " << px;
                }
                // Markup weighs nothing; a Latin word among Devanagari raises the line and moves it less.
                EXPECT_DOUBLE_EQ(Fonts::baselineShift(font, QStringLiteral("<b>") + text + QStringLiteral("</b>&amp;"), true),
                                 Fonts::baselineShift(font, text + u' '));
            }
        }
    }
    // The scopes in the loop have already restored the earlier language, so Hindi has to be set
    // again.
    LanguageScope scope(AppLanguage::hi);
    const QFont font = Fonts::systemFont(13);
    EXPECT_LT(Fonts::baselineShift(font, QStringLiteral("Zelvo सेवा")), Fonts::baselineShift(font, QStringLiteral("सेवा")));
    EXPECT_EQ(Fonts::baselineShift(font, QString()), 0);
}

TEST(Fonts, FractionalSizesDrawAtThatManyPixels)
{
    for (const qreal px : {12.5, 13.0, 14.5, 30.0}) {
        const QFont font = Fonts::systemFont(px, QFont::DemiBold);
        // QFontInfo reports whole pixels, so 12.5 may come back as 12 or 13; the tolerance of 0.51
        // admits both.
        EXPECT_NEAR(QFontInfo(font).pixelSize(), px, 0.51) << px;
        // QFont takes pixel sizes only as integers, so the fraction is carried by the point size.
        EXPECT_NEAR(font.pointSizeF(), Fonts::pointSizeForPixels(px), 1e-9);
    }
}

TEST(Icons, EverySymbolTheViewsNameHasAGlyphInTheIconFont)
{
    // The icon font must be registered first, or the raw font below could come from a substitute.
    ASSERT_TRUE(Icons::ensureFont());
    const QRawFont raw = QRawFont::fromFont(QFont(QString::fromLatin1(Fonts::iconFamily)));
    ASSERT_TRUE(raw.isValid());
    for (const auto& symbol : Icons::knownSymbols()) {
        const QString glyph = Icons::glyph(symbol);
        // The whole code point is tested, because a glyph outside the basic plane takes two UTF-16
        // units.
        EXPECT_TRUE(raw.supportsCharacter(glyph.toUcs4().value(0))) << symbol.toStdString();
    }
    // Every literal on each line that sets a symbol ("symbol: P.isDark ? \"sun.max\" : \"moon\"").
    std::set<QString> used;
    // The pattern isn't anchored at the front, so properties whose names merely end in "symbol" or
    // "Symbol" are found too.
    for (const auto& line : qmlLiterals(QRegularExpression(QStringLiteral(R"(((?:symbol|Symbol):[^\n]*))"))))
        for (auto m = QRegularExpression(QStringLiteral(R"re("([a-z0-9]+(?:\.[a-z0-9]+)*)")re")).globalMatch(line); m.hasNext();)
            used.insert(m.next().captured(1));
    ASSERT_FALSE(used.empty());
    for (const auto& symbol : used)
        EXPECT_TRUE(Icons::known(symbol)) << symbol.toStdString();
    EXPECT_FALSE(Icons::known(QStringLiteral("no.such.symbol")));
    // An unknown name still yields a glyph, so a misspelt symbol shows up only through known().
    EXPECT_EQ(Icons::glyph(QStringLiteral("no.such.symbol")), Icons::glyph(QStringLiteral("questionmark")));
}
