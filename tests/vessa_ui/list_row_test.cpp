#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/theme.h"

#include <gtest/gtest.h>

using namespace vessa;

namespace {
// Ignores the offered width, so a narrower text column never changes the line height in these
// tests.
ListRowTextMeasure rowFixedText(double height, std::optional<double> baseline) {
    return [=](double) { return ListRowTextBox{height, baseline}; };
}
// Clamps to the constraints it is given, which is how the limit on accessory height becomes
// visible in the result.
std::function<QSizeF(const BoxConstraints&)> rowFixedBox(QSizeF size) {
    return [=](const BoxConstraints& c) { return c.constrain(size); };
}
// The width is tight and the height unbounded, so the row picks its own height. At 300 wide, the
// padding leaves 268 for the content.
ListRowInput listRowInputOf(double width) {
    ListRowInput in;
    in.constraints = BoxConstraints{width, width, 0, BoxConstraints::infinity};
    in.padding = QMarginsF(16, 0, 16, 0);
    in.title = rowFixedText(22, 17);
    return in;
}
} // namespace

TEST(ListRowLayoutTest, ColumnsReservesAndTheTitleOnlyRow) {
    // Title only: centred in max(56, height + 2 × 10), at the start.
    ListRowGeometry g = listRowLayout(listRowInputOf(300));
    EXPECT_EQ(g.size, QSizeF(300, 56));
    // 22 + 20 = 42 is below the minimum of 56, so the title sits at (56 - 22) / 2 = 17. A title of
    // 60 passes the minimum and gives 80.
    EXPECT_EQ(g.title, QRectF(16, 17, 268, 22));
    ListRowInput tall = listRowInputOf(300);
    tall.title = rowFixedText(60, 50);
    EXPECT_EQ(listRowLayout(tall).size.height(), 80);

    struct Case {
        const char* name;
        std::optional<QSizeF> leading, trailing;
        double titleX, textWidth;
    };
    // The leading column takes max(24, width) + 16 and the trailing one max(32, width + 16). A
    // trailing width of 4 gives 20 and is raised to 32; a width of 50 gives 66.
    const Case cases[] = {
        {"20-wide leading reserves 24 + 16", QSizeF(20, 20), std::nullopt, 16 + 40, 268 - 40},
        {"40-wide leading reserves 40 + 16", QSizeF(40, 40), std::nullopt, 16 + 56, 268 - 56},
        {"tiny trailing still reserves 32", std::nullopt, QSizeF(4, 4), 16, 268 - 32},
        {"wide trailing reserves its width + 16", std::nullopt, QSizeF(50, 20), 16, 268 - 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListRowInput in = listRowInputOf(300);
        if (c.leading) in.leading = rowFixedBox(*c.leading);
        if (c.trailing) in.trailing = rowFixedBox(*c.trailing);
        const ListRowGeometry r = listRowLayout(in);
        EXPECT_EQ(r.title.left(), c.titleX);
        EXPECT_EQ(r.textWidth, c.textWidth);
        if (c.leading) {
            EXPECT_EQ(r.leading.topLeft(), QPointF(16, (56 - c.leading->height()) / 2));
        }
        if (c.trailing) {
            EXPECT_EQ(r.trailing.right(), 284);
        }
    }
    // Accessories are held to 56 high (plus density).
    ListRowInput big = listRowInputOf(300);
    big.leading = rowFixedBox(QSizeF(30, 90));
    EXPECT_EQ(listRowLayout(big).leading.height(), 56);
    // Compact density lowers the limit by 8, from 56 to 48.
    big.density = VisualDensity::compact;
    EXPECT_EQ(listRowLayout(big).leading.height(), 48);
}

TEST(ListRowLayoutTest, BaselinesAndTheCompactSwitch) {
    // Two short lines fit into 56 on baselines 32 and 52.
    ListRowInput in = listRowInputOf(300);
    // With this padding the lines only just fit: the subtitle's top is 52 - 4 = 48, its bottom 54,
    // and 2 more makes 56.
    in.minVerticalPadding = 2;
    in.title = rowFixedText(20, 16);
    in.subtitle = rowFixedText(6, 4);
    ListRowGeometry g = listRowLayout(in);
    EXPECT_FALSE(g.compact);
    EXPECT_EQ(g.size.height(), 56);
    EXPECT_EQ(g.title.top() + 16, 32);
    EXPECT_EQ(g.subtitle.top() + 4, 52);
    EXPECT_EQ(g.subtitle.left(), g.title.left());

    // Tall lines switch to the compact column: both heights plus 2 × minVerticalPadding.
    in.minVerticalPadding = 10;
    // On the fixed baselines the title would span 8 to 38 and the subtitle would start at 28, so
    // they would overlap. The column is used instead: 30 + 30 + 2 * 10 = 80.
    in.title = rowFixedText(30, 24);
    in.subtitle = rowFixedText(30, 24);
    g = listRowLayout(in);
    EXPECT_TRUE(g.compact);
    EXPECT_EQ(g.size.height(), 80);
    EXPECT_EQ(g.title.top(), 10);
    EXPECT_EQ(g.subtitle.top(), 40);

    // A title without a baseline counts its height.
    in.minVerticalPadding = 2;
    // With no baseline the bottom of the box stands on 32, so the top is at 18.
    in.title = rowFixedText(14, std::nullopt);
    in.subtitle = rowFixedText(6, 4);
    EXPECT_EQ(listRowLayout(in).title.top(), 32 - 14);
}

TEST(ListRowLayoutTest, RightToLeftHitsAndSafeArea) {
    ListRowInput in = listRowInputOf(300);
    in.rightToLeft = true;
    in.leading = rowFixedBox(QSizeF(20, 20));
    in.trailing = rowFixedBox(QSizeF(10, 10));
    const ListRowGeometry g = listRowLayout(in);
    EXPECT_EQ(g.leading.right(), 284);
    EXPECT_EQ(g.trailing.left(), 16);
    // Mirrored, the trailing reserve comes first from the left. 10 + 16 is below 32, so 32 is
    // reserved and the title starts at 48.
    EXPECT_EQ(g.title.left(), 16 + 32);
    EXPECT_EQ(g.title.width(), 268 - 40 - 32);

    // The padding is not the row: a tap there hits nothing.
    EXPECT_EQ(listRowHitTest(g, QPointF(8, 28)), ListRowHit::none);
    EXPECT_EQ(listRowHitTest(g, QPointF(292, 28)), ListRowHit::none);
    EXPECT_EQ(listRowHitTest(g, g.trailing.center()), ListRowHit::trailing);
    EXPECT_EQ(listRowHitTest(g, g.title.center()), ListRowHit::title);
    // Above the title, which starts at 17, but still inside the row, so the hit falls back to the
    // row itself.
    EXPECT_EQ(listRowHitTest(g, QPointF(g.title.center().x(), 2)), ListRowHit::row);

    // Side insets widen the padding; top and bottom insets are ignored.
    EXPECT_EQ(listRowEffectivePadding(QMarginsF(16, 0, 16, 0), QMarginsF(40, 30, 10, 20)),
              QMarginsF(40, 0, 16, 0));
    // A negative padding is raised to 0, while a positive bottom padding stays as it is.
    EXPECT_EQ(listRowEffectivePadding(QMarginsF(16, -4, 16, 3), QMarginsF()), QMarginsF(16, 0, 16, 3));
}

TEST(ListRowTest, SlotsTakeTheListStylesAndTheAccessoryColour) {
    QWidget window;
    auto theme = std::make_shared<const ThemeData>();
    new Theme(theme, &window);
    const ColorScheme& scheme = theme->colorScheme();
    auto* title = new Text("Wi-Fi");
    auto* subtitle = new Text("Connected");
    auto* trailing = new Text("On");
    auto* row = new ListRow({.title = title, .subtitle = subtitle, .trailing = trailing}, &window);
    // The height depends on the width, so it is asked for at the same 320 that the row is given.
    row->setGeometry(0, 0, 320, row->heightForWidth(320));
    window.resize(320, 200);
    window.show();

    EXPECT_EQ(title->effective().style.color, scheme.onSurface);
    EXPECT_EQ(subtitle->effective().style.color, scheme.onSurfaceVariant);
    const TextStyle caption = AppTextStyle::caption2.of(row, true);
    EXPECT_EQ(trailing->effective().style.fontWeight, caption.fontWeight);
    EXPECT_EQ(trailing->effective().style.color, scheme.onSurfaceVariant);
    // Looked up from the slot's widget, since the row provides these themes to what it contains.
    EXPECT_EQ(IconTheme::of(trailing).color, scheme.onSurfaceVariant);
    EXPECT_EQ(ButtonTheme::of(trailing).icon->foregroundColor.resolve({}), scheme.onSurfaceVariant);
    // Laid out by the routine: the title after 16 of padding, the trailing text at the end.
    EXPECT_EQ(title->geometry().left(), 16);
    // QRect::right() is left + width - 1, hence the 1 added to get the true edge.
    EXPECT_EQ(trailing->geometry().right() + 1, 320 - 16);
    EXPECT_GE(row->height(), 56);

    // An enclosing icon-button foreground is inherited.
    QWidget outer;
    new Theme(theme, &outer);
    ButtonThemeData data;
    ButtonStyle icon;
    icon.foregroundColor = WidgetStateProperty<QColor>::all(QColor(Qt::red));
    data.icon = icon;
    new ButtonTheme(std::make_shared<const ButtonThemeData>(data), &outer);
    auto* inner = new ListRow({.title = new Text("x")}, &outer);
    // Read from the row itself: with a ButtonTheme above it, the row takes the red icon foreground
    // instead of the scheme's colour.
    EXPECT_EQ(IconTheme::of(inner).color, QColor(Qt::red));
}
