// The Advanced settings and proxy-chain pages as a user meets them: Advanced locked and with its
// switches, the chain page locked, allowed and blocked, the exit form refusing a host, and the guide.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/common/async_utils.h"
#include "app/common/secure_store.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_advanced_settings.h"
#include "app/pages/simple_socks5_chain.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/providers/socks5_chain.h"
#include "testing/screen_harness.h"

#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/sheets.h"

#include <QCoreApplication>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// Each value is one picture. The registrations at the end pair captions with values,
// renderShotSheet is handed advancedShot to draw them, and advancedShot builds a new store,
// service scope and host per call, so accounts and settings do not carry over between pictures.
// There the value first decides what the providers hold, then which page is built, and for form
// whether a sheet is opened on top.
enum class AdvancedShot {
    advancedLocked,
    advancedOpen,
    chainLocked,
    chainAllowed,
    chainBlocked,
    form,
    guide
};

struct AdvancedGalleryAccount : PlatformAccount {
    // The account comes from the container and need not be of this struct's type. Naming token_
    // through the derived struct passes the access check, and the resulting member pointer still
    // applies to any PlatformAccount.
    static void signIn(PlatformAccount& account, bool advanced, bool chain) {
        account.*(&AdvancedGalleryAccount::token_) = std::string("gallery");
        PlatformSubscription s;
        s.email = "reader@example.com";
        s.planId = 3;
        s.planName = "Pro";
        // Gives 200 × 2^30 = 214,748,364,800. The LL suffix matters, since the shift would
        // overflow a 32-bit int.
        s.transferEnable = 200LL << 30;
        s.subscribeUrl = "https://sub.example/s/gallery";
        s.advancedFeaturesEnabled = advanced;
        s.socks5ChainEnabled = chain;
        PlatformAccountState state;
        state.subscription = s;
        account.setState(state);
    }
};

// Runs 60 rounds of 50 ms, so 3 seconds pass on the host's clock without sleeping. Deferred
// deletes are sent by type because processEvents does not handle them when no event loop is
// running.
void advancedSettle(::test::ScreenHost& host) {
    for (int i = 0; i < 60; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        host.clock()->advance(50ms);
    }
}

QImage advancedShot(vessa::Brightness brightness, QSize size, AdvancedShot shot) {
    AppLocalizations::load("en");
    // The store and the scope are declared before the host. Locals are destroyed in reverse order,
    // so both are still there while the host and its widgets go away.
    MemorySecureStore store;
    ServiceScope scope({secureStoreService.overrideWith(store)});
    ::test::ScreenHost host({.brightness = brightness, .size = size, .overrides = std::vector<Override>{}});
    ProviderContainer& c = *host.container();
    c.notifier(localIpProvider).setState(std::string("192.168.1.5"));
    c.notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.allowLan = true;
        return p;
    });
    switch (shot) {
    case AdvancedShot::advancedLocked:
        break; // a guest
    case AdvancedShot::advancedOpen:
        AdvancedGalleryAccount::signIn(c.notifier(platformAccountProvider), true, false);
        break;
    case AdvancedShot::chainLocked:
        AdvancedGalleryAccount::signIn(c.notifier(platformAccountProvider), false, false);
        break;
    // These three share one saved exit and differ in two flags. chainBlocked keeps the chain
    // enabled but signs in with a plan that lacks it, chainAllowed has both, and form has the plan
    // but leaves the chain off.
    case AdvancedShot::chainBlocked:
    case AdvancedShot::chainAllowed:
    case AdvancedShot::form: {
        AdvancedGalleryAccount::signIn(c.notifier(platformAccountProvider), false,
                                       shot != AdvancedShot::chainBlocked);
        Socks5ChainConfig settings;
        settings.enabled = shot != AdvancedShot::form;
        settings.host = "exit.residential.example";
        settings.port = 1080;
        settings.username = "reader";
        settings.password = "gallery";
        const std::optional<std::string> key = c.read(detail::socks5StorageKeyProvider);
        // Neither task is awaited here. The write is started before the reload because a reload
        // that ran first could miss these settings; without a key nothing is written.
        if (key) detachFor(TaskGuard::process(), store.write(*key, toJson(settings).dump()));
        detachFor(TaskGuard::process(), c.notifier(socks5ChainProvider).reload());
        break;
    }
    case AdvancedShot::guide:
        break;
    }
    QWidget* page = nullptr;
    auto* navigator = new vessa::Navigator;
    // The lambda captures by reference and fills in page when the navigator calls it. The form
    // branch below hands page to showFormSheet, so the route must have been built by then.
    navigator->add(std::make_unique<vessa::HomeRoute>([&](QWidget* parent) {
        if (shot == AdvancedShot::advancedLocked || shot == AdvancedShot::advancedOpen)
            page = new SimpleAdvancedSettingsPage(c, parent);
        else if (shot == AdvancedShot::guide)
            page = new Socks5ChainHelpPage(parent);
        else
            page = new SimpleSocks5ChainPage(c, parent);
        return page;
    }));
    host.setContent(navigator);
    host.show();
    advancedSettle(host);
    if (shot == AdvancedShot::form) {
        Socks5ChainForm* form = nullptr;
        vessa::showFormSheet(page, [&](QWidget* parent) {
            Socks5ChainConfig typed;
            // The scheme in front of the host name is what makes this entry differ from the plain
            // host saved above.
            typed.host = "socks5://exit.residential.example";
            typed.port = 1080;
            typed.username = "reader";
            form = new Socks5ChainForm(c, typed, socks5ChainAccountEmail(c), parent);
            return static_cast<QWidget*>(form);
        });
        advancedSettle(host);
        // form stays null if the sheet never ran its builder. The settling before this line lets
        // the sheet open, and the one after it lets the result of submit reach the screen before
        // rendering.
        if (form) form->submit();
        advancedSettle(host);
    }
    return host.render();
}

QImage renderAdvancedSheet(vessa::Brightness b, const QString& title, QSize size,
                           const std::vector<std::pair<QString, AdvancedShot>>& shots) {
    return screens::renderShotSheet(b, title, size, shots, advancedShot);
}

// The object is constructed during static initialisation. Widgets need a QApplication, which
// normally does not exist yet at that point, so the drawing belongs inside the lambda and not in
// the constructor's arguments.
const screens::RegisterScreen kAdvanced("advanced-settings", [](vessa::Brightness b) {
    return renderAdvancedSheet(b, "Advanced settings", QSize(390, 844),
                               {{"signed out", AdvancedShot::advancedLocked},
                                {"plan with advanced settings", AdvancedShot::advancedOpen}});
});
const screens::RegisterScreen kChain("socks5-chain", [](vessa::Brightness b) {
    return renderAdvancedSheet(b, "Proxy chain", QSize(390, 844),
                               {{"plan without chaining", AdvancedShot::chainLocked},
                                {"allowed, on", AdvancedShot::chainAllowed},
                                {"on, no longer allowed", AdvancedShot::chainBlocked}});
});
const screens::RegisterScreen kChainForm("socks5-chain-form", [](vessa::Brightness b) {
    return renderAdvancedSheet(
        b, "Proxy chain, exit form and guide", QSize(900, 760),
        {{"form refusing a host", AdvancedShot::form}, {"guide", AdvancedShot::guide}});
});

} // namespace
