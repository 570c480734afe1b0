// The Store tab as a user meets it: one tier and several, with metrics or benefit texts, a
// restricted period and a traffic reset, on a narrow and a wide window.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/l10n/app_localizations.h"
#include "app/pages/tab_pages.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_store.h"
#include "testing/screen_harness.h"

#include <QCoreApplication>

using namespace orbelle;
using namespace std::chrono_literals;

namespace {

// The last value shows the same plans as severalTiers, but with one of them asked for beforehand.
enum class StoreShot { oneTier, severalTiers, requested };

// Fills in what the sample plans have in common; limits, restrictions and benefit texts are left
// for the caller to add.
PlatformPlan galleryPlan(std::int64_t id, std::string name,
                         std::map<PlatformPlanPeriod, std::int64_t> prices) {
    PlatformPlan plan;
    plan.id = id;
    plan.name = std::move(name);
    plan.prices = std::move(prices);
    plan.purchasable = true;
    return plan;
}

std::vector<PlatformPlan> galleryPlans(StoreShot shot) {
    using P = PlatformPlanPeriod;
    // The longer periods cost less per month: a quarter is 8100 against 3 × 3000 = 9000. The
    // traffic reset sits in the same price map although it is not a length of time.
    PlatformPlan standard = galleryPlan(1, "Standard",
                                        {{P::month, 3000},
                                         {P::quarter, 8100},
                                         {P::halfYear, 15900},
                                         {P::year, 29900},
                                         {P::resetTraffic, 1000}});
    standard.transferEnable = 200;
    standard.deviceLimit = 5;
    standard.resetTrafficMethod = 1;
    // With one tier the list ends here, so the restricted period and the benefit texts appear only
    // in the other two shots.
    if (shot == StoreShot::oneTier) return {standard};
    PlatformPlan pro = galleryPlan(2, "Pro", {{P::month, 5990}, {P::quarter, 16900}, {P::twoYear, 99900}});
    pro.transferEnable = 1000;
    // Standard has a device limit of 5 and no speed limit set; here the device limit is 0 and a
    // speed limit is given, so the two tiers show different metrics.
    pro.deviceLimit = 0;
    pro.speedLimit = 500;
    pro.resetTrafficMethod = 0;
    // The month keeps its price and gains a restriction text, so the period is both priced and
    // restricted.
    pro.purchaseRestrictions[P::month] = "Upgrade only";
    PlatformPlan family = galleryPlan(3, "Family", {{P::month, 8800}, {P::year, 88000}});
    // This tier gets texts and no metrics, which shows the other way a plan can be described.
    family.benefits = {"Up to eight people share one plan", "Every location, no speed limit",
                       "Priority support by e-mail and chat"};
    return {standard, pro, family};
}

QImage storeShot(vessa::Brightness brightness, QSize size, StoreShot shot) {
    AppLocalizations::load("en");
    // A client without origins: the tab's refresh fails at once, offline, and keeps the list shown.
    PlatformApiOptions offline;
    offline.config = std::make_shared<PlatformConfig>();
    ::test::ScreenHost host(
        {.brightness = brightness,
         .size = size,
         .overrides = std::vector<Override>{
             platformConfiguredProvider.overrideWithValue(true),
             platformApiProvider.overrideWithValue(std::make_shared<PlatformApi>(std::move(offline)))}});
    ProviderContainer& c = *host.container();
    // The plans are in the provider before the view is created, so the view finds them on its
    // first build and needs no loaded answer.
    c.notifier(platformPlansProvider).setValue(galleryPlans(shot));
    // As the Locations screen asks for a plan: its tier opens, with a restricted month.
    if (shot == StoreShot::requested) c.notifier(storePlanRequestProvider).setState(2);
    QWidget* page = createSimpleStoreView(c, host.host());
    host.setContent(page);
    host.show();
    // Moves the host's clock on by 5 × 200 ms, one second in all. Events are handled after each
    // step, so work set off by one step is done before the next.
    for (int i = 0; i < 5; ++i) {
        host.clock()->advance(200ms);
        QCoreApplication::processEvents();
    }
    return host.render();
}

// renderShotSheet calls storeShot once per pair and puts the pictures in a single row titled with
// the window size, such as 390 × 844.
QImage renderStoreSheet(vessa::Brightness b, const QString& title, QSize size) {
    return screens::renderShotSheet(
        b, title, size,
        std::vector<std::pair<QString, StoreShot>>{{"one tier", StoreShot::oneTier},
                                                   {"several tiers", StoreShot::severalTiers},
                                                   {"a plan asked for", StoreShot::requested}},
        storeShot);
}

// Both window sizes are registered as separate entries, each giving its own sheet. Static objects
// in one file are constructed from top to bottom, so the compact one is registered first.
const screens::RegisterScreen kStoreCompact("store-compact", [](vessa::Brightness b) {
    return renderStoreSheet(b, "Store tab, compact", QSize(390, 844));
});
const screens::RegisterScreen kStoreWide("store-wide", [](vessa::Brightness b) {
    return renderStoreSheet(b, "Store tab, wide", QSize(1100, 820));
});

} // namespace
