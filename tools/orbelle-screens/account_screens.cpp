// The account on the main screens: the membership card in each form for a guest, a paid plan, a
// free daily plan with its reset countdown and an expired plan; the QR approval page in each phase;
// and the devices page narrow and wide.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/l10n/app_localizations.h"
#include "app/pages/platform_devices_page.h"
#include "app/pages/platform_membership_card.h"
#include "app/pages/platform_qr_approve_page.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_devices.h"
#include "testing/screen_harness.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QCoreApplication>
#include <QVBoxLayout>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

enum class GalleryPlan { guest, paid, freeDaily, expired };

// Exists only for access: a pointer to member formed through this derived type reaches the
// inherited token_ on an account that is not itself a GalleryPlanAccount. No object of this type
// is created here.
struct GalleryPlanAccount : PlatformAccount {
    static void signIn(PlatformAccount& account, GalleryPlan plan) {
        // A guest is the untouched account: no token and no state.
        if (plan == GalleryPlan::guest) return;
        account.*(&GalleryPlanAccount::token_) = std::string("gallery");
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count();
        PlatformSubscription s;
        s.email = "reader@example.com";
        s.planId = 3;
        s.planName = plan == GalleryPlan::freeDaily ? "Free daily" : "Pro";
        s.isFree = plan == GalleryPlan::freeDaily;
        s.resetMethod5 = plan == GalleryPlan::freeDaily;
        // Sizes are in bytes, and the LL suffix keeps 200 << 30 from overflowing an int. Free
        // daily has used 300 + 500 = 800 MiB of 1 GiB; the other plans have used 30 + 120 = 150
        // GiB of 200 GiB.
        s.transferEnable = plan == GalleryPlan::freeDaily ? 1LL << 30 : 200LL << 30;
        s.u = plan == GalleryPlan::freeDaily ? 300LL << 20 : 30LL << 30;
        s.d = plan == GalleryPlan::freeDaily ? 500LL << 20 : 120LL << 30;
        // Seconds since the epoch: the expired plan ended one day ago, the others get 40 days from
        // now.
        s.expiredAt = plan == GalleryPlan::expired ? now - 86400 : now + 40 * 86400;
        if (plan == GalleryPlan::freeDaily) {
            // Free daily drops the expiry just set and has a reset time in its place, 18000 + 240
            // + 3 = 18243 seconds ahead, which gives a countdown of 5:04:03.
            s.expiredAt.reset();
            s.nextResetAt = now + 5 * 3600 + 4 * 60 + 3;
        }
        s.subscribeUrl = "https://sub.example/s/gallery";
        PlatformAccountState state;
        state.subscription = s;
        state.profileId = 1;
        state.syncedAt = appClock().now() - 5min;
        account.setState(state);
    }
};

// Alternates event processing with steps of the host's clock, so that work queued by one step is
// handled before the next. It covers 3 × 400 ms = 1.2 s of clock time without waiting for it, and
// the last pass handles what the final step queued.
void galleryTurns(::test::ScreenHost& host) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        host.clock()->advance(400ms);
    }
    QCoreApplication::processEvents();
}

// Draws the three card forms in one column for one plan. The order counts: the language is loaded
// before any widget takes its texts, and the account is signed in before the cards are built on
// the container.
QImage cardShot(vessa::Brightness brightness, GalleryPlan plan) {
    AppLocalizations::load("en");
    ::test::ScreenHost host(
        {.brightness = brightness, .size = QSize(420, 760), .overrides = std::vector<Override>{}});
    ProviderContainer& c = *host.container();
    GalleryPlanAccount::signIn(c.notifier(platformAccountProvider), plan);
    auto* column = new QWidget(host.host());
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(new PlatformMembershipCard(c, {.showStoreEntry = true}));
    layout->addWidget(new PlatformMembershipCard(c, {.detailed = true, .prominent = true}));
    layout->addWidget(new PlatformAccountCard(c));
    // The stretch takes the spare height, so the cards stay together at the top.
    layout->addStretch(1);
    host.setContent(column);
    host.show();
    galleryTurns(host);
    return host.render();
}

// The object is there for its constructor, which receives the sheet's name and the function that
// draws it for one brightness.
const screens::RegisterScreen kMembership("membership-card", [](vessa::Brightness b) {
    std::vector<screens::SheetRow> rows{
        {"compact (store entry asked for), detailed prominent, account card",
         {{"guest", cardShot(b, GalleryPlan::guest)},
          {"paid", cardShot(b, GalleryPlan::paid)},
          {"free daily, reset countdown", cardShot(b, GalleryPlan::freeDaily)},
          {"expired", cardShot(b, GalleryPlan::expired)}}}};
    return screens::renderSheet("Membership card", b, rows);
});

PlatformDevice galleryDevice(std::int64_t id, const char* platform, const char* model, const char* os,
                             bool current, bool online) {
    PlatformDevice d;
    d.id = id;
    // Wrapping in std::string compares the text and not the pointers. "android" and "ios" give
    // "mobile"; any other platform, such as "linux", gives "desktop".
    d.type = std::string(platform) == "android" || std::string(platform) == "ios" ? "mobile" : "desktop";
    d.platform = platform;
    d.model = model;
    d.osVersion = os;
    d.appVersion = "2.1.0";
    d.isCurrent = current;
    d.status = online ? "online" : "offline";
    // One hour ago for every device, whether it is online or not.
    d.lastActiveAt =
        std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count() - 3600;
    return d;
}

// A full quota: used equals limit, and the list holds the same number of devices. Id 11 is the
// current device, the one confirmShot selects for selfTicked, so the two must stay in step.
PlatformDeviceSummary gallerySummary() {
    PlatformDeviceSummary s;
    s.limit = 3;
    s.used = 3;
    s.devices = {galleryDevice(11, "linux", "ThinkPad X1", "Debian 12", true, true),
                 galleryDevice(12, "macos", "MacBook Air", "macOS 14", false, false),
                 galleryDevice(13, "android", "Pixel 8", "Android 15", false, true)};
    return s;
}

// One state of the approval page. The sheet below fills it by position, so reordering the fields
// would change what its rows mean without a compile error where the types agree: {P::ready, false,
// true} is not web, own device ticked.
struct ConfirmShot {
    PlatformConfirmPhase phase;
    // Leaves the device summary out of the scan, so the page gets no quota or device list.
    bool web = false;
    bool selfTicked = false;
    std::optional<std::string> error = std::nullopt;
    std::optional<std::string> done = std::nullopt;
};

// Shows the approval page in a signed-in account, then puts it into the wanted phase directly
// through showState, with no real scan behind it.
QImage confirmShot(vessa::Brightness brightness, QSize size, const ConfirmShot& shot) {
    AppLocalizations::load("en");
    ::test::ScreenHost host({.brightness = brightness, .size = size, .overrides = std::vector<Override>{}});
    ProviderContainer& c = *host.container();
    GalleryPlanAccount::signIn(c.notifier(platformAccountProvider), GalleryPlan::paid);
    auto* navigator = new vessa::Navigator(host.host());
    navigator->add(std::make_unique<vessa::HomeRoute>([](QWidget* parent) {
        return new PlatformQrConfirmPage(PlatformQrPayload{"qr", "secret"}, parent);
    }));
    host.setContent(navigator);
    host.show();
    galleryTurns(host);
    // The route's builder creates the page, so no pointer to it is at hand and it is looked up
    // after the first turns. If it is not found, the shot is rendered without the phase applied.
    if (auto* page = host.host()->findChild<PlatformQrConfirmPage*>()) {
        PlatformQrScan scan;
        scan.platform = "linux";
        scan.model = "Desk PC";
        scan.osVersion = "Debian 12";
        scan.appVersion = "2.1.0";
        if (!shot.web) scan.deviceSummary = gallerySummary();
        std::vector<std::int64_t> selected;
        if (shot.selfTicked) selected = {11};
        // While loading there is no scan result yet, so the page gets neither scan nor selection.
        if (shot.phase == PlatformConfirmPhase::loading)
            page->showState(shot.phase, std::nullopt, {}, false, std::nullopt, std::nullopt);
        else
            page->showState(shot.phase, scan, selected, false, shot.error, shot.done);
    }
    // A second round lets the new phase settle before the picture is taken.
    galleryTurns(host);
    return host.render();
}

const screens::RegisterScreen kQrApproval("qr-approval", [](vessa::Brightness b) {
    using P = PlatformConfirmPhase;
    // The comma runs load first, so the reference is taken from the English texts.
    const AppLocalizations& l10n = (AppLocalizations::load("en"), currentAppLocalizations());
    const std::vector<std::pair<QString, ConfirmShot>> first{
        {"loading", {P::loading}},
        {"ready, a slot free (web sign-in)", {P::ready, true}},
        {"ready, quota full, own device ticked", {P::ready, false, true}}};
    // The localized messages are copied into the shots here, before confirmShot loads the language
    // again.
    const std::vector<std::pair<QString, ConfirmShot>> second{
        {"approved, waiting", {P::approved}},
        {"done", {P::done, false, false, std::nullopt, l10n.platformConfirmDone()}},
        {"cancelled", {P::cancelled, false, false, std::nullopt, l10n.platformQrCancelled()}},
        {"failed", {P::failed, false, false, l10n.platformQrExpiredHint(), std::nullopt}}};
    const QSize size(390, 844);
    std::vector<screens::SheetRow> rows;
    // Pointers avoid copying the two lists; each list becomes one row, of three and four cells,
    // under the same size caption.
    for (const auto* shots : {&first, &second}) {
        screens::SheetRow row{QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()), {}};
        for (const auto& [caption, shot] : *shots)
            row.cells.push_back({caption, confirmShot(b, size, shot)});
        rows.push_back(std::move(row));
    }
    return screens::renderSheet("Approve computer sign-in", b, rows);
});

QImage devicesShot(vessa::Brightness brightness, QSize size, bool signedIn) {
    AppLocalizations::load("en");
    ::test::ScreenHost host({.brightness = brightness, .size = size, .overrides = std::vector<Override>{}});
    ProviderContainer& c = *host.container();
    // Without this the account stays a guest, which is the signed-out picture.
    if (signedIn) GalleryPlanAccount::signIn(c.notifier(platformAccountProvider), GalleryPlan::paid);
    auto* navigator = new vessa::Navigator(host.host());
    navigator->add(
        std::make_unique<vessa::HomeRoute>([](QWidget* parent) { return new PlatformDevicesPage(parent); }));
    host.setContent(navigator);
    host.show();
    galleryTurns(host);
    // No service here: the list is what the last load would have shown.
    if (signedIn) c.notifier(platformDevicesProvider).setState({.summary = gallerySummary()});
    // The summary was set after the page was already showing, so it needs turns of its own to
    // reach the picture.
    galleryTurns(host);
    return host.render();
}

// Both widths use the same signed-in data, so the rows differ by layout alone; the signed-out
// state is drawn only narrow.
const screens::RegisterScreen kDevices("devices", [](vessa::Brightness b) {
    std::vector<screens::SheetRow> rows{
        {"narrow 420 × 900",
         {{"signed in", devicesShot(b, QSize(420, 900), true)},
          {"signed out", devicesShot(b, QSize(420, 900), false)}}},
        {"wide 1000 × 720", {{"signed in", devicesShot(b, QSize(1000, 720), true)}}}};
    return screens::renderSheet("Devices", b, rows);
});

} // namespace
