#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/theme.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;
using test::KitBox;

namespace {
// Gives a child that wants a fixed size but obeys its constraints. With a natural size of 30 x 20
// it stays so under loose limits and becomes 100 x 40 under tight ones. The size is captured by
// value, so the returned function may outlive the call.
CardSurfaceGeometry::ChildLayout cardChildOf(QSizeF size) {
    return [size](const BoxConstraints& c) { return c.constrain(size); };
}

// A child that paints itself in one colour.
class CardSwatch : public KitBox {
public:
    CardSwatch(QSize size, QColor color) : KitBox(size), color_(color) {}

protected:
    // The painter is a temporary that ends with the statement, so painting is finished before the
    // event handler returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// Returns the distance, not a yes or no, so callers compare it with a tolerance. The expected
// value is rounded first: 200 * 0.75 + 255 * 0.25 = 213.75 becomes 214, and readings from 212 to
// 216 pass with a tolerance of 2.
int cardChannelNear(int actual, double expected) {
    return std::abs(actual - int(std::lround(expected)));
}
} // namespace

TEST(CardSurfaceGeometryTest, ASmallSurfaceSitsCentredInItsTapTarget) {
    CardSurfaceGeometry g{.tapTarget = QSizeF(48, 48)};
    const auto r = g.layout(BoxConstraints::loose({100, 100}), cardChildOf({30, 20}));
    EXPECT_EQ(r.size, QSizeF(48, 48));
    // The size grows to the tap target while the surface keeps its own 30 x 20, centred: (48 - 30)
    // / 2 = 9 and (48 - 20) / 2 = 14.
    EXPECT_EQ(r.surfaceRect, QRectF(9, 14, 30, 20));
    EXPECT_EQ(r.childOffset, QPointF(9, 14));

    // The minimum surface is clamped into the incoming constraints; a smaller child is centred in it.
    CardSurfaceGeometry wide{.minimum = {200, BoxConstraints::infinity, 40, BoxConstraints::infinity},
                             .padding = QMarginsF(4, 2, 4, 2)};
    const auto clamped = wide.layout(BoxConstraints::loose({100, 100}), cardChildOf({30, 20}));
    EXPECT_EQ(clamped.size, QSizeF(100, 40));
    EXPECT_EQ(clamped.surfaceRect, QRectF(0, 0, 100, 40));
    // The minimum width of 200 is cut to the 100 available. Padding leaves 92 x 36 inside, so the
    // child starts at 4 + 31 = 35 across and 2 + 8 = 10 down.
    EXPECT_EQ(clamped.childOffset, QPointF(4 + (92 - 30) / 2.0, 2 + (36 - 20) / 2.0));

    // Tight constraints: the surface fills them; a filling child gets the inner size.
    CardSurfaceGeometry fills{.padding = QMarginsF(10, 10, 10, 10), .childFills = true};
    const auto tight = fills.layout(BoxConstraints::tight({120, 60}), cardChildOf({30, 20}));
    // The child would like 30 x 20, but childFills hands it tight inner limits: 120 - 20 by 60 -
    // 20.
    EXPECT_EQ(tight.childSize, QSizeF(100, 40));
    EXPECT_EQ(tight.surfaceRect, QRectF(0, 0, 120, 60));
}

TEST(CardSurfaceGeometryTest, IntrinsicSizesAndDryBaseline) {
    CardSurfaceGeometry g{.minimum = {64, BoxConstraints::infinity, 40, BoxConstraints::infinity},
                          .padding = QMarginsF(16, 6, 16, 6),
                          .tapTarget = QSizeF(48, 48)};
    // Records the cross size the child was asked about. It starts at -1, which no valid question
    // can produce, so the later check for 0 proves that the child really was asked.
    double asked = -1;
    auto child = [&](double cross) {
        asked = cross;
        return 50.0;
    };
    EXPECT_EQ(g.intrinsicWidth(30, child), 82.0); // 50 + 32
    EXPECT_EQ(asked, 18.0);                       // 30 less the vertical padding
    EXPECT_EQ(g.intrinsicWidth(5, child), 82.0);
    EXPECT_EQ(asked, 0.0);                                                // never below zero
    // The child needs 10 + 12 = 22, the minimum raises that to 40 and the tap target to 48. An
    // empty function means no child, and the same floors then apply; for the width the minimum of
    // 64 is the larger one.
    EXPECT_EQ(g.intrinsicHeight(100, [](double) { return 10.0; }), 48.0); // the tap target
    EXPECT_EQ(g.intrinsicHeight(100, {}), 48.0);
    EXPECT_EQ(g.intrinsicWidth(100, {}), 64.0);

    const auto baseline = g.dryBaseline(BoxConstraints::loose({300, 300}), cardChildOf({30, 20}),
                                        [](const BoxConstraints&) { return std::optional<double>(15); });
    ASSERT_TRUE(baseline);
    const auto r = g.layout(BoxConstraints::loose({300, 300}), cardChildOf({30, 20}));
    // The child's own baseline of 15 is moved by the offset a real layout gives it. The child ends
    // up centred in the 48 high box, at (48 - 20) / 2 = 14, so the result is 29. Both calls must
    // use the same constraints and child for the comparison to hold.
    EXPECT_EQ(*baseline, 15 + r.childOffset.y());
    EXPECT_FALSE(g.dryBaseline(BoxConstraints::loose({300, 300}), {}, {}));
}

TEST(CardSurfaceGeometryTest, TheTapTargetMarginHitsTheSurfaceButNotTheChild) {
    QWidget window;
    window.resize(200, 200);
    // Lives on the stack although it has a parent. It is declared after the window and so
    // destroyed first, which removes it from the window's children before the window deletes those
    // it still has.
    CardSurface surface(&window);
    int downs = 0;
    CardSurface::Config c;
    c.tapTarget = QSizeF(48, 48);
    c.interactive = true;
    c.onPointerDown = [&](const PointerEvent&) { ++downs; };
    surface.setConfig(c);
    auto* child = new KitBox({30, 20});
    surface.setChild(child);
    EXPECT_EQ(surface.sizeHint(), QSize(48, 48));
    surface.setGeometry(QRect(QPoint(10, 10), surface.sizeHint()));
    window.show();
    // Relative to the surface, so its position at (10, 10) in the window does not show up here.
    EXPECT_EQ(child->geometry(), QRect(9, 14, 30, 20));
    EXPECT_EQ(surface.surfaceRect(), QRectF(9, 14, 30, 20));
    // Nothing but the surface lies under this point, so the click below lands in the margin itself
    // and not on the child.
    EXPECT_EQ(surface.childAt(2, 2), nullptr);
    test::kitClick(&surface, {2, 2});
    EXPECT_EQ(downs, 1);
    test::kitClick(child, {5, 5}); // a plain child hands the press on
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(surface.cursor().shape(), Qt::PointingHandCursor);
}

TEST(CardTest, DensityMovesMinimumTargetAndVerticalPadding) {
    const BoxConstraints minimum = Card::minimumOf(VisualDensity::compact);
    EXPECT_EQ(minimum.minWidth, 56.0);
    EXPECT_EQ(minimum.minHeight, 32.0);
    EXPECT_EQ(Card::minimumOf(VisualDensity::standard).minWidth, 64.0);
    const ThemeDataPtr padded =
        ThemeData::create({.visualDensity = VisualDensity::compact, .tapTargetSize = TapTargetSize::padded});
    EXPECT_EQ(Card::tapTargetOf(*padded), QSizeF(40, 40));
    EXPECT_EQ(Card::tapTargetOf(*ThemeData::create({.tapTargetSize = TapTargetSize::shrinkWrap})),
              QSizeF(0, 0));
    // Compact density takes 8 from the top and bottom, stopping at 0, so 12 becomes 4 and 6
    // becomes 0. The sides stay at 16: only a density above standard changes them, adding 4 per
    // unit, as in the next line where 16 becomes 24.
    EXPECT_EQ(Card::paddingOf(VisualDensity::compact, QMarginsF(16, 12, 16, 6)), QMarginsF(16, 4, 16, 0));
    EXPECT_EQ(Card::paddingOf(VisualDensity{2, 2}, QMarginsF(16, 12, 16, 12)), QMarginsF(24, 20, 24, 20));

    // The widget takes them from its theme.
    QWidget window;
    new Theme(padded, &window);
    Card card(CardParams{.onPressed = [] {}, .padding = QMarginsF(16, 12, 16, 12)}, &window);
    EXPECT_EQ(card.params().minimum.minWidth, 56.0);
    EXPECT_EQ(card.params().tapTarget, QSizeF(40, 40));
    EXPECT_EQ(card.params().padding, QMarginsF(16, 4, 16, 4));
}

TEST(CardTest, ColoursByState) {
    const ColorScheme s = defaultColorScheme(Brightness::light);
    const auto tap = [] {};
    struct Row {
        const char* name;
        CardParams params;
        QColor fill, icon, text;
    };
    const QColor card = colorOf(SurfaceLevel::card, s);
    // A card without a callback counts as disabled and fades its content, unless it is marked
    // inert, which keeps the full colours. Selection alone changes none of these colours; it takes
    // fillsSelected as well to switch to the primary fill.
    const Row rows[] = {
        {"tappable", {.onPressed = tap}, card, s.primary, s.onSurfaceVariant},
        {"disabled", {}, card, opacity38(s.onSurface), opacity38(s.onSurface)},
        {"inert", {.inert = true}, card, s.primary, s.onSurfaceVariant},
        {"destructive",
         {.onPressed = tap, .destructive = true},
         s.errorContainer,
         s.onErrorContainer,
         s.onErrorContainer},
        {"selected filled",
         {.onPressed = tap, .selected = true, .fillsSelected = true},
         s.primary,
         s.onPrimary,
         s.onPrimary},
        {"selected plain", {.onPressed = tap, .selected = true}, card, s.primary, s.onSurfaceVariant},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Card::fillOf(row.params, s, SurfaceLevel::card), row.fill);
        const Card::ContentColors colors = Card::contentColorsOf(row.params, s);
        EXPECT_EQ(colors.icon, row.icon);
        EXPECT_EQ(colors.text, row.text);
    }

    // On a card the surface stands a level higher; the destructive ring is the error colour; a
    // filled selection inks in its text colour.
    QWidget window;
    new Theme(ThemeData::create({.colorScheme = s}), &window);
    auto* outer = new QWidget(&window);
    new SurfaceScope(SurfaceLevel::card, outer);
    Card nested(CardParams{.onPressed = tap, .destructive = true}, outer);
    EXPECT_EQ(nested.params().ringColor, s.error);
    // Replaces the whole set of parameters, so the destructive flag from the constructor is gone
    // and the fill comes from the surface level again.
    nested.setCardParams({.onPressed = tap});
    EXPECT_EQ(nested.params().fill, colorOf(SurfaceLevel::block, s));
    nested.setCardParams({.onPressed = tap, .selected = true, .fillsSelected = true});
    EXPECT_EQ(nested.params().inkColor, s.onPrimary);
    EXPECT_EQ(nested.params().look, PressLook::ink);
    EXPECT_EQ(nested.params().shape, AppShape::all(16));
}

TEST(CardTest, TintLayersTheWholeSurfaceChildIncluded) {
    // Outlives the windows, which are created and destroyed once per brightness inside the loop.
    ManualFrameClock clock(10ms);
    for (const Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::light ? "light" : "dark");
        QWidget window;
        window.resize(200, 100);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        new Theme(ThemeData::create({.brightness = b}), &window);
        PressSurfaceParams p;
        p.fill = QColor(200, 40, 40);
        p.look = PressLook::tint;
        p.padding = QMarginsF(20, 20, 20, 20);
        p.onPressed = [] {};
        auto* surface = new PressSurface(p, &window);
        surface->setChild(new CardSwatch({40, 40}, QColor(0, 0, 200)));
        surface->setGeometry(0, 0, 80, 80);
        window.show();

        test::kitMouseDown(surface, {5, 5});
        ASSERT_TRUE(surface->isTinting());
        const QImage image = window.grab().toImage();
        // The first point lies in the 20 pixel padding and shows the fill; the second is the
        // middle of the 40 x 40 swatch. Checking both proves that the tint covers the child as
        // well as the background. The clock has not moved since the press, so the tint must be at
        // full strength immediately.
        const QColor fill = image.pixelColor(5, 5), child = image.pixelColor(40, 40);
        if (b == Brightness::light) {
            // 75 % opaque over the white window.
            EXPECT_LE(cardChannelNear(fill.red(), 200 * 0.75 + 255 * 0.25), 2);
            EXPECT_LE(cardChannelNear(fill.green(), 40 * 0.75 + 255 * 0.25), 2);
            EXPECT_LE(cardChannelNear(child.blue(), 200 * 0.75 + 255 * 0.25), 2);
            EXPECT_LE(cardChannelNear(child.red(), 255 * 0.25), 2);
        } else {
            // 20 % of the way to white.
            EXPECT_LE(cardChannelNear(fill.red(), 200 * 0.8 + 255 * 0.2), 2);
            EXPECT_LE(cardChannelNear(fill.green(), 40 * 0.8 + 255 * 0.2), 2);
            EXPECT_LE(cardChannelNear(child.blue(), 200 * 0.8 + 255 * 0.2), 2);
            EXPECT_LE(cardChannelNear(child.red(), 255 * 0.2), 2);
        }
        test::kitMouseUp(surface, {5, 5});
        clock.advance(400ms);
        EXPECT_FALSE(surface->isTinting());
        // A graphics effect left in place would make Qt keep painting the widget through an
        // offscreen image after the tint is over.
        EXPECT_EQ(surface->graphicsEffect(), nullptr);
        EXPECT_EQ(window.grab().toImage().pixelColor(5, 5), QColor(200, 40, 40));
    }
}

TEST(CardTest, InkOnATransparentFillStillPaints) {
    ManualFrameClock clock(10ms);
    QWidget window;
    window.resize(100, 100);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    PressSurfaceParams p;
    p.look = PressLook::ink;
    p.inkColor = QColor(0, 0, 0);
    p.onPressed = [] {};
    auto* surface = new PressSurface(p, &window);
    surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); // fills its 80 x 80
    surface->setGeometry(0, 0, 80, 80);
    window.show();
    // Taken before the press to show that the surface itself paints nothing, so the darkening
    // measured later can only come from the ink.
    EXPECT_EQ(window.grab().toImage().pixelColor(40, 40), QColor(Qt::white));
    test::kitMouseDown(surface, {5, 5});
    clock.advance(300ms);
    // Black at alpha 0.1 over white.
    EXPECT_LE(cardChannelNear(window.grab().toImage().pixelColor(40, 40).red(), 255 * 0.9), 2);
    test::kitMouseUp(surface, {5, 5});
    clock.advance(300ms);
    EXPECT_FALSE(clock.hasTickers());
}
