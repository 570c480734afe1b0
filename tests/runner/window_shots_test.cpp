// The frameless window as a user sees it: its own buttons where the desktop's layout puts them, in
// the application's light and dark colours, over the Connect screen, and the window at the smallest
// size the layouts fit. With ORBELLE_SHOT_DIR set the pictures are written there for review.
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_connection_view.h"
#include "runner/main_window.h"
#include "testing/screen_harness.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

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

} // namespace
} // namespace orbelle
