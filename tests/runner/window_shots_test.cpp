// The frameless window as a user sees it: its own buttons where the desktop's layout puts them, in
// the application's light and dark colours, clear of the page's title and the sidebar, over the
// Connect screen, the window at the smallest size the layouts fit, and Tab through all of it. With
// ORBELLE_SHOT_DIR set the pictures are written there for review.
#include "app/l10n/app_localizations.h"
#include "app/manager/app_managers.h"
#include "app/models/config.h"
#include "app/models/derived_state_app.h"
#include "app/pages/home_navigation.h"
#include "app/pages/home_page.h"
#include "app/pages/simple_connection_view.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/state/view_state.h"
#include "runner/main_window.h"
#include "testing/screen_harness.h"

#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"

#include <QCoreApplication>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <tuple>

namespace orbelle {
namespace {

void windowShotSave(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ORBELLE_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name + ".png");
}

// The view scope the application gives for the window's button layout.
vessa::ViewScopeData windowShotScope(QSize size, const WindowButtonLayout& layout) {
    vessa::ViewScopeData scope{.size = QSizeF(size),
                               .isMobile = size.width() <= 600,
                               .windowControls = {},
                               .trailingWindowControls = {}};
    std::tie(scope.windowControls, scope.trailingWindowControls) =
        AppViewScope::windowControlsClearance(12, layout);
    return scope;
}

// The window around a Connect screen in one scheme; the screen host keeps the content's ownership.
class ConnectWindow {
public:
    ConnectWindow(vessa::Brightness brightness, QSize size,
                  const WindowButtonLayout& layout = WindowButtonLayout::standard())
        : host_({.brightness = brightness, .size = size, .overrides = std::vector<Override>{}}) {
        AppLocalizations::load("en");
        new vessa::ViewScope(windowShotScope(size, layout), host_.host());
        host_.setContent(new SimpleConnectionView(*host_.container(), host_.host()));
        window_.setButtonLayout(layout);
        window_.setTitleBarHidden(true, true);
        window_.resize(size);
        window_.setContent(host_.host());
        window_.show();
    }
    ~ConnectWindow() { host_.host()->setParent(nullptr); }
    MainWindow& window() { return window_; }
    QImage shot() {
        host_.render();
        return window_.grab().toImage();
    }

private:
    ::test::ScreenHost host_;
    MainWindow window_;
};

TEST(WindowShotsTest, TheButtonsAreDrawnOnTheirPlatesInBothSchemesAndBothLayouts) {
    using B = WindowButton;
    struct Layout {
        const char* name;
        WindowButtonLayout layout;
    };
    const Layout layouts[] = {{"gnome", WindowButtonLayout::standard()},
                              {"left", {{B::close, B::minimize, B::maximize}, {}}}};
    for (vessa::Brightness brightness : {vessa::Brightness::light, vessa::Brightness::dark}) {
        for (const Layout& l : layouts) {
            const std::string name = std::string("header-") + l.name +
                                     (brightness == vessa::Brightness::dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            ConnectWindow connect(brightness, QSize(760, 520), l.layout);
            const QImage image = connect.shot();
            windowShotSave(image, QString::fromStdString(name));
            auto* close = connect.window().findChild<QAbstractButton*>("window-close");
            ASSERT_NE(close, nullptr);
            const QPoint centre = close->mapTo(&connect.window(), close->rect().center());
            // The glyph's centre is drawn, the plate's rim differs from the page beside it.
            const QColor page = image.pixelColor(centre + QPoint(0, 20));
            EXPECT_NE(image.pixelColor(centre), page);
            EXPECT_NE(image.pixelColor(centre + QPoint(9, 0)), page);
        }
    }
}

// The rows the floating title takes, across the window.
QImage titleBand(ConnectWindow& connect, const QImage& image) {
    auto* logo = connect.window().findChild<QWidget*>("connection-brand-logo");
    if (!logo || !logo->parentWidget()) return {};
    QWidget* title = logo->parentWidget();
    const QRect band(0, title->mapTo(&connect.window(), QPoint(0, 0)).y(), image.width(), title->height());
    return image.copy(band);
}

// The largest difference of one colour channel between two pictures of one size.
int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue())});
        }
    return largest;
}

TEST(WindowShotsTest, ContentScrolledUnderTheNarrowTitleDoesNotShowThroughIt) {
    for (vessa::Brightness brightness : {vessa::Brightness::light, vessa::Brightness::dark}) {
        const std::string name =
            std::string("narrow-scrolled-") + (brightness == vessa::Brightness::dark ? "dark" : "light");
        SCOPED_TRACE(name);
        ConnectWindow connect(brightness, QSize(380, 560));
        const QImage top = connect.shot();
        auto* scroll = connect.window().findChild<vessa::ScrollView*>();
        ASSERT_NE(scroll, nullptr);
        vessa::ScrollPosition* position = scroll->position();
        ASSERT_GT(position->maxScrollExtent(), 80) << "the narrowest window scrolls";
        position->jumpTo(position->maxScrollExtent());
        const QImage scrolled = connect.shot();
        windowShotSave(top, QString::fromStdString(name + "-top"));
        windowShotSave(scrolled, QString::fromStdString(name));
        const QImage before = titleBand(connect, top);
        ASSERT_FALSE(before.isNull());
        const QImage after = titleBand(connect, scrolled);
        ASSERT_EQ(after.size(), before.size());
        // The unscrolled bar blends its 90% background over the page: a level of rounding apart.
        EXPECT_LE(largestChannelDifference(after, before), 2);
    }
}

// The whole home page (dock or sidebar) in the window, as the application builds it, with the view
// scope's clearance taken from the window's button layout.
class HomeWindow {
public:
    HomeWindow(vessa::Brightness brightness, QSize size, const WindowButtonLayout& layout) {
        AppLocalizations::load("en");
        std::vector<Override> overrides = buildAppStateOverrides(AppState{});
        for (Override& o : buildConfigOverrides(Config{}))
            overrides.push_back(o);
        overrides.push_back(homeNavigationRegistry());
        container_ = std::make_unique<ProviderContainer>(std::move(overrides));
        runState().isAttaching = false;
        container_->notifier(viewSizeProvider).setState(QSizeF(size));
        host_.emplace(::test::ScreenHostOptions{.brightness = brightness, .size = size});
        auto* banners = new vessa::BannerHost();
        new vessa::ViewScope(windowShotScope(size, layout), banners);
        auto* root = new vessa::Navigator(banners, &vessa::rootNavigatorKey());
        banners->setChild(root);
        host_->setContent(banners);
        window_.setTitleBarHidden(true, true);
        window_.setButtonLayout(layout);
        window_.resize(size);
        window_.setContent(host_->host());
        window_.show();
        ProviderContainer* ref = container_.get();
        root->add(std::make_unique<vessa::BuilderPageRoute>(
            [ref](QWidget* parent) { return new HomePage(*ref, parent); }));
        for (int i = 0; i < 90; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            host_->clock()->pump();
        }
    }
    ~HomeWindow() { host_->host()->setParent(nullptr); }
    MainWindow& window() { return window_; }
    QImage shot() {
        host_->render();
        return window_.grab().toImage();
    }

private:
    std::unique_ptr<ProviderContainer> container_;
    std::optional<::test::ScreenHost> host_;
    MainWindow window_;
};

// What a user sees or presses under the window's buttons: the visible leaves of the content (texts,
// glyphs, the logo, buttons), not the surfaces behind them (the bar's scrim) nor the scrollbar, which
// runs the window's whole height at its edge.
std::vector<std::string> widgetsUnderTheButtons(MainWindow& window) {
    std::vector<QRect> buttons;
    for (QWidget* b : window.windowButtons())
        buttons.push_back(QRect(b->mapTo(&window, QPoint(0, 0)), b->size()));
    std::vector<std::string> under;
    const QRect whole = window.rect();
    for (QWidget* w : window.content()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || w->width() * w->height() * 4 > whole.width() * whole.height())
            continue;
        if (w->objectName() == QLatin1String("floating-header-scrim") ||
            w->objectName() == QLatin1String("scrollbar"))
            continue;
        const bool leaf = std::none_of(w->children().begin(), w->children().end(), [&](QObject* c) {
            auto* child = qobject_cast<QWidget*>(c);
            return child && child->isVisibleTo(&window);
        });
        if (!leaf) continue;
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        for (const QRect& b : buttons)
            if (r.intersects(b)) {
                under.push_back(std::string(w->metaObject()->className()) + " " +
                                w->objectName().toStdString() + " at " + std::to_string(r.x()) + "," +
                                std::to_string(r.y()));
                break;
            }
    }
    return under;
}

TEST(WindowShotsTest, NoButtonLayoutPutsTheWindowsButtonsOverTheTitleOrTheSidebar) {
    using B = WindowButton;
    const struct {
        const char* name;
        WindowButtonLayout layout;
    } layouts[] = {
        {"standard", WindowButtonLayout::standard()},
        {"close-minimize-maximize-left", {{B::close, B::minimize, B::maximize}, {}}},
        {"close-left", {{B::close}, {}}},
        {"close-left-maximize-right", {{B::close}, {B::maximize}}},
        {"close-right", {{}, {B::close}}},
    };
    for (const auto& l : layouts)
        for (QSize size : {QSize(380, 560), QSize(1100, 720)}) {
            const std::string name =
                std::string("buttons-") + l.name + (size.width() > 600 ? "-wide" : "-narrow");
            SCOPED_TRACE(name);
            HomeWindow home(vessa::Brightness::light, size, l.layout);
            ASSERT_EQ(home.window().windowButtons().size(), l.layout.left.size() + l.layout.right.size());
            windowShotSave(home.shot(), QString::fromStdString(name));
            // The title is there to be missed: the narrow layout's logo, the wide one's sidebar toggle.
            const char* mark = size.width() > 600 ? "sidebar-toggle" : "connection-brand-logo";
            auto* shown = home.window().findChild<QWidget*>(mark);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isVisibleTo(&home.window()));
            EXPECT_EQ(widgetsUnderTheButtons(home.window()), std::vector<std::string>{});
        }
}

// The focused control's name: its object name, else its accessible name.
std::string windowFocusName(MainWindow& window) {
    QWidget* focus = window.focusWidget();
    if (!focus) return "(none)";
    if (focus == &window) return "(window)";
    const QString name = focus->objectName().isEmpty() ? focus->accessibleName() : focus->objectName();
    return name.isEmpty() ? focus->metaObject()->className() : name.toStdString();
}

TEST(WindowShotsTest, TabWalksTheSidebarThePageAndTheWindowsButtonsAndComesRound) {
    HomeWindow home(vessa::Brightness::dark, QSize(1100, 720), WindowButtonLayout::standard());
    MainWindow& window = home.window();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    // The window starts with no control focused: a window button would take Space or Enter.
    EXPECT_EQ(windowFocusName(window), "(window)");
    auto tab = [&](bool forward) {
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QKeyEvent press(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        QApplication::sendEvent(target, &press);
        return windowFocusName(window);
    };
    std::vector<std::string> forward;
    for (int i = 0; i < 40; ++i) {
        const std::string name = tab(true);
        if (!forward.empty() && name == forward.front()) break;
        forward.push_back(name);
    }
    auto at = [&](const std::string& name) {
        return std::find(forward.begin(), forward.end(), name) - forward.begin();
    };
    // The sidebar column first, then the page, then the window's own buttons.
    ASSERT_GE(forward.size(), 8u) << ::testing::PrintToString(forward);
    EXPECT_EQ(forward.front(), "sidebar-toggle") << ::testing::PrintToString(forward);
    EXPECT_LT(at("Me"), at("connection-mascot-toggle")) << ::testing::PrintToString(forward);
    EXPECT_LT(at("connection-mascot-toggle"), at("window-minimize")) << ::testing::PrintToString(forward);
    EXPECT_EQ(std::vector<std::string>(forward.end() - 3, forward.end()),
              (std::vector<std::string>{"window-minimize", "window-maximize", "window-close"}));
    // Shift+Tab walks the same round backwards.
    std::vector<std::string> backward{forward.front()};
    for (std::size_t i = 1; i < forward.size(); ++i)
        backward.push_back(tab(false));
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward);
}

} // namespace
} // namespace orbelle
