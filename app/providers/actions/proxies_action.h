// Everything the client does with the core's proxy groups: refreshing them and mending selections
// that no longer fit, selecting a proxy (at once or debounced per group), testing delays in batches
// through a bounded pool, and re-selecting service lines that were renamed.
//
//   auto& proxies = container.notifier(proxiesActionProvider);
//   co_await proxies.updateGroups();
//   proxies.changeProxyDebounce("Lines", "Tokyo 2");
//   co_await proxies.delayTestPageGroup("Lines");
#pragma once

#include "app/common/async_utils.h"
#include "app/common/task_pool.h"
#include "app/models/core_records.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orbelle {

class ProxiesAction final : public ActionNotifier {
public:
    // At most this many delay tests are in flight; the rest wait in arrival order.
    static constexpr int kDelayTestConcurrency = 32;
    // Results and phase changes reach the state at most this long after the first of a burst.
    static constexpr std::chrono::milliseconds kDelayFlushPeriod{300};

    ProxiesAction();
    ~ProxiesAction() override;

    std::monostate build() override;

    // Fetches the groups (3 tries, 200 ms apart, while empty), stores them and repairs selections
    // that point nowhere; stops proxying when no line group is left. Never throws.
    QCoro::Task<void> updateGroups();
    void updateGroupsDebounce();
    // Records the pick at once, asks the core, and rolls back with a banner when it refuses.
    QCoro::Task<void> changeProxy(std::string groupName, std::string proxyName);
    // Quick clicks in one group: each is recorded at once, only the last reaches the core.
    void changeProxyDebounce(std::string groupName, std::string proxyName);

    QCoro::Task<void> delayTestPageGroup(std::string groupName);
    QCoro::Task<void> delayTest(std::vector<Proxy> proxies, std::optional<std::string> testUrl);
    QCoro::Task<void> delayTestGroups(std::vector<Group> groups);
    void setDelay(Delay delay);
    // Abandons every batch: tests not yet sent never are, results still arriving are dropped.
    void cancelDelayTests();

    QCoro::Task<void> restoreRenamedLines();
    void updateCurrentGroupName(const std::string& groupName);

    // The delay test started automatically for the current line group; the start-up waits for it.
    std::optional<SharedFuture<void>> loadedLinesTest;

    const TaskPool& delayTestPool() const { return delayTestPool_; }

private:
    struct DelayTestJob {
        std::set<std::string> keys;
        std::chrono::milliseconds timeout{0};
        std::set<std::string> acquired;
        bool cancelled = false;
    };
    struct DelayTestTarget {
        std::string proxyName;
        std::string testUrl;
        std::string key;
    };
    struct DelayTestRequest {
        std::vector<Proxy> proxies;
        std::optional<std::string> testUrl;
    };

    std::string currentSelectedName(const std::string& groupName);
    QCoro::Task<GroupList> fetchGroupsOnce();
    void testLoadedSimpleLines(std::optional<std::int64_t> profileId);
    std::vector<DelayTestTarget> resolveDelayTestTargets(const std::vector<DelayTestRequest>& requests);
    QCoro::Task<void> runDelayTests(std::vector<DelayTestRequest> requests);
    QCoro::Task<void> runDelayTest(std::shared_ptr<DelayTestJob> job, DelayTestTarget target);
    QCoro::Task<void> runDelayTestHeld(std::shared_ptr<DelayTestJob> job, DelayTestTarget target);
    void scheduleDelayFlush();
    void flushDelayResults();
    QCoro::Task<bool> restoreRenamedLine(const Group& group, std::optional<std::int64_t> profileId);
    // After a refresh left a group without a usable selection, or no line group at all.
    QCoro::Task<void> stopProxying();

    TaskPool delayTestPool_{kDelayTestConcurrency};
    std::vector<std::shared_ptr<DelayTestJob>> delayTestJobs_;
    std::vector<Delay> pendingDelays_;
    std::vector<std::string> startedDelayKeys_;
    std::vector<std::string> finishedDelayKeys_;
    std::optional<std::uint64_t> delayFlushTimer_;
    std::map<std::string, std::string> previousSelections_;
    std::map<std::string, std::shared_ptr<const int>> selectionTokens_;
    std::optional<std::string> lastLoadedLinesKey_;

    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<GroupList> fetchGroupsOnceHeld();
    QCoro::Task<void> updateGroupsHeld();
    QCoro::Task<void> delayTestPageGroupHeld(std::string groupName);
    QCoro::Task<void> delayTestHeld(std::vector<Proxy> proxies, std::optional<std::string> testUrl);
    QCoro::Task<void> delayTestGroupsHeld(std::vector<Group> groups);
    QCoro::Task<void> changeProxyHeld(std::string groupName, std::string proxyName);
    QCoro::Task<void> restoreRenamedLinesHeld();
};

extern const NotifierProvider<ProxiesAction> proxiesActionProvider;

} // namespace orbelle
