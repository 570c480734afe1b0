// The sign-in screens: the password form, the QR tab with a live code, the device-limit panel,
// registration and password reset, each on a narrow and a wide window.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/common/secure_store.h"
#include "app/features/platform_login_page.h"
#include "app/features/platform_qr_login.h"
#include "app/features/platform_register_page.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_login_store.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_stores.h"
#include "testing/screen_harness.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>

#include <chrono>

namespace {

using namespace orbelle;

// The first three faces are states of PlatformLoginPage; the last two are the two modes of
// PlatformAuthPage.
enum class SignInFace { password, qr, limit, registration, reset };

// Runs a fixed 240 rounds instead of waiting for the clock to fall idle, so it ends even while a
// ticker keeps running. Each round destroys released objects, handles events and then pumps a
// frame, which lets work started by one frame finish in a later round.
void signInSettle(test::ScreenHost& host) {
    for (int i = 0; i < 240; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        host.clock()->pump();
    }
}

// Both places are taken (2 of 2), matching the two devices listed. The phone leaves type and
// status at their defaults, so the panel is also shown with a sparsely filled entry.
PlatformLoginLimit galleryLimit() {
    PlatformLoginLimit limit;
    limit.loginTicket = "gallery";
    limit.limit = 2;
    limit.used = 2;
    PlatformDevice laptop;
    laptop.id = 1;
    laptop.type = "desktop";
    laptop.model = "ThinkPad X1 Carbon";
    laptop.osVersion = "Debian 12";
    laptop.status = "online";
    PlatformDevice phone;
    phone.id = 2;
    phone.model = "Pixel 8";
    phone.osVersion = "Android 15";
    limit.devices = {laptop, phone};
    return limit;
}

QImage signInShot(vessa::Brightness brightness, QSize size, SignInFace face) {
    AppLocalizations::load("en");
    // Shared by all shots and alive until the program ends, so a login store made for one shot
    // cannot outlive it.
    static MemorySecureStore secrets;
    test::ScreenHost host(
        {.brightness = brightness,
         .size = size,
         .overrides = std::vector<Override>{
             platformConfiguredProvider.overrideWithValue(true),
             platformLoginStoreProvider.overrideWithValue(std::make_shared<PlatformLoginStore>(
                 secrets, std::vector<std::string>{}, std::string("https://api.orbelle.example"),
                 std::string("gallery")))}});
    // The loader is a static shared by all auth pages. It is replaced before a page is built and
    // restored only after rendering, so a load during settling gets the fixed answer without a
    // service.
    const PlatformAuthPage::OptionsLoader previous = PlatformAuthPage::loadRegistrationOptions;
    PlatformAuthPage::loadRegistrationOptions = [](ProviderContainer&) -> QCoro::Task<Json> {
        co_return Json{{"is_email_verify", 1}};
    };
    QWidget* page = nullptr;
    if (face == SignInFace::registration || face == SignInFace::reset) {
        // The first argument chooses the mode: true for registration, false for the password
        // reset.
        auto* auth = new PlatformAuthPage(face == SignInFace::registration, true, host.host());
        auth->emailController()->setText("wren@example.com");
        page = auth;
    } else {
        auto* login = new PlatformLoginPage(host.host());
        login->emailController()->setText("wren@example.com");
        login->passwordController()->setText("correct horse");
        if (face == SignInFace::qr) login->setQrMode(true);
        page = login;
    }
    host.setContent(page);
    host.show();
    // The page settles once before any state is set below, so whatever it does to the providers
    // while opening happens first and does not overwrite the gallery's state.
    signInSettle(host);
    if (face == SignInFace::qr) {
        PlatformQrCode code;
        code.qrId = "7f3a9c2e";
        code.scanSecret = "gallery-scan-secret";
        // Expiry is in whole seconds since the epoch and is taken from appClock(), the app's own
        // clock. At 118 seconds ahead the code has 1:58 left when it is set, less whatever time
        // passes before rendering.
        code.expiresAt =
            std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count() +
            118;
        host.container()
            ->notifier(platformQrLoginProvider)
            .setState({PlatformQrPhase::waiting, code, std::nullopt});
    }
    // The device-limit panel is reached through the account state alone: the page was built as an
    // ordinary password form, and the login limit is added afterwards.
    if (face == SignInFace::limit) {
        PlatformAccountState state;
        state.loginLimit = galleryLimit();
        host.container()->notifier(platformAccountProvider).setState(state);
    }
    // The second settling lets the page rebuild from the state just set; without it the picture
    // could still show the earlier form.
    signInSettle(host);
    QImage shot = host.render();
    PlatformAuthPage::loadRegistrationOptions = previous;
    return shot;
}

// Each call to signInShot builds its own host and page, so no provider state passes from one
// picture to the next. The device limit and the reset are taken at the narrow size only.
QImage renderSignInScreens(vessa::Brightness brightness) {
    const QSize narrow(390, 844);
    const QSize wide(1100, 760);
    std::vector<screens::SheetRow> rows;
    rows.push_back({"sign-in, narrow",
                    {{"password", signInShot(brightness, narrow, SignInFace::password)},
                     {"QR code", signInShot(brightness, narrow, SignInFace::qr)},
                     {"device limit", signInShot(brightness, narrow, SignInFace::limit)}}});
    rows.push_back({"sign-in, wide",
                    {{"password", signInShot(brightness, wide, SignInFace::password)},
                     {"QR code", signInShot(brightness, wide, SignInFace::qr)}}});
    rows.push_back({"registration and reset",
                    {{"create account, narrow", signInShot(brightness, narrow, SignInFace::registration)},
                     {"reset, narrow", signInShot(brightness, narrow, SignInFace::reset)},
                     {"create account, wide", signInShot(brightness, wide, SignInFace::registration)}}});
    return screens::renderSheet("Signing in", brightness, rows);
}

// The name is the stem of the picture files, so it has to differ from those of the other
// registered screens.
const screens::RegisterScreen kSignInScreens("sign-in", renderSignInScreens);

} // namespace
