/*
 * Checks that the emoji pattern takes multi-part sequences as one match and leaves plain digits
 * and signs alone, and that the font helpers change the family only and lead to the installed
 * fonts. The emoji cases are built from code points and run through one matching helper that lists
 * the hits in order. The last test installs the font substitutions before it asks Qt which font a
 * family name resolves to.
 */
#include "app/widgets/app_fonts.h"

#include <QFont>
#include <QFontInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using orbelle::emojiPattern;

namespace {

// A code point above U+FFFF takes two QChars: U+1F468 becomes D83D DC68. The seven points of the
// family sequence below thus make a string of length 11.
QString emojiCodePoints(std::initializer_list<char32_t> points) {
    QString text;
    for (char32_t c : points)
        text += QString::fromUcs4(&c, 1);
    return text;
}

// Matches come in text order and do not overlap; text without emoji gives an empty list.
QStringList emojiMatches(const QString& text) {
    QStringList found;
    for (auto it = emojiPattern()->globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

TEST(EmojiPatternTest, FindsWholeSequencesAndNoPlainDigits) {
    // An invalid expression matches nothing and would let the cases with empty lists pass, so the
    // test stops here first.
    ASSERT_TRUE(emojiPattern()->isValid()) << emojiPattern()->errorString().toStdString();
    const QString family = emojiCodePoints({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466});
    const QString flag = emojiCodePoints({0x1F1EF, 0x1F1F5});
    // The digit counts only together with the two points after it; the bare "1" among the cases
    // must give no match.
    const QString keycap = emojiCodePoints({'1', 0xFE0F, 0x20E3});
    const QString toned = emojiCodePoints({0x1F44B, 0x1F3FD});
    // A black flag, five tag characters spelling "gbsct" and the closing tag. Stopping after the
    // flag would leave the invisible tags behind as text.
    const QString scotland = emojiCodePoints({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F});
    const QString heart = emojiCodePoints({0x2764, 0xFE0F});
    struct Case {
        QString text;
        QStringList matches;
    };
    // Two flags in a row are four regional indicators, which must split into two pairs and not
    // merge into one match.
    const Case cases[] = {
        {family, {family}},
        {flag, {flag}},
        {keycap, {keycap}},
        {toned, {toned}},
        {scotland, {scotland}},
        {QStringLiteral("hi ") + heart + QStringLiteral(" 42"), {heart}},
        {QStringLiteral("1"), {}},
        {QStringLiteral("#"), {}},
        {QStringLiteral("Tokyo 03 · 120 ms *"), {}},
        {flag + flag, {flag, flag}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(emojiMatches(c.text), c.matches);
    }
    // One object for the process: the kit's emoji scope compares patterns by identity.
    EXPECT_EQ(emojiPattern().get(), emojiPattern().get());
}

TEST(AppFontsTest, MonospaceKeepsEverythingButTheFamily) {
    const vessa::TextStyle style{.color = QColor(0x12, 0x34, 0x56),
                                 .fontFamily = QStringLiteral("Inter"),
                                 .fontFamilyFallback = QStringList{QStringLiteral("Noto Sans")},
                                 .fontSize = 13,
                                 .fontWeight = 600,
                                 .height = 1.2};
    // The expected style is a copy with one field changed, so the comparison also notices a change
    // to colour, fallbacks, size, weight or height.
    vessa::TextStyle expected = style;
    expected.fontFamily = QStringLiteral("JetBrainsMono");
    EXPECT_EQ(orbelle::toJetBrainsMono(style), expected);
    // A style without a family gets one too.
    EXPECT_EQ(orbelle::toJetBrainsMono(vessa::TextStyle{}).fontFamily, QStringLiteral("JetBrainsMono"));
}

TEST(AppFontsTest, TheApplicationFamiliesResolveToTheInstalledFonts) {
    orbelle::installAppFontSubstitutions();
    // scripts/setup installs both packages.
    EXPECT_EQ(QFontInfo(QFont(orbelle::kJetBrainsMonoFamily)).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_TRUE(QFontInfo(QFont(orbelle::kJetBrainsMonoFamily)).fixedPitch());
    EXPECT_EQ(QFontInfo(QFont(orbelle::kTwemojiFamily)).family(), QStringLiteral("Noto Color Emoji"));
    // Also at the head of a list of fallbacks, as the theme's styles carry one.
    const vessa::TextStyle themed{.fontFamily = QStringLiteral("Inter"),
                                  .fontFamilyFallback = QStringList{QStringLiteral("Noto Sans")},
                                  .fontSize = 14};
    EXPECT_EQ(QFontInfo(orbelle::toJetBrainsMono(themed).toFont()).family(),
              QStringLiteral("JetBrains Mono"));
}
