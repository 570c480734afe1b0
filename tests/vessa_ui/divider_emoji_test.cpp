/*
 * Checks a divider by rendering it, and the text support that draws emoji in a font family of
 * their own. emojiRunsOf splits a string into styled runs by a pattern. The EmojiFont scope
 * supplies family and pattern to the widgets below it, and EmojiText recomputes its runs when the
 * scope's value changes or when it gets a new parent.
 */
#include "vessa_ui/controls/divider.h"
#include "vessa_ui/text/emoji_text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vessa;

TEST(DividerTest, ALineOfItsThicknessInTheMiddleOfItsHeight) {
    QWidget host;
    new Theme(std::make_shared<const ThemeData>(), &host);
    auto* divider = new Divider(16, 1, &host);
    divider->resize(40, divider->sizeHint().height());
    EXPECT_EQ(divider->height(), 16);
    EXPECT_EQ(Divider::colorOf(divider), withOpacity(colorScheme(divider).onSurface, 0.14));
    // Without a width of its own the side is 0 wide but still solid, in the same colour as the
    // widget's line.
    const BorderSide side = Divider::createBorderSide(divider);
    EXPECT_EQ(side.width, 0.0);
    EXPECT_EQ(side.style, BorderStyle::solid);
    EXPECT_EQ(side.color, Divider::colorOf(divider));

    QImage image(40, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty flags draw neither background nor children, so any alpha in the image comes from the
    // divider's own painting.
    divider->render(&image, {}, {}, QWidget::RenderFlags());
    int paintedRows = 0;
    // A 1 px line centred in 16 px would span 7.5 to 8.5, so rounding may put it in row 7 or row
    // 8, but it must fill exactly one. The columns 0 and 39 show that it reaches both edges.
    for (int y = 0; y < 16; ++y) {
        const bool painted = qAlpha(image.pixel(20, y)) > 0;
        if (painted) {
            ++paintedRows;
            EXPECT_TRUE(y == 7 || y == 8) << y;
            EXPECT_GT(qAlpha(image.pixel(0, y)), 0); // full width
            EXPECT_GT(qAlpha(image.pixel(39, y)), 0);
        }
    }
    EXPECT_EQ(paintedRows, 1);
}

TEST(EmojiRunsTest, MatchesTakeTheEmojiFamilyAndNoRunIsEmpty) {
    const TextStyle style{.fontFamily = QString("Inter"), .fontSize = 14};
    // A copy that differs only in its family, so comparing runs also proves that size and the
    // other attributes are kept.
    TextStyle emoji = style;
    emoji.fontFamily = QString("Noto Color Emoji");
    // The plus in the pattern joins neighbouring emoji, so the wave and globe side by side make
    // one run instead of two.
    const EmojiFontData font{"Noto Color Emoji", std::make_shared<const QRegularExpression>(
                                                     QStringLiteral("[\\x{1F300}-\\x{1FAFF}]+"))};
    const QString wave = QString::fromUtf8("\xF0\x9F\x91\x8B");
    const QString globe = QString::fromUtf8("\xF0\x9F\x8C\x8D");
    struct Case {
        QString text;
        std::vector<TextRun> runs;
    };
    // Text at the start, at the end or between matches must not leave empty runs behind, and with
    // a font the empty string gives no runs at all.
    const Case cases[] = {
        {"plain", {{"plain", style}}},
        {"", {}},
        {"hi " + wave + " there", {{"hi ", style}, {wave, emoji}, {" there", style}}},
        {wave + "start", {{wave, emoji}, {"start", style}}},
        {"end" + wave, {{"end", style}, {wave, emoji}}},
        {wave + globe + " x " + globe, {{wave + globe, emoji}, {" x ", style}, {globe, emoji}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(emojiRunsOf(c.text, style, &font), c.runs);
    }
    // Without a font the whole text is one run, even an empty one.
    EXPECT_EQ(emojiRunsOf("hi " + wave, style, nullptr), (std::vector<TextRun>{{"hi " + wave, style}}));
    EXPECT_EQ(emojiRunsOf("", style, nullptr), (std::vector<TextRun>{{"", style}}));
}

TEST(EmojiFontTest, NotifiesOnANewFamilyOrANewPatternObject) {
    QWidget root;
    auto pattern = std::make_shared<const QRegularExpression>("x");
    auto* scope = new EmojiFont(EmojiFontData{"A", pattern}, &root);
    auto* child = new QWidget(&root);
    EXPECT_EQ(EmojiFont::of(child)->fontFamily, "A");
    QWidget outside;
    EXPECT_EQ(EmojiFont::of(&outside), nullptr);

    int changes = 0;
    watchScope<EmojiFont>(child, [&] { ++changes; });
    // Same family and same pattern object: equal data must not wake the watchers.
    scope->setValue(EmojiFontData{"A", pattern});
    EXPECT_EQ(changes, 0);
    // The expression is the same text but a new object, and that counts as a change. Callers that
    // want no needless updates have to keep sharing one pattern.
    scope->setValue(EmojiFontData{"A", std::make_shared<const QRegularExpression>("x")});
    EXPECT_EQ(changes, 1);
    // Reuses the current pattern, so only the family differs.
    scope->setValue(EmojiFontData{"B", scope->value().pattern});
    EXPECT_EQ(changes, 2);
}

TEST(EmojiTextTest, DrawsEmojiRunsInTheEmojiFamilyAndFollowsTheScope) {
    QWidget root;
    root.resize(300, 60);
    const auto pattern = std::make_shared<const QRegularExpression>(QStringLiteral("\\x{1F600}"));
    TextStyle style;
    style.fontSize = 14;
    style.fontFamily = QStringLiteral("DejaVu Sans");
    style.color = QColor(Qt::black);
    // One code point but two UTF-16 units in a QString; the run must hold both.
    const QString smile = QString::fromUcs4(U"\U0001F600");

    // Without a font above: one run in the style.
    QWidget outside;
    auto* plain = new EmojiText("a" + smile + "b", style, 1, &outside);
    ASSERT_EQ(plain->runs().size(), 1u);

    auto* scope = new EmojiFont(EmojiFontData{"Emoji A", pattern}, &root);
    auto* text = new EmojiText("a" + smile + "b", style, 1, &root);
    // The runs are "a", the emoji and "b", so index 1 is the emoji below.
    ASSERT_EQ(text->runs().size(), 3u);
    EXPECT_EQ(text->runs()[1].text, smile);
    EXPECT_EQ(text->runs()[1].style.fontFamily, "Emoji A");
    EXPECT_EQ(text->runs()[0].style.fontFamily, "DejaVu Sans");
    scope->setValue(EmojiFontData{"Emoji B", pattern});
    EXPECT_EQ(text->runs()[1].style.fontFamily, "Emoji B");

    // Moved under the scope later: it picks the font up.
    plain->setParent(&root);
    // The same text had one run under its old parent, so the split comes from the reparenting
    // alone.
    EXPECT_EQ(plain->runs().size(), 3u);

    // Cut at its line limit it ends in an ellipsis and still paints its runs.
    text->setEmojiText(QString("word ").repeated(12) + smile);
    // Sixty characters at size 14 are far wider than 80 px, so the single line has to be cut.
    text->setGeometry(0, 0, 80, 20);
    EXPECT_TRUE(text->isCut());
    // Its ink sits inside the box: the line's baseline is where the text is drawn.
    const QImage painted = text->grab().toImage();
    // Sums for the mean row of the ink. Only dark, mostly opaque pixels count, which leaves out
    // the background and faint glyph edges.
    double inkRows = 0, ink = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (const QColor c = painted.pixelColor(x, y); c.alpha() > 128 && c.lightness() < 100) {
                inkRows += y;
                ++ink;
            }
    // Stops the test when hardly anything was drawn, which also keeps the divisions below away
    // from zero.
    ASSERT_GT(ink, 20);
    // In a box 20 px high the mean row must lie within 5 px of the middle; text drawn from a wrong
    // baseline would shift it up or down.
    EXPECT_GT(inkRows / ink, 5);
    EXPECT_LT(inkRows / ink, 15);
}
