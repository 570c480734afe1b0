/*
 * Exercises theme data, colour schemes and the scopes that hand them down a widget tree, without
 * showing a window. The value tests build data and compare it with fixed or separately computed
 * results. The scope tests build small QWidget trees, attach a provider such as a Theme,
 * MediaQuery or inset scope to one widget, and look values up from a descendant, so the parent
 * chain carries the data. Calling setData on a provider triggers change events, which an event
 * filter collects. Where addresses are compared, the point is that the very same object comes
 * back, not an equal copy.
 */
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/box_constraints.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/hct/tonal_palette.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <set>

using namespace vessa;

namespace {
// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores, so 0xDD000000
// stays translucent.
QColor themeArgb(unsigned v) {
    return QColor::fromRgba(v);
}

// The function-local static is built on first use and lives to the end of the run, so the returned
// reference stays valid in every test.
const ColorScheme& greenDark() {
    static const ColorScheme s = seededColorScheme(Brightness::dark, themeArgb(0xFF2E7D32));
    return s;
}

// Records which widgets received an event of one type.
class EventRecorder : public QObject {
public:
    explicit EventRecorder(QEvent::Type type) : type_(type) {}
    // Installing a filter transfers no ownership. The tests declare the recorder after the widget
    // tree, so it is destroyed first and hears nothing of the teardown.
    void watch(QWidget* w) { w->installEventFilter(this); }
    // Being a set, it counts receivers and not deliveries: a widget notified twice still adds one
    // entry.
    std::set<QObject*> seen;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == type_) seen.insert(o);
        // Returning false passes the event on, so a watched widget still reacts as it would
        // without the recorder.
        return false;
    }

private:
    QEvent::Type type_;
};
} // namespace

TEST(ThemeDataTest, DefaultsFollowThePlatform) {
    const ThemeData theme;
    EXPECT_EQ(theme.brightness(), Brightness::light);
    EXPECT_EQ(theme.colorScheme(),
              seededColorScheme(Brightness::light, themeArgb(0xFF6750A4), ColorStyle::soft));
    EXPECT_EQ(theme.platform(), defaultTargetPlatform());
    // Density and tap target follow the platform. The iOS theme below gets standard and padded, so
    // these two expectations need a host whose default platform is treated like macOS.
    EXPECT_EQ(theme.visualDensity(), VisualDensity::compact);
    EXPECT_EQ(theme.tapTargetSize(), TapTargetSize::shrinkWrap);
    // The page background depends on brightness: a light theme takes surfaceContainer, while the
    // dark one below takes surface.
    EXPECT_EQ(theme.scaffoldBackgroundColor(), theme.colorScheme().surfaceContainer);
    EXPECT_FALSE(theme.elevatedColorScheme());

    const ThemeData dark({.brightness = Brightness::dark});
    EXPECT_EQ(dark.colorScheme(), defaultColorScheme(Brightness::dark));
    EXPECT_EQ(dark.scaffoldBackgroundColor(), dark.colorScheme().surface);
    // The scheme decides the brightness, not the argument.
    const ThemeData lightScheme(
        {.colorScheme = defaultColorScheme(Brightness::light), .brightness = Brightness::dark});
    EXPECT_EQ(lightScheme.brightness(), Brightness::light);

    const ThemeData mobile({.platform = TargetPlatform::iOS});
    EXPECT_EQ(mobile.visualDensity(), VisualDensity::standard);
    EXPECT_EQ(mobile.tapTargetSize(), TapTargetSize::padded);
    EXPECT_EQ(ThemeData({.platform = TargetPlatform::macOS}).visualDensity(), VisualDensity::compact);
    // Equal addresses show that the default scheme is kept and handed out by reference, not
    // rebuilt for each call.
    EXPECT_EQ(&defaultColorScheme(Brightness::dark), &defaultColorScheme(Brightness::dark));
}

TEST(ThemeDataTest, CopyWithRecomputesThePageBackground) {
    // The explicit background is the value under test: copyWith must drop it when the scheme is
    // replaced and keep it otherwise.
    const ThemeDataPtr base = ThemeData::create({.fontFamily = QString("Inter"),
                                                 .tapTargetSize = TapTargetSize::padded,
                                                 .scaffoldBackgroundColor = themeArgb(0xFF123456),
                                                 .elevatedColorScheme = greenDark()});
    // A new scheme makes the old background stale, so it is derived again, here as the dark
    // scheme's surface. The font, tap target and elevated scheme are carried over.
    const ThemeDataPtr newScheme = base->copyWith(greenDark());
    EXPECT_EQ(newScheme->scaffoldBackgroundColor(), greenDark().surface);
    EXPECT_EQ(newScheme->fontFamily(), QString("Inter"));
    EXPECT_EQ(newScheme->tapTargetSize(), TapTargetSize::padded);
    EXPECT_EQ(newScheme->elevatedColorScheme(), greenDark());

    // A background passed along with the new scheme wins over the derived one.
    EXPECT_EQ(base->copyWith(greenDark(), themeArgb(0xFFABCDEF))->scaffoldBackgroundColor(),
              themeArgb(0xFFABCDEF));
    // nullopt means "keep what the base has". With the scheme untouched, the explicit 0xFF123456
    // survives.
    const ThemeDataPtr dense = base->copyWith(std::nullopt, std::nullopt, VisualDensity::standard);
    EXPECT_EQ(dense->scaffoldBackgroundColor(), themeArgb(0xFF123456));
    EXPECT_EQ(dense->visualDensity(), VisualDensity::standard);
    EXPECT_NE(dense, base);
}

TEST(ThemeDataTest, BaseTextStylesAndIconTheme) {
    const ThemeData light;
    // The address is the same on both calls, so a caller may hold the reference while the theme
    // data lives.
    EXPECT_EQ(&light.bodyTextStyle(), &light.bodyTextStyle());
    EXPECT_FALSE(light.bodyTextStyle().inherit);
    EXPECT_EQ(light.bodyTextStyle().color, light.colorScheme().onSurface);
    EXPECT_FALSE(light.bodyTextStyle().fontSize);
    // Light icons are black at alpha 0xDD, which is 221 of 255 or about 87 percent; dark icons are
    // opaque white.
    EXPECT_EQ(light.iconTheme().color, themeArgb(0xDD000000));
    EXPECT_EQ(ThemeData({.brightness = Brightness::dark}).iconTheme().color, themeArgb(0xFFFFFFFF));

    const ThemeData custom({.fontFamily = QString("Inter"), .fontFamilyFallback = QStringList{"A", "B"}});
    EXPECT_EQ(custom.displayTextStyle().fontFamily, QString("Inter"));
    EXPECT_EQ(custom.displayTextStyle().fontFamilyFallback, (QStringList{"A", "B"}));
    const ThemeData ios({.platform = TargetPlatform::iOS});
    // With no family given, iOS text uses one family for display styles and another for body
    // styles.
    EXPECT_EQ(ios.displayTextStyle().fontFamily, QString("CupertinoSystemDisplay"));
    EXPECT_EQ(ios.bodyTextStyle().fontFamily, QString("CupertinoSystemText"));
}

TEST(VisualDensityTest, AdjustsMinimumsWithinTheMaximums) {
    EXPECT_EQ(VisualDensity::compact.baseSizeAdjustment(), QPointF(-8, -8));
    // The adjustment moves only the minimums: 40 - 8 = 32, and 5 - 8 = -3, which is raised to 0.
    // The maximums 100 and 30 stay.
    const BoxConstraints c = VisualDensity::compact.effectiveConstraints({40, 100, 5, 30});
    EXPECT_EQ(c, (BoxConstraints{32, 100, 0, 30}));
    // A positive density raises the minimums, but they stop at the maximums: 40 ends at 50 and 20
    // at 30, so the constraints never become contradictory.
    const BoxConstraints grown = VisualDensity{4, 4}.effectiveConstraints({40, 50, 20, 30});
    EXPECT_EQ(grown, (BoxConstraints{50, 50, 30, 30}));
}

TEST(ColorSchemeTest, DerivedRolesIgnoreTheSeed) {
    const TonalPalette successP = TonalPalette::fromHct(Hct::fromInt(0xFF4CAF50));
    const TonalPalette warn = TonalPalette::fromHct(Hct::fromInt(0xFFFF9800));
    // Two unrelated seeds run through the same expectations, so a role that picked up the seed's
    // hue would fail for at least one of them.
    for (unsigned seed : {0xFF6750A4u, 0xFFE91E63u}) {
        const ColorScheme dark = seededColorScheme(Brightness::dark, themeArgb(seed));
        const ColorScheme light = seededColorScheme(Brightness::light, themeArgb(seed));
        // Tones swap with brightness. The main role takes tone 80 in dark and 40 in light; a
        // container takes 30 in dark and 90 in light, and text on it the reverse.
        EXPECT_EQ(success(dark), themeArgb(successP.get(80)));
        EXPECT_EQ(successContainer(dark), themeArgb(successP.get(30)));
        EXPECT_EQ(onSuccessContainer(light), themeArgb(successP.get(30)));
        EXPECT_EQ(success(light), themeArgb(successP.get(40)));
        EXPECT_EQ(warningContainer(light), themeArgb(warn.get(90)));
        EXPECT_EQ(onWarningContainer(dark), themeArgb(warn.get(90)));
        EXPECT_EQ(destructive(dark), themeArgb(0xFFFF4245));
        EXPECT_EQ(destructive(light), themeArgb(0xFFFF383C));
        // QColor reports alpha as a whole number, so the fraction is rounded the same way here:
        // 0.48 * 255 = 122.4 gives 122, and 0.2 * 255 gives 51.
        EXPECT_EQ(alertScrim(dark).alpha(), qRound(0.48 * 255));
        EXPECT_EQ(alertScrim(light).alpha(), qRound(0.2 * 255));
    }
}

TEST(ColorSchemeTest, PureBlackDarkensOnlyDarkSurfaces) {
    const ColorScheme light = defaultColorScheme(Brightness::light);
    EXPECT_EQ(light.toPureBlack(true), light);
    const ColorScheme dark = defaultColorScheme(Brightness::dark);
    EXPECT_EQ(dark.toPureBlack(false), dark);

    const ColorScheme black = dark.toPureBlack(true);
    EXPECT_EQ(black.surface, themeArgb(0xFF000000));
    EXPECT_EQ(black.surfaceDim, themeArgb(0xFF000000));
    EXPECT_EQ(black.surfaceContainerLowest, themeArgb(0xFF000000));
    // The containers shift down by the tone of the old surface, so they keep their distance from
    // it once it reaches black. A container at tone 12 over a surface at tone 6 would land near 6.
    // The tolerance absorbs rounding to 8-bit channels.
    const double d = tone(dark.surface);
    EXPECT_NEAR(tone(black.surfaceContainer), tone(dark.surfaceContainer) - d, 0.6);
    EXPECT_NEAR(tone(black.surfaceContainerHighest), tone(dark.surfaceContainerHighest) - d, 0.6);
    EXPECT_EQ(black.primary, dark.primary);
    EXPECT_EQ(black.onSurface, dark.onSurface);
}

TEST(ColorSchemeTest, ColourHelpers) {
    const QColor c = themeArgb(0xFF6750A4);
    // 0.38 * 255 = 96.9, which rounds to 97.
    EXPECT_EQ(opacity38(c).alpha(), 97);
    EXPECT_EQ(opacity0(withOpacity(c, 0.5)).alpha(), 0);
    // rgb() reports an opaque value whatever the alpha, so this compares the colour channels
    // alone.
    EXPECT_EQ(opacity80(c).rgb(), c.rgb());
    EXPECT_NEAR(tone(themeArgb(0xFF777777)), 50, 0.3);
    // The resulting tone is held between 0 and 100, so an oversized shift ends at white or black.
    // The next case also shows that a translucent input comes back opaque.
    EXPECT_EQ(shiftTone(c, 200), themeArgb(0xFFFFFFFF));
    EXPECT_EQ(shiftTone(withOpacity(c, 0.2), -200), themeArgb(0xFF000000));
    // A shift that is not a number still gives a defined colour, white.
    EXPECT_EQ(shiftTone(c, std::nan("")), themeArgb(0xFFFFFFFF));
    EXPECT_NEAR(tone(shiftTone(c, 20)), tone(c) + 20, 0.6);
    // Hashing a copy shows that the hash depends on the values and not on the object's address.
    EXPECT_EQ(qHash(defaultColorScheme(Brightness::dark)),
              qHash(ColorScheme(defaultColorScheme(Brightness::dark))));
    EXPECT_NE(qHash(defaultColorScheme(Brightness::dark)), qHash(defaultColorScheme(Brightness::light)));
}

TEST(ThemeScopeTest, OfFindsTheNearestThemeOrTheFallback) {
    QWidget outside;
    // With no Theme above, the lookup falls back to one shared object, the same one a null widget
    // gets.
    EXPECT_EQ(&Theme::of(&outside), &Theme::of(nullptr));
    EXPECT_EQ(&Theme::of(&outside), &Theme::of(&outside));

    QWidget root;
    auto* child = new QWidget(&root);
    auto* grandchild = new QWidget(child);
    const ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
    // The child widgets hang under root and not under the theme, so a lookup has to find the
    // provider attached to an ancestor. The widget carrying it is covered as well.
    auto* theme = new Theme(dark, &root);
    EXPECT_EQ(&Theme::of(&root), dark.get());
    EXPECT_EQ(&Theme::of(grandchild), dark.get());
    EXPECT_EQ(Theme::brightnessOf(grandchild), Brightness::dark);
    EXPECT_EQ(&colorScheme(grandchild), &dark->colorScheme());

    const ThemeDataPtr inner = ThemeData::create();
    new Theme(inner, child);
    EXPECT_EQ(&Theme::of(grandchild), inner.get());
    EXPECT_EQ(&Theme::of(&root), dark.get());

    // Deleting a provider takes it out of the lookup at once: root drops to the fallback, while
    // the nearer theme still serves the grandchild.
    delete theme;
    EXPECT_EQ(&Theme::of(&root), &Theme::of(nullptr));
    EXPECT_EQ(&Theme::of(grandchild), inner.get());
}

TEST(ThemeScopeTest, ChangeNotifiesExactlyTheWidgetsBelow) {
    QWidget top;
    auto* root = new QWidget(&top);
    auto* a = new QWidget(root);
    auto* a1 = new QWidget(a);
    auto* b = new QWidget(root);
    auto* b1 = new QWidget(b);
    auto* sibling = new QWidget(&top);
    auto* theme = new Theme(ThemeData::create(), root);
    new Theme(ThemeData::create(), b); // b's subtree keeps its own theme

    EventRecorder recorder(Theme::changeEventType());
    // The watched set includes widgets that must stay silent: top above the theme, sibling beside
    // it, and b with b1 behind a theme of their own.
    for (QWidget* w : {&top, root, a, a1, b, b1, sibling})
        recorder.watch(w);

    int changed = 0;
    QObject::connect(theme, &Theme::changed, [&] { ++changed; });
    // Setting the data already held is a no-op: no event and no signal.
    theme->setData(theme->data());
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(changed, 0);

    theme->setData(ThemeData::create({.brightness = Brightness::dark}));
    EXPECT_EQ(recorder.seen, (std::set<QObject*>{root, a, a1}));
    EXPECT_EQ(changed, 1);
}

TEST(ThemeScopeTest, ElevatedThemeFollowsTheAmbientTheme) {
    QWidget root;
    auto* popup = new QWidget(&root);
    auto* content = new QWidget(popup);
    auto* theme = new Theme(ThemeData::create({.elevatedColorScheme = elevated(greenDark())}), &root);
    // Below this widget the ambient theme's elevated scheme takes the place of its main one.
    new ElevatedSurfaceTheme(popup);
    EXPECT_TRUE(ElevatedSurfaceTheme::isIn(content));
    EXPECT_FALSE(ElevatedSurfaceTheme::isIn(&root));
    EXPECT_EQ(colorScheme(content), elevated(greenDark()));

    EventRecorder recorder(Theme::changeEventType());
    recorder.watch(content);
    // Without an elevated scheme the subtree sees the ambient theme object itself.
    const ThemeDataPtr plain = ThemeData::create({.brightness = Brightness::dark});
    theme->setData(plain);
    EXPECT_EQ(Theme::dataOf(content), plain);
    // Unlike a nested Theme, the elevated one passes the outer change on, so content is told
    // exactly as if it sat directly under the ambient theme.
    EXPECT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(elevated(plain), plain);
}

TEST(ContextTest, MotionDurationAndListStyles) {
    using namespace std::chrono_literals;
    QWidget root;
    auto* child = new QWidget(&root);
    EXPECT_EQ(motionDuration(child, 300ms), 300ms);
    auto* media = new MediaQuery({.disableAnimations = true}, &root);
    EXPECT_EQ(motionDuration(child, 300ms), 0ms);
    EventRecorder recorder(MediaQuery::changeEventType());
    recorder.watch(child);
    // This is a fresh object with equal fields, so the silence shows that data is compared by
    // value.
    media->setData({.disableAnimations = true});
    EXPECT_TRUE(recorder.seen.empty());
    media->setData({.textScaleFactor = 2.0});
    EXPECT_EQ(recorder.seen.size(), 1u);

    new Theme(ThemeData::create({.brightness = Brightness::dark}), &root);
    const ColorScheme& s = colorScheme(child);
    EXPECT_EQ(listTitleStyle(child).color, s.onSurface);
    // The text scale of 2.0 set above is still in force, so the style carries the unscaled size.
    EXPECT_EQ(listTitleStyle(child).fontSize, 17);
    EXPECT_EQ(listSubtitleStyle(child).color, s.onSurfaceVariant);
    EXPECT_EQ(listCaptionStyle(child).fontSize, 13);
}

TEST(ContextTest, InsetsFollowSheetsScopesAndTheSafeArea) {
    QWidget root;
    new MediaQuery({.padding = QMarginsF(0, 28, 0, 34)}, &root);
    auto* page = new QWidget(&root);
    EXPECT_FALSE(isInCompactSheet(page));
    // The top padding of 28 gives an app bar inset of 28 + 72 = 100. Content starts 12 lower at
    // 112, and sections 24 above that at 88.
    EXPECT_EQ(appBarInset(page), 100);
    EXPECT_EQ(contentTopPadding(page), 112);
    EXPECT_EQ(sectionsTopPadding(page), 88);
    EXPECT_EQ(bottomInset(page), 34);

    struct Case {
        SheetType type;
        bool compact;
    };
    for (const Case c : {Case{SheetType::formSheet, true}, Case{SheetType::bottomSheet, true},
                         Case{SheetType::sideSheet, false}, Case{SheetType::page, false}}) {
        // The sheet lives for one pass of the loop, so its provider and content are gone before
        // the next type is tried.
        QWidget sheet(&root);
        new SheetProvider(c.type, &sheet);
        auto* content = new QWidget(&sheet);
        EXPECT_EQ(isInCompactSheet(content), c.compact);
        EXPECT_EQ(appBarInset(content), c.compact ? 68 : 100);
        EXPECT_EQ(contentTopPadding(content), c.compact ? 68 : 112);
    }

    // Scopes above win over both rules.
    new FloatingBarScope(50, page);
    new BottomInsetScope(10, page);
    // The two scopes act differently: the bar's 50 replaces the computed 100 and still gets the 12
    // gap, while the bottom 10 is added to the safe area, 34 + 10 = 44.
    auto* inner = new QWidget(page);
    EXPECT_EQ(appBarInset(inner), 50);
    EXPECT_EQ(contentTopPadding(inner), 62);
    EXPECT_EQ(bottomInset(inner), 44);
    // A top inset replaces the whole content padding, with no 12 added. Sections would then be at
    // 20 - 24 = -4, which is held at 0.
    new TopInsetScope(std::optional<double>(20), inner);
    EXPECT_EQ(contentTopPadding(inner), 20);
    EXPECT_EQ(sectionsTopPadding(inner), 0);
}
