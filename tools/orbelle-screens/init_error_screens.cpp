// The start-up error screen on a wide and a narrow window (its notice after Copy, and the Clear data
// confirmation), and the dialog of a required update, waiting and after a failed try.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/init_error_page.h"
#include "app/l10n/app_localizations.h"
#include "app/services/forced_update_dialog.h"
#include "testing/screen_harness.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

using namespace orbelle;

// Fixed text in place of a trace captured at run time, so the frames and addresses on the screen
// do not change from one run to the next. The literals join into one string: six lines, with no
// newline after the last.
const QString kInitErrorGalleryStack = QStringLiteral(
    "#0 build/run/runner/orbelle(orbelle::captureStackTrace[abi:cxx11]()+0x4f) [0x55d0c1a2f3bf]\n"
    "#1 build/run/runner/orbelle(+0x6d2a81) [0x55d0c1b27a81]\n"
    "#2 build/run/runner/orbelle(QCoro::detail::TaskPromiseBase::resume()+0x1c) [0x55d0c1b28e0c]\n"
    "#3 /lib/x86_64-linux-gnu/libQt6Core.so.6(+0x1a0e3f) [0x7f3a9e5a0e3f]\n"
    "#4 /lib/x86_64-linux-gnu/libQt6Core.so.6(QCoreApplication::exec()+0x96) [0x7f3a9e547f16]\n"
    "#5 build/run/runner/orbelle(main+0x5b) [0x55d0c19f0c6b]");

// Each round delivers Qt's queued events before the clock steps, so work they start can move on in
// the same round. The count is fixed and nothing checks for rest: whatever needs more than 120
// frames is pictured half done.
void initErrorGallerySettle(test::ScreenHost& host) {
    for (int i = 0; i < 120; ++i) {
        QCoreApplication::processEvents();
        host.clock()->pump();
    }
}

enum class InitErrorShot { plain, copied, confirming };

QImage initErrorShot(vessa::Brightness brightness, QSize size, InitErrorShot shot) {
    test::ScreenHost host({.brightness = brightness, .size = size});
    // Both callbacks are coroutines that finish at once and do nothing, so the buttons can be
    // pressed here without touching any data.
    auto* app = new InitErrorApp(
        "Specified platform configuration is invalid: the signature does not match", kInitErrorGalleryStack,
        []() -> QCoro::Task<void> { co_return; }, []() -> QCoro::Task<void> { co_return; }, host.host());
    app->setPlatformBrightness(brightness);
    host.setContent(app);
    host.show();
    // The screen is settled once before a button is pressed and again afterwards, so the picture
    // shows the finished result of the press.
    initErrorGallerySettle(host);
    if (shot == InitErrorShot::copied) app->screen()->pressCopy();
    if (shot == InitErrorShot::confirming) app->screen()->pressClearData();
    initErrorGallerySettle(host);
    // Taken while the confirmation is still open, since the pop below removes it.
    QImage image = host.render();
    // An unanswered confirmation would keep its waiting task past the screen.
    if (shot == InitErrorShot::confirming) {
        // The pop takes whatever route is on top of the root navigator, so nothing may be opened
        // above the confirmation before this.
        vessa::rootNavigatorKey().currentState()->pop();
        initErrorGallerySettle(host);
    }
    return image;
}

QImage forcedUpdateShot(vessa::Brightness brightness, bool failed) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(480, 640)});
    auto* root = new vessa::Navigator(host.host(), &vessa::rootNavigatorKey());
    root->add(std::make_unique<vessa::BuilderPageRoute>([](QWidget* parent) { return new QWidget(parent); }));
    host.setContent(root);
    host.show();
    auto* dialog = new ForcedUpdateDialog(
        "v3.0.0\n\nThe service moved to a new sign-in; this version is needed to connect.",
        []() -> QCoro::Task<void> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception is therefore kept in the task and surfaces where the task is awaited,
            // not at the call.
            throw std::runtime_error("no route to host");
            co_return;
        },
        "Download");
    (void)vessa::showFloatingDialog(dialog, root, false);
    initErrorGallerySettle(host);
    // One press runs the throwing callback, and the settle after it gives the dialog time to show
    // the failure.
    if (failed) dialog->pressUpdate();
    initErrorGallerySettle(host);
    return host.render();
}

QImage renderInitErrorScreens(vessa::Brightness brightness) {
    const QSize wide(680, 580), narrow(300, 640);
    std::vector<screens::SheetRow> rows;
    rows.push_back({"start-up error, wide",
                    {{"as shown", initErrorShot(brightness, wide, InitErrorShot::plain)},
                     {"after Copy", initErrorShot(brightness, wide, InitErrorShot::copied)},
                     {"Clear data asks first", initErrorShot(brightness, wide, InitErrorShot::confirming)}}});
    rows.push_back({"start-up error, narrow",
                    {{"actions stacked at the end", initErrorShot(brightness, narrow, InitErrorShot::plain)},
                     {"after Copy", initErrorShot(brightness, narrow, InitErrorShot::copied)}}});
    rows.push_back({"required update",
                    {{"waiting", forcedUpdateShot(brightness, false)},
                     {"after a failed try", forcedUpdateShot(brightness, true)}}});
    // The cells are finished images by now, so this load affects only what is drawn from here on.
    AppLocalizations::load("en");
    return screens::renderSheet("Start-up error and required update", brightness, rows);
}

// Constructed during static initialisation, which hands over the name and the function without a
// call from elsewhere in the file.
const screens::RegisterScreen kInitErrorScreens("init-error", renderInitErrorScreens);

} // namespace
