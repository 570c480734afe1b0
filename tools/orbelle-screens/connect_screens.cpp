// The Connect screen in each state a user meets (signed out, idle, connecting, connected, failed),
// on a narrow and a wide window.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/models/profile.h"
#include "app/pages/simple_connection_view.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "testing/screen_harness.h"

#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// The order is part of the contract: renderConnectScreens counts from 0 to 4, casts each number to
// this type and uses the same number to look up the caption. connectShot turns the value into
// provider overrides and notifier states, then draws the view once.
enum class ConnectShot { guest, idle, connecting, connected, failed };
// Indexed by the enumerator's value. A new state needs its name at the same position here and a
// higher loop bound in renderConnectScreens.
const char* const kConnectShotNames[] = {"signed out", "idle", "connecting", "connected", "failed"};

struct GalleryAccount : PlatformAccount {
    static void signIn(PlatformAccount& account) {
        // token_ is named through the derived struct to pass the access check; the member pointer
        // then works on the container's account, whatever its actual class.
        account.*(&GalleryAccount::token_) = std::string("gallery");
        PlatformSubscription s;
        s.email = "reader@example.com";
        s.planId = 3;
        s.planName = "Pro";
        s.transferEnable = 200LL << 30;
        s.u = 12LL << 30;
        s.subscribeUrl = "https://sub.example/s/gallery";
        PlatformAccountState state;
        state.subscription = s;
        // Must stay equal to the profile id and the currentProfileIdProvider value in connectShot,
        // so that the account and the current profile point to the same entry.
        state.profileId = 1;
        account.setState(state);
    }
};

QImage connectShot(vessa::Brightness brightness, QSize size, ConnectShot shot) {
    AppLocalizations::load("en");
    Profile profile = Profile::normal("Service", "https://sub.example/s/gallery");
    profile.id = 1;
    Group lines;
    // The group name is also the key given to selectedProxyNameProvider below, and the selected
    // "Tokyo 01" must be one of the entries in all. Renaming one of them means changing the
    // others.
    lines.name = "Lines";
    lines.all = {
        Proxy{.name = "Tokyo 01", .type = "Vmess", .now = std::nullopt, .providerName = std::nullopt},
        Proxy{.name = "Osaka 02", .type = "Vmess", .now = std::nullopt, .providerName = std::nullopt}};
    lines.now = "Tokyo 01";
    // True for the connected shot alone. The core status is overridden to connected in all five
    // shots, so it is this flag, not the core, that sets the running state apart.
    const bool running = shot == ConnectShot::connected;
    std::vector<Override> overrides = {
        isStartProvider.overrideWithValue(running),
        coreStatusProvider.overrideWithValue(CoreStatus::connected),
        currentProfileIdProvider.overrideWithValue(std::optional<std::int64_t>(1)),
        currentProfileProvider.overrideWithValue(profile),
        groupsProvider.overrideWithValue(GroupList({lines})),
        selectedProxyNameProvider("Lines").overrideWithValue(std::optional<std::string>("Tokyo 01")),
    };
    test::ScreenHost host({.brightness = brightness, .size = size, .overrides = overrides});
    ProviderContainer& c = *host.container();
    // The guest shot skips only the sign-in. The profile and the group stay overridden, so its
    // difference from idle comes from the account alone.
    if (shot != ConnectShot::guest) GalleryAccount::signIn(c.notifier(platformAccountProvider));
    auto& action = c.notifier(simpleConnectionActionProvider);
    // Guest, idle and connected leave the action's state untouched; only connecting and failed
    // replace it. The error text is localized, which is why the language is loaded at the top.
    if (shot == ConnectShot::connecting) action.setState(SimpleConnectionState::loading());
    if (shot == ConnectShot::failed)
        action.setState(SimpleConnectionState::error(
            std::make_exception_ptr(MessageException(currentAppLocalizations().simpleConnectionFailed()))));
    if (running) {
        // The pair is 24 × 1024 and 1.5 × 1048576. The totals on the next line are written as
        // multiples of 1048576 as well.
        c.notifier(trafficsProvider).addTraffic({24576, 1572864});
        c.notifier(totalTrafficProvider).setState({3.2 * 1048576, 148.0 * 1048576});
    }
    auto* view = new SimpleConnectionView(c, host.host());
    host.setContent(view);
    host.show();
    host.clock()->advance(1200ms);
    QCoreApplication::processEvents();
    return host.render();
}

// With rowPerShot, each state becomes a row titled with its name and holding one cell without a
// caption. Otherwise the five pictures share one row titled with the window size, and the names
// become the cell captions.
QImage renderConnectScreens(vessa::Brightness brightness, QSize size, const QString& title, bool rowPerShot) {
    std::vector<screens::SheetRow> rows;
    screens::SheetRow row{QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()), {}};
    for (int s = 0; s < 5; ++s) {
        QImage shot = connectShot(brightness, size, ConnectShot(s));
        if (rowPerShot)
            rows.push_back({kConnectShotNames[s], {{QString(), shot}}});
        else
            row.cells.push_back({kConnectShotNames[s], shot});
    }
    if (!rowPerShot) rows.push_back(std::move(row));
    return screens::renderSheet(title, brightness, rows);
}

const screens::RegisterScreen kConnectNarrow("connect-narrow", [](vessa::Brightness b) {
    return renderConnectScreens(b, QSize(390, 844), "Connect screen, narrow", false);
});
const screens::RegisterScreen kConnectWide("connect-wide", [](vessa::Brightness b) {
    return renderConnectScreens(b, QSize(1100, 720), "Connect screen, wide", true);
});

} // namespace
