// Keeping downloadable resources fresh and the update marks honest:
// - ResourcesAction re-downloads icon sets, scripts and rule providers older than the geo update
//   interval of the core settings (one pass at a time, one item after another);
// - GeoResourceAction mirrors the core's own geo-database updates into update marks;
// - UpdatingAction sweeps core-scope marks whose finishing event never came (every 30 s while any
//   mark exists, dropping those seen for 180 s).
//
//   co_await container.notifier(resourcesActionProvider).autoUpdate();
#pragma once

#include "app/common/clock.h"
#include "app/enum/enum.h"
#include "app/models/content_records.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace orbelle {

class ResourcesAction final : public ActionNotifier {
public:
    // One pass over the icon sets, scripts and (while the core is connected) rule providers; does
    // nothing with geo auto-update off or while a pass runs. A failed item is logged and skipped.
    QCoro::Task<void> autoUpdate();
    QCoro::Task<void> updateRuleProvider(ClashProvider provider);
    QCoro::Task<void> updateIconSet(IconSet set);
    QCoro::Task<void> updateScript(Script script);

    bool autoUpdating() const { return autoUpdating_; }

private:
    QCoro::Task<void> runPass(std::chrono::hours interval);
    QCoro::Task<void> track(std::string key, std::function<QCoro::Task<void>()> task);
    // `apply` with the item's own action, under the item's mark.
    template <class Action, class Item>
    QCoro::Task<void> trackItem(const NotifierProvider<Action>& actionProvider, Item item,
                                QCoro::Task<void> (*apply)(std::shared_ptr<Action>, Item));
    static QCoro::Task<void> tryUpdate(std::string label, std::function<QCoro::Task<void>()> task);

    bool autoUpdating_ = false;

    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<void> autoUpdateHeld();
    QCoro::Task<void> updateRuleProviderHeld(ClashProvider provider);
    QCoro::Task<void> updateIconSetHeld(IconSet set);
    QCoro::Task<void> updateScriptHeld(Script script);
};

class GeoResourceAction final : public ActionNotifier {
public:
    std::monostate build() override;
    // For each geoUpdate event of the core: the type is read lower-cased ("GEOSITE" names GEOSITE;
    // an unknown type throws); one mark per database while the core updates it.
    void handleCoreUpdate(const std::string& type, bool updating, bool skipped,
                          const std::optional<std::string>& error);

private:
    std::map<GeoResource, std::int64_t> geoTokens_;
};

class UpdatingAction final : public ActionNotifier {
public:
    static constexpr std::chrono::seconds kSweepPeriod{30};
    static constexpr std::chrono::seconds kStaleAge{180};

    std::monostate build() override;
    bool sweeping() const { return sweepTimer_.has_value(); }

private:
    void keysChanged(const std::set<std::string>& keys);
    void armSweep();
    void cancelSweep();
    void sweep();

    std::optional<Clock::TimerId> sweepTimer_;
    std::map<std::string, std::chrono::seconds> staleAges_;
};

#define ORBELLE_RESOURCES_ACTION_NOTIFIERS(X)                                                                \
    X(ResourcesAction, resourcesActionProvider, keepAlive)                                                   \
    X(GeoResourceAction, geoResourceActionProvider, keepAlive)                                               \
    X(UpdatingAction, updatingActionProvider, keepAlive)
ORBELLE_RESOURCES_ACTION_NOTIFIERS(ORBELLE_DECLARE_NOTIFIER_PROVIDER)

} // namespace orbelle
