// The frameless window as a user sees it: its own buttons where the desktop's layout puts them, in
// the application's light and dark colours, over the Connect screen, and the window at the smallest
// size the layouts fit. With ORBELLE_SHOT_DIR set the pictures are written there for review.
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_connection_view.h"
#include "runner/main_window.h"
#include "testing/screen_harness.h"

#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace orbelle {
namespace {

void windowShotSave(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ORBELLE_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name + ".png");
}

// The window around a Connect screen in one scheme; the screen host keeps the content's ownership.
class ConnectWindow {
public:
    ConnectWindow(vessa::Brightness brightness, QSize size)
        : host_({.brightness = brightness, .size = size, .overrides = std::vector<Override>{}}) {
        AppLocalizations::load("en");
        host_.setContent(new SimpleConnectionView(*host_.container(), host_.host()));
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
            ConnectWindow connect(brightness, QSize(760, 520));
            connect.window().setButtonLayout(l.layout);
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

} // namespace
} // namespace orbelle
