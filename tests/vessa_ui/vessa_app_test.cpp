/*
 * Tests the application shell from the outside: each test builds an app from an argument struct,
 * then reads the scopes that reach the page built inside it. The fixture's page builder stores
 * that page, so theme, text scale, glass, emoji font and scrolling defaults are checked where real
 * content would see them. Setters called on the running app must reach the same page without a
 * rebuild. Time moves only through the fixture's manual clock, which lets the last test prove that
 * an app at rest has no tickers or timers left.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/scrolling/scroll_behavior.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/scrolling/scrollbar.h"
#include "vessa_ui/scrolling/vessa_list_view.h"
#include "vessa_ui/shell/vessa_app.h"
#include "vessa_ui/text/emoji_text.h"
#include "vessa_ui/text/measure.h"
#include "vessa_ui/text/selection_style.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/text/text_selection_color.h"
#include "vessa_ui/theme/media_query.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <limits>

using namespace vessa;

namespace {
// Holds the clock, the themes and the last page built. Apps are locals of the test bodies, so they
// are destroyed before these members, which the page builder reaches through a captured this.
class VessaAppTest : public ::testing::Test {
protected:
    // Runs frames until nothing ticks, at most 200 of 16 ms, or 3.2 s of clock time, so an endless
    // animation cannot hang the test. Deferred deletions are then delivered by hand, because no
    // event loop runs here to do it.
    void settleApp() {
        for (int i = 0; i < 200 && clock.hasTickers(); ++i)
            clock.advance(std::chrono::milliseconds(16));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The size is set before showing; the media query test relies on exactly 400 by 600.
    std::unique_ptr<VessaApp> makeApp(VessaAppArgs args) {
        auto app = std::make_unique<VessaApp>(std::move(args));
        app->resize(400, 600);
        app->show();
        return app;
    }
    // A page that records the widget it was built into, to read the scopes it sees.
    PageBuilder recordingPage() {
        return [this](QWidget* parent) {
            page = new test::KitBox({400, 600}, parent);
            return static_cast<QWidget*>(page);
        };
    }

    ManualFrameClock clock{std::chrono::microseconds(16000)};
    // A QPointer turns null when the page is destroyed, so checking it also proves that the page
    // is still alive.
    QPointer<QWidget> page;
    ThemeDataPtr light = ThemeData::create({.brightness = Brightness::light});
    ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
};
} // namespace

TEST_F(VessaAppTest, ThemeFollowsModeAndPlatformBrightness) {
    // System mode on a dark desktop without a dark theme keeps the light theme.
    auto app = makeApp({.home = recordingPage(), .theme = light, .themeMode = ThemeMode::system});
    app->setPlatformBrightness(Brightness::dark);
    EXPECT_EQ(app->chosenTheme(), light);
    // The media data reports the dark desktop even while the light theme stays chosen: the two are
    // independent.
    EXPECT_EQ(MediaQuery::of(app->navigator()).platformBrightness, Brightness::dark);

    // The dark brightness set earlier is remembered, so supplying a dark theme is enough to switch
    // to it.
    app->setThemes(light, dark);
    EXPECT_EQ(app->chosenTheme(), dark);
    ASSERT_TRUE(page);
    EXPECT_EQ(Theme::dataOf(page), dark);
    app->setPlatformBrightness(Brightness::light);
    EXPECT_EQ(Theme::dataOf(page), light);
    // The platform is light at this point, so getting the dark theme shows that an explicit mode
    // overrides it.
    app->setThemeMode(ThemeMode::dark);
    EXPECT_EQ(Theme::dataOf(page), dark);
    app->setThemeMode(ThemeMode::light);
    EXPECT_EQ(Theme::dataOf(page), light);

    // The selection colours follow the chosen scheme.
    const SelectionStyleData selection = DefaultSelectionStyle::of(page);
    EXPECT_EQ(selection.cursorColor, light->colorScheme().primary);
    EXPECT_EQ(selection.selectionColor, textSelectionColorOf(light->colorScheme()));
    EXPECT_NEAR(textSelectionColorOf(dark->colorScheme()).alphaF(), 0.35, 0.01);
    EXPECT_NEAR(textSelectionColorOf(light->colorScheme()).alphaF(), 0.2, 0.01);
    settleApp();
}

TEST_F(VessaAppTest, TextScaleIsClampedForMediaAndMetrics) {
    auto app = makeApp({.home = recordingPage(),
                        .theme = light,
                        .textScale = 2.0,
                        .minTextScale = 0.8,
                        .maxTextScale = 1.4});
    ASSERT_TRUE(page);
    // The requested 2.0 lies above the maximum and comes out as 1.4. The media query and the
    // measuring scope are read side by side throughout, because both must carry the same factor.
    EXPECT_DOUBLE_EQ(MediaQuery::of(page).textScaleFactor, 1.4);
    EXPECT_DOUBLE_EQ(MeasureScope::of(page).textScaleFactor(), 1.4);
    EXPECT_EQ(MediaQuery::of(page).size, QSizeF(400, 600));

    // Without the user's scale the platform's is clamped the same way.
    app->setTextScale(std::nullopt);
    // With no user scale the platform's 0.5 counts; it lies below the minimum of 0.8 and is raised
    // to it.
    app->setPlatformTextScale(0.5);
    EXPECT_DOUBLE_EQ(MediaQuery::of(page).textScaleFactor, 0.8);
    EXPECT_DOUBLE_EQ(MeasureScope::of(page).textScaleFactor(), 0.8);

    // The open range passes any factor unchanged.
    app->setTextScaleRange(0, std::numeric_limits<double>::infinity());
    // The user scale is still unset, so each platform factor decides alone; 0.05 and 12.0 lie far
    // outside the earlier range of 0.8 to 1.4.
    for (double factor : {0.05, 1.0, 3.7, 12.0}) {
        app->setPlatformTextScale(factor);
        EXPECT_DOUBLE_EQ(MediaQuery::of(page).textScaleFactor, factor);
        EXPECT_DOUBLE_EQ(MeasureScope::of(page).textScaleFactor(), factor);
    }
}

TEST_F(VessaAppTest, GlassEmojiBannersAndFallbackText) {
    auto pattern = std::make_shared<const QRegularExpression>("\\p{So}");
    auto app = makeApp({.home = recordingPage(),
                        .theme = light,
                        .emojiFont = VessaEmojiFont{"Emoji", pattern},
                        .stackedBanners = true,
                        .bannerTopInset = 12});
    ASSERT_TRUE(page);
    // Glass is off without a quality, yet carries the standard one.
    auto* glassScope = static_cast<LiquidGlassScope*>(Scope::nearest(page, LiquidGlassScope::scopeKind()));
    ASSERT_NE(glassScope, nullptr);
    EXPECT_FALSE(glassScope->enabled());
    EXPECT_EQ(glassScope->quality(), LiquidGlassQuality::standard);
    EXPECT_FALSE(app->glassHost()->glassEnabled());
    // Setting a quality is what turns glass on, both in the scope the page sees and in the app's
    // glass host.
    app->setGlassQuality(LiquidGlassQuality::ultra);
    EXPECT_TRUE(LiquidGlassScope::of(page));
    EXPECT_EQ(LiquidGlassScope::qualityOf(page), LiquidGlassQuality::ultra);
    EXPECT_TRUE(app->glassHost()->glassEnabled());

    const EmojiFontData* emoji = EmojiFont::of(page);
    ASSERT_NE(emoji, nullptr);
    EXPECT_EQ(emoji->fontFamily, QString("Emoji"));
    // Compares the shared pointers, so the page must see the very same expression object, not an
    // equal copy.
    EXPECT_EQ(emoji->pattern, pattern);

    EXPECT_EQ(BannerHost::maybeOf(page), app->bannerHost());
    EXPECT_TRUE(app->bannerHost()->stacked());

    // Text that no surface styles is loud.
    const TextStyle style = DefaultTextStyle::of(page).style;
    EXPECT_EQ(style.color, QColor(255, 0, 0, 208));
    EXPECT_EQ(style.fontFamily, QString("monospace"));
    EXPECT_EQ(style.fontSize, 48);
    EXPECT_EQ(style.fontWeight, 900);
    EXPECT_EQ(style.decoration, TextDecoration::underline);
    EXPECT_EQ(style.decorationStyle, TextDecorationStyle::doubleLine);
    EXPECT_EQ(style.decorationColor, QColor(255, 255, 0));
    // The font draws no line of its own: the painter draws both.
    EXPECT_FALSE(style.toFont().underline());
    // Paints one letter on opaque black with 20 rows to spare below the text, so that the
    // decoration can be looked for in the pixels.
    TextPainter painter;
    painter.setText("x");
    painter.setStyle(style);
    painter.layout(0, 200);
    QImage image(QSize(200, int(painter.size().height()) + 20), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    painter.paint(&p, {0, 0});
    p.end();
    // Counts pure yellow pixels down column 5, which the wide 48-size letter covers. The letter
    // itself is red and cannot produce yellow on black, so each hit belongs to the decoration. A
    // double line needs at least two such rows.
    int yellowRows = 0;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(5, y) == QColor(255, 255, 0)) ++yellowRows;
    EXPECT_GE(yellowRows, 2);
}

TEST_F(VessaAppTest, EveryRouteSeesTheBaseScrollBehaviourAndTheHeroController) {
    auto app = makeApp({.home = recordingPage(), .theme = light});
    ASSERT_TRUE(page);
    EXPECT_NE(dynamic_cast<const BaseScrollBehavior*>(ScrollConfiguration::of(page).get()), nullptr);
    EXPECT_EQ(HeroControllerScope::of(page), app->heroController());
    auto* view = new ScrollView(Axis::vertical, page);
    view->setContent(new test::KitBox({400, 3000}));
    view->show();
    // Nothing in this test asks for a scrollbar, yet the view under the page has one.
    EXPECT_NE(view->kitScrollbar(), nullptr);
}

TEST_F(VessaAppTest, HomeIsACardPageThatCannotBeSwipedAwayAndBuilderWrapsTheOverlay) {
    QWidget* wrapperSeen = nullptr;
    const ThemeData* themeSeen = nullptr;
    double scaleSeen = 0;
    auto app = makeApp({.navigatorKey = &rootNavigatorKey(),
                        .home = recordingPage(),
                        .builder =
                            [&](QWidget* parent, QWidget* child) {
                                // The builder moves the child it is given into its own widget and
                                // returns that widget; the overlay's parent is compared with it
                                // below.
                                auto* wrapper = new QWidget(parent);
                                child->setParent(wrapper);
                                wrapperSeen = wrapper;
                                themeSeen = &Theme::of(parent);
                                scaleSeen = MediaQuery::of(parent).textScaleFactor;
                                return wrapper;
                            },
                        .theme = light,
                        .textScale = 1.2});
    // The builder sees the kit's scopes and holds the overlay with the navigator.
    EXPECT_EQ(themeSeen, light.get());
    EXPECT_DOUBLE_EQ(scaleSeen, 1.2);
    EXPECT_EQ(app->rootOverlay()->parentWidget(), wrapperSeen);
    EXPECT_EQ(Overlay::of(app->navigator()), app->rootOverlay());
    EXPECT_EQ(rootNavigatorKey().currentState(), app->navigator());

    auto* first = dynamic_cast<CardPageRoute*>(app->navigator()->firstRoute());
    ASSERT_NE(first, nullptr);
    // The route permits dragging back in general, but being the first one it has nothing to go
    // back to. For the same reason maybePop answers false and the page survives.
    EXPECT_TRUE(first->allowDragBack());
    EXPECT_FALSE(first->canDragBack());
    EXPECT_FALSE(app->navigator()->maybePop());
    EXPECT_TRUE(page);

    // The application's own first route wins over home.
    bool generated = false;
    // Both a home page and a route generator are given, so the type of the first route shows which
    // of them was used.
    auto second = makeApp({.home = recordingPage(),
                           .onGenerateRoute =
                               [&] {
                                   generated = true;
                                   return std::make_unique<BuilderPageRoute>(
                                       [](QWidget* parent) { return new QWidget(parent); });
                               },
                           .theme = light});
    EXPECT_TRUE(generated);
    EXPECT_NE(dynamic_cast<BuilderPageRoute*>(second->navigator()->firstRoute()), nullptr);
}

TEST_F(VessaAppTest, StillAppLeavesNoTickers) {
    auto app = makeApp({.home = recordingPage(), .theme = light, .darkTheme = dark});
    app->show();
    settleApp();
    // The theme change may start animations, so the app is settled again before the tickers are
    // checked.
    app->setThemeMode(ThemeMode::dark);
    settleApp();
    EXPECT_FALSE(clock.hasTickers());

    // A long list on the page, scrolled: its scrollbar shows, fades, and then nothing ticks.
    ASSERT_TRUE(page);
    auto* list = new VessaListView({.itemCount = 3000,
                                    .itemBuilder = [](QWidget* parent, int) -> QWidget* {
                                        return new test::KitBox({400, 64}, parent);
                                    }},
                                   page);
    // Nothing lays out the page's children, so the list is placed by hand. Its 3000 rows of 64
    // make 192000 pixels, well beyond the jump to 20000.
    list->setGeometry(0, 0, 400, 600);
    list->show();
    ASSERT_NE(list->kitScrollbar(), nullptr);
    list->position()->jumpTo(20000);
    // After 300 ms the scrollbar is fully shown; the 2 s that follow cover both its wait and its
    // fade.
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(list->kitScrollbar()->visibility(), 1);
    clock.advance(std::chrono::seconds(2));
    EXPECT_DOUBLE_EQ(list->kitScrollbar()->visibility(), 0);
    EXPECT_FALSE(clock.hasTickers());
    // Timers are counted apart from tickers, so a wait still pending would be noticed here even
    // with no animation running.
    EXPECT_EQ(clock.timerCount(), 0u);
}
