/*
 * Fetches the proxy groups from the core, keeps a usable member selected in them, switches
 * selections and measures delays. updateGroups publishes the fetched groups, repairs selections
 * through changeProxy and then may start a delay test of the loaded lines. The delay tests all end
 * in runDelayTests, which sends targets to one pool and collects results in buffers that a single
 * timer flushes. changeProxyDebounce records a pick at once and leaves the core call to a later
 * changeProxy; selectionTokens_ tells which pick is newest and previousSelections_ what to return
 * to. Work resuming after an await checks that it still applies.
 */
#include "app/providers/actions/proxies_action.h"

#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/scope_exit.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/core/core_protocol.h"
#include "app/l10n/app_localizations.h"
#include "app/models/group_building.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/simple_groups.h"
#include "app/services/dialogs.h"

namespace orbelle {

namespace {

// For these two types the callers neither restore nor replace the selection.
bool chosenByTheCore(const Group& group) {
    return group.type == GroupType::URLTest || group.type == GroupType::Fallback;
}

// The pointer refers into group.all and is valid only as long as the group is. Null means that no
// member has the name or that those having it are not usable.
const Proxy* usableMemberNamed(const Group& group, const std::string& name, const GroupList& groups) {
    for (const Proxy& member : group.all)
        if (member.name == name && platformProxyUsable(member, groups)) return &member;
    return nullptr;
}

// Adds no separator of its own, so callers end the text with a colon and a space.
void logCoreFailure(const std::string& text, const std::exception_ptr& error) {
    commonPrint().log(text + errorText(error), coreFailureLogLevel(error));
}

// The core codes after which no further test of a batch can reach it.
bool cancelsDelayBatch(const std::exception_ptr& error) {
    // runDelayTestHeld cancels the whole job on these codes; after another failure the remaining
    // tests of the batch go on.
    return errorIs<CoreMethodException>(error, [](const CoreMethodException& e) {
        return e.code() == core_error::transportDisconnected || e.code() == core_error::transportError ||
               e.code() == core_error::coreUnavailable;
    });
}

// Counts a pooled test off once it has settled, whatever its outcome.
QCoro::Task<void> proxiesCountedTest(QCoro::Task<void> test, std::function<void()> done) {
    // Settling keeps an exception from skipping done(); a test not counted off would leave
    // runDelayTests waiting forever.
    co_await settled(std::move(test)); // a test logs its own failures
    done();
}

} // namespace

ProxiesAction::ProxiesAction() = default;
ProxiesAction::~ProxiesAction() {
    cancelAppTimer(delayFlushTimer_);
}

std::monostate ProxiesAction::build() {
    ref().onDispose([this] { cancelAppTimer(delayFlushTimer_); });
    // On any status but connected, queued and buffered tests are dropped. A call already under way
    // still ends, but its result is ignored.
    ref().listen(coreStatusProvider, [this](const CoreStatus*, const CoreStatus& status) {
        if (status != CoreStatus::connected) cancelDelayTests();
    });
    return {};
}

// Returns an empty name both without a current profile and without a record for the group;
// restoreRenamedLine takes it as nothing to restore.
std::string ProxiesAction::currentSelectedName(const std::string& groupName) {
    const std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile) return {};
    auto it = profile->selectedMap.find(groupName);
    return it == profile->selectedMap.end() ? std::string() : it->second;
}

// ---- refreshing the groups ----

QCoro::Task<GroupList> ProxiesAction::fetchGroupsOnce() {
    return held(&ProxiesAction::fetchGroupsOnceHeld);
}

QCoro::Task<GroupList> ProxiesAction::fetchGroupsOnceHeld() {
    if (!mounted()) co_return GroupList();
    auto fetch = [this]() -> QCoro::Task<GroupList> {
        const ProxiesSortType sortType = ref().read(effectiveProxiesSortProvider);
        // A copy, because it is moved into the core call while the provider keeps its own map.
        DelayMap delays = *ref().read(delayDataSourceProvider);
        const std::string testUrl = ref().read(patchClashConfigProvider).testUrl;
        const std::optional<Profile> profile = ref().read(currentProfileProvider);
        SelectedMap selected = profile ? profile->selectedMap : SelectedMap{};
        CoreController* controller = ref().read(coreHandlerProvider);
        co_return co_await controller->getProxiesGroups(sortType, std::move(delays), std::move(selected),
                                                        testUrl);
    };
    Settled<GroupList> fetched = co_await settled(fetch());
    if (!fetched.error) co_return fetched.take();
    logCoreFailure("updateGroups error: ", fetched.error);
    // A failure looks like an empty answer to the caller, which is what the predicate given to
    // retry in updateGroupsHeld tests for.
    co_return GroupList();
}

QCoro::Task<void> ProxiesAction::updateGroups() {
    return held(&ProxiesAction::updateGroupsHeld);
}

QCoro::Task<void> ProxiesAction::updateGroupsHeld() {
    if (!mounted()) co_return;
    auto update = [this]() -> QCoro::Task<void> {
        // Fixed at the start of the run and compared after the awaits: once another profile is
        // current, going on would write selections meant for this one into that one.
        const std::optional<std::int64_t> profileId = ref().read(currentProfileIdProvider);
        const auto stale = [this, profileId] {
            return !mounted() || ref().read(currentProfileIdProvider) != profileId;
        };
        std::function<bool(const GroupList&)> empty = [](const GroupList& groups) { return groups.empty(); };
        std::function<QCoro::Task<GroupList>()> once = [this] { return fetchGroupsOnce(); };
        const GroupList groups = co_await retry<GroupList>(std::move(empty), std::move(once));
        if (stale()) co_return;
        // Published before the loop, because restoreRenamedLine reads the groups from the
        // provider, not from this local list.
        ref().notifier(groupsProvider).setState(groups);

        // Iterates the local list, so the group references stay valid across the awaits even if
        // the provider receives a new one.
        for (const Group& group : groups) {
            if (stale()) co_return;
            if (chosenByTheCore(group)) continue;
            const bool restored =
                co_await restoreRenamedLine(group, profileId); // not in the condition: GCC 12
            if (restored) {
                if (stale()) co_return;
                continue;
            }
            const std::string current = group.getCurrentSelectedName(currentSelectedName(group.name));
            if (usableMemberNamed(group, current, groups)) continue;
            // The first usable member in group order is taken: with A unusable and B and C usable,
            // B. A group without a usable member is left as it is.
            const Proxy* first = nullptr;
            for (const Proxy& member : group.all)
                if (platformProxyUsable(member, groups)) {
                    first = &member;
                    break;
                }
            if (!first) continue;
            // changeProxy reports no result. It skips built-in names and, when the core refuses,
            // writes the old name back, so the recorded selection is read again below to see
            // whether the change took.
            co_await changeProxy(group.name, first->name);
            if (stale()) co_return;
            if (!ref().read(isStartProvider)) continue;
            // The change did not take: the group has no usable selection.
            if (!usableMemberNamed(group, currentSelectedName(group.name), groups)) co_await stopProxying();
            if (stale()) co_return;
        }
        if (ref().read(isStartProvider) && ref().read(simpleGroupsProvider).empty()) co_await stopProxying();
        if (!mounted()) co_return;
        testLoadedSimpleLines(profileId);
    };
    const Settled<void> updated = co_await settled(update());
    if (updated.error) logCoreFailure("updateGroups failed: ", updated.error);
}

void ProxiesAction::updateGroupsDebounce() {
    // The pending call holds only a weak pointer, so it does not keep the notifier alive and does
    // nothing once the notifier is gone.
    std::weak_ptr<ProxiesAction> weak = weakFrom(this);
    debouncer().call(TaskKey(FunctionTag::updateGroups), [weak]() -> QCoro::Task<void> {
        if (auto self = weak.lock(); self && self->mounted()) co_await self->updateGroups();
    });
}

void ProxiesAction::testLoadedSimpleLines(std::optional<std::int64_t> profileId) {
    const std::optional<Group> group = ref().read(simpleCurrentGroupProvider);
    if (!group || ref().read(coreStatusProvider) != CoreStatus::connected) return;
    // Joins the profile id, the group name and the member names. The zero character keeps
    // neighbours apart, so "ab", "c" and "a", "bc" give different keys. Loading the same lines
    // again starts no new test; a changed name or order does.
    std::string key = profileId ? std::to_string(*profileId) : std::string();
    key += '\0';
    key += group->name;
    for (const Proxy& member : group->all) {
        key += '\0';
        key += member.name;
    }
    if (key == lastLoadedLinesKey_) return;
    // Stored only past the connected check above, so lines loaded while disconnected can still be
    // tested by a later run.
    lastLoadedLinesKey_ = std::move(key);
    // Not awaited: updateGroups finishes while the test is still running.
    loadedLinesTest = share(delayTestPageGroup(group->name));
}

// ---- delay tests ----

QCoro::Task<void> ProxiesAction::delayTestPageGroup(std::string groupName) {
    return held(&ProxiesAction::delayTestPageGroupHeld, std::move(groupName));
}

QCoro::Task<void> ProxiesAction::delayTestPageGroupHeld(std::string groupName) {
    if (!mounted()) co_return;
    // `group` points into this copy, which must therefore stay alive until the function ends.
    const GroupList groups = ref().read(groupsProvider);
    const Group* group = getGroup(groups, groupName);
    if (!group) co_return;
    // The guard below works through this pointer instead of ref(), so it can clear the mark even
    // when this action has been unmounted.
    auto testing = ref().container().notifierPtr(delayTestingGroupsProvider);
    // Leaves before the guard exists, so a refused start does not clear the mark set by someone
    // else.
    if (!testing->start(groupName)) co_return;
    std::vector<Proxy> members = group->all; // an empty search passes every member
    ScopeExit stopTesting([&] {
        if (testing->mounted()) testing->stop(groupName);
    });
    co_await delayTest(std::move(members), group->testUrl);
}

QCoro::Task<void> ProxiesAction::delayTest(std::vector<Proxy> proxies, std::optional<std::string> testUrl) {
    return held(&ProxiesAction::delayTestHeld, std::move(proxies), std::move(testUrl));
}

QCoro::Task<void> ProxiesAction::delayTestHeld(std::vector<Proxy> proxies,
                                               std::optional<std::string> testUrl) {
    if (!mounted()) co_return;
    std::vector<DelayTestRequest> requests;
    requests.push_back({std::move(proxies), std::move(testUrl)});
    co_await runDelayTests(std::move(requests));
    // Bumped once per batch, after all its tests have settled, not once per result.
    if (mounted()) ref().notifier(sortNumProvider).add();
}

QCoro::Task<void> ProxiesAction::delayTestGroups(std::vector<Group> groups) {
    return held(&ProxiesAction::delayTestGroupsHeld, std::move(groups));
}

QCoro::Task<void> ProxiesAction::delayTestGroupsHeld(std::vector<Group> groups) {
    if (!mounted()) co_return;
    // All groups form one batch, so a line that occurs in several of them is tested once per URL.
    std::vector<DelayTestRequest> requests;
    requests.reserve(groups.size());
    for (Group& group : groups)
        requests.push_back({std::move(group.all), std::move(group.testUrl)});
    co_await runDelayTests(std::move(requests));
    if (mounted()) ref().notifier(sortNumProvider).add();
}

// Follows each name to the proxy it really stands for and drops duplicates over all requests. If P
// and Q both resolve to L1 with the same URL there is one target; with two different URLs there
// are two.
std::vector<ProxiesAction::DelayTestTarget>
ProxiesAction::resolveDelayTestTargets(const std::vector<DelayTestRequest>& requests) {
    const GroupList groups = ref().read(groupsProvider);
    const std::optional<Profile> profile = ref().read(currentProfileProvider);
    const SelectedMap selected = profile ? profile->selectedMap : SelectedMap{};
    std::vector<DelayTestTarget> targets;
    std::set<std::string> seen;
    for (const DelayTestRequest& request : requests) {
        const std::string defaultUrl = ref().read(realTestUrlProvider(request.testUrl));
        for (const Proxy& proxy : request.proxies) {
            const SelectedProxyState resolved = getRealSelectedProxyState(
                SelectedProxyState{proxy.name, false, std::nullopt}, groups, selected);
            // A name that resolves to nothing has no proxy to test.
            if (resolved.proxyName.empty()) continue;
            // The URL found while resolving takes precedence; the one of the request only fills in
            // when that is blank.
            std::string url = takeFirstValid(resolved.testUrl, {defaultUrl});
            std::string key = delayTestKey(url, resolved.proxyName);
            if (!seen.insert(key).second) continue;
            targets.push_back({resolved.proxyName, std::move(url), std::move(key)});
        }
    }
    return targets;
}

QCoro::Task<void> ProxiesAction::runDelayTests(std::vector<DelayTestRequest> requests) {
    std::vector<DelayTestTarget> targets = resolveDelayTestTargets(requests);
    if (targets.empty()) co_return;
    // Shared by this coroutine, its tests and delayTestJobs_, so that cancelDelayTests can reach a
    // batch that is under way.
    auto job = std::make_shared<DelayTestJob>();
    job->timeout = std::chrono::milliseconds(ref().read(appSettingProvider).delayTestTimeout);
    // Every target is announced as acquired, but only as many as the pool has idle slots also as
    // started. With 5 targets and 3 idle slots that is 5 acquired and 3 started; the other 2 are
    // reported by runDelayTestHeld when their turn comes.
    DelayTestMoves queued;
    for (const DelayTestTarget& target : targets) {
        job->keys.insert(target.key);
        queued.acquired.push_back(target.key);
    }
    // Clamped before the cast, since a negative count would turn into a huge unsigned number.
    const std::size_t idle = static_cast<std::size_t>(std::max(0, delayTestPool_.idleSlots()));
    for (std::size_t i = 0; i < targets.size() && i < idle; ++i) {
        job->acquired.insert(targets[i].key);
        queued.started.push_back(targets[i].key);
    }
    // Registered before the first test is launched, so a lost connection can cancel the batch from
    // the very start.
    delayTestJobs_.push_back(job);
    ref().notifier(pendingDelayTestsProvider).apply(queued);

    // Every test of the batch goes to the pool now; the batch ends when the last one has.
    auto remaining = std::make_shared<std::size_t>(targets.size());
    Completer<void> allDone;
    for (DelayTestTarget& target : targets) {
        std::function<QCoro::Task<void>()> test = [this, job, target = std::move(target)] {
            return runDelayTest(job, target);
        };
        std::function<void()> finished = [remaining, allDone]() mutable {
            // The counter starts at the full number of targets, so a test that settles while
            // others are still being launched cannot end the batch early.
            if (--*remaining == 0) allDone.complete();
        };
        detachFor(weakFrom(this),
                  proxiesCountedTest(delayTestPool_.run<void>(std::move(test)), std::move(finished)));
    }
    co_await allDone.future();

    std::erase(delayTestJobs_, job);
    if (!mounted()) co_return;
    // Flushed without waiting for the timer, so the delays are stored before the callers bump the
    // sort number.
    flushDelayResults();
    // What remains are keys of tests that returned early because the job was cancelled. Those
    // already announced as started are reported as finished, those that only waited as released.
    // After cancelDelayTests the set is empty and nothing is sent.
    const std::set<std::string> left = std::exchange(job->keys, {});
    DelayTestMoves ended;
    for (const std::string& key : left)
        (job->acquired.count(key) ? ended.finished : ended.released).push_back(key);
    if (!ended.finished.empty() || !ended.released.empty())
        ref().notifier(pendingDelayTestsProvider).apply(ended);
}

QCoro::Task<void> ProxiesAction::runDelayTest(std::shared_ptr<DelayTestJob> job, DelayTestTarget target) {
    return held(&ProxiesAction::runDelayTestHeld, std::move(job), std::move(target));
}

QCoro::Task<void> ProxiesAction::runDelayTestHeld(std::shared_ptr<DelayTestJob> job, DelayTestTarget target) {
    // Tests still waiting in the pool when the batch is cancelled end here without a core call and
    // leave their key to runDelayTests.
    if (job->cancelled || !mounted()) co_return;
    // Keys in `acquired` were announced as started when the batch was queued and must not be
    // reported a second time.
    if (!job->acquired.count(target.key)) {
        // It waited for a slot and starts now.
        startedDelayKeys_.push_back(target.key);
        scheduleDelayFlush();
    }
    // Capturing by reference works because job and target are parameters of this coroutine and
    // live in its frame until the test has settled.
    auto test = [this, &job, &target]() -> QCoro::Task<void> {
        CoreHandlerInterface& core = ref().read(coreHandlerProvider)->handler();
        // Aggregates are built outside awaited expressions: GCC 12 destroys such temporaries twice.
        TestDelayParams params{target.proxyName, target.testUrl,
                               static_cast<std::int64_t>(job->timeout.count())};
        Delay delay = co_await core.testDelay(std::move(params));
        // Checked again, since the connection may have been lost while the core was measuring.
        if (!job->cancelled && mounted()) setDelay(std::move(delay));
    };
    const Settled<void> tested = co_await settled(test());
    if (const std::exception_ptr failure = tested.error) {
        if (cancelsDelayBatch(failure)) job->cancelled = true;
        logCoreFailure("Delay test failed for " + target.proxyName + ": ", failure);
    }
    // erase returns 0 when cancelDelayTests has emptied the set, so a late test reports no finish
    // for a key that was already cleared.
    if (job->keys.erase(target.key) && mounted()) {
        finishedDelayKeys_.push_back(target.key);
        scheduleDelayFlush();
    }
}

void ProxiesAction::setDelay(Delay delay) {
    if (!mounted()) return;
    pendingDelays_.push_back(std::move(delay));
    scheduleDelayFlush();
}

void ProxiesAction::scheduleDelayFlush() {
    // A timer already running serves all that arrives before it fires, so a burst of results leads
    // to one update instead of many.
    if (delayFlushTimer_) return;
    std::weak_ptr<ProxiesAction> weak = weakFrom(this);
    delayFlushTimer_ = appClock().startTimer(kDelayFlushPeriod, [weak] {
        if (auto self = weak.lock(); self && self->mounted()) self->flushDelayResults();
    });
}

void ProxiesAction::flushDelayResults() {
    cancelAppTimer(delayFlushTimer_);
    // The delays are stored before the moves, so a key is not reported as finished while its
    // result is still missing.
    if (!pendingDelays_.empty())
        ref().notifier(delayDataSourceProvider).setDelays(std::exchange(pendingDelays_, {}));
    if (!startedDelayKeys_.empty() || !finishedDelayKeys_.empty()) {
        DelayTestMoves moves;
        moves.finished = std::exchange(finishedDelayKeys_, {});
        moves.started = std::exchange(startedDelayKeys_, {});
        ref().notifier(pendingDelayTestsProvider).apply(moves);
    }
}

// Emptying the key sets keeps running tests and runDelayTests from reporting moves after the
// pending view is cleared. The jobs stay in the list until their own runDelayTests removes them.
void ProxiesAction::cancelDelayTests() {
    for (const auto& job : delayTestJobs_) {
        job->cancelled = true;
        job->keys.clear();
    }
    cancelAppTimer(delayFlushTimer_);
    pendingDelays_.clear();
    startedDelayKeys_.clear();
    finishedDelayKeys_.clear();
    if (mounted()) ref().notifier(pendingDelayTestsProvider).clear();
}

// ---- selecting ----

QCoro::Task<void> ProxiesAction::changeProxy(std::string groupName, std::string proxyName) {
    return held(&ProxiesAction::changeProxyHeld, std::move(groupName), std::move(proxyName));
}

QCoro::Task<void> ProxiesAction::changeProxyHeld(std::string groupName, std::string proxyName) {
    // Returns before a token is set, so a built-in name does not disturb a change already running
    // for the group.
    if (isBuiltInPolicyName(proxyName)) co_return;
    if (!mounted()) co_return;
    const std::optional<std::int64_t> profileId = ref().read(currentProfileIdProvider);
    // Only the address matters, not the value: a newer change of the same group stores another
    // token, and that makes this one outdated.
    auto token = std::make_shared<const int>(0);
    selectionTokens_[groupName] = token;
    std::string previous;
    // After a debounced pick the profile already holds the new name, so the old one comes from
    // previousSelections_. With A selected and B, then C picked quickly, a failure returns to A.
    // Extracting the entry lets the next burst start afresh.
    if (auto node = previousSelections_.extract(groupName))
        previous = std::move(node.mapped());
    else
        previous = currentSelectedName(groupName);
    auto profiles = ref().container().notifierPtr(profilesActionProvider);
    // Recorded before the core answers; a failure below takes it back.
    profiles->updateCurrentSelectedMap(groupName, proxyName);

    // True while no newer pick for this group and no profile switch has overtaken this change.
    const auto current = [&] {
        if (!mounted()) return false;
        auto it = selectionTokens_.find(groupName);
        return it != selectionTokens_.end() && it->second == token &&
               ref().read(currentProfileIdProvider) == profileId;
    };
    const std::string what = "changeProxy(" + groupName + " -> " + proxyName + ") ";
    auto change = [&]() -> QCoro::Task<bool> {
        CoreHandlerInterface& core = ref().read(coreHandlerProvider)->handler();
        ChangeProxyParams params{groupName, proxyName};
        const ChangeProxyResult result = co_await core.changeProxy(std::move(params));
        // Turns a refusal reported as text into an exception, so it takes the same path as a
        // failed call.
        if (!result.message.empty()) throw MessageException(result.message);
        // An overtaken change or one that altered nothing counts as false, and then the
        // connections are left alone.
        co_return current() && result.changed;
    };
    const Settled<bool> changed = co_await settled(change());
    const std::exception_ptr failure = changed.error;
    if (changed.value.value_or(false)) {
        auto resetConnections = [this]() -> QCoro::Task<void> {
            CoreHandlerInterface& core = ref().read(coreHandlerProvider)->handler();
            if (ref().read(appSettingProvider).closeConnections)
                co_await core.closeConnections();
            else
                co_await core.resetConnections();
        };
        const Settled<void> reset = co_await settled(resetConnections());
        // The selection has already taken effect, so a failed reset is only logged and nothing is
        // rolled back.
        if (reset.error) logCoreFailure(what + "connection reset failed: ", reset.error);
        co_return;
    }
    if (!failure) co_return;
    logCoreFailure(what + "failed: ", failure);
    // A failed change that was overtaken must not overwrite the newer pick with its own old name.
    if (!current()) co_return;
    // Without an earlier selection this stores an empty name, which currentSelectedName returns
    // just as for a missing record.
    if (profiles->mounted()) profiles->updateCurrentSelectedMap(groupName, previous);
    dialogs().showBanner(QString::fromStdString(currentAppLocalizations().changeProxyFailedTip()),
                         BannerLevel::error);
}

void ProxiesAction::changeProxyDebounce(std::string groupName, std::string proxyName) {
    if (!mounted()) return;
    // Outdates a change of this group that is still running right away, not only when the
    // debounced call starts.
    selectionTokens_[groupName] = std::make_shared<const int>(0);
    // Only the first pick of a burst saves the old name; later ones would save a pick the core has
    // not confirmed. It has to happen before the next statement overwrites the record.
    if (!previousSelections_.count(groupName))
        previousSelections_[groupName] = currentSelectedName(groupName);
    ref().notifier(profilesActionProvider).updateCurrentSelectedMap(groupName, proxyName);
    std::weak_ptr<ProxiesAction> weak = weakFrom(this);
    debouncer().call(TaskKey(FunctionTag::changeProxy, groupName),
                     [weak, groupName, proxyName]() -> QCoro::Task<void> {
                         // The strong pointer keeps the notifier alive while changeProxy is
                         // awaited.
                         auto self = weak.lock();
                         if (!self || !self->mounted()) co_return;
                         co_await self->changeProxy(groupName, proxyName);
                         if (self->mounted()) self->updateGroupsDebounce();
                     });
}

// True means that a switch was attempted, not that it succeeded. The group is taken by reference,
// so the caller must keep its list alive until this ends.
QCoro::Task<bool> ProxiesAction::restoreRenamedLine(const Group& group,
                                                    std::optional<std::int64_t> profileId) {
    if (!profileId) co_return false;
    const std::string recorded = currentSelectedName(group.name);
    if (recorded.empty()) co_return false;
    // A recorded name that is still a member was not renamed, even if it is unusable; updateGroups
    // then looks for a replacement.
    for (const Proxy& member : group.all)
        if (member.name == recorded) co_return false;
    const std::optional<std::string> renamed =
        ref().notifier(platformLineKeysProvider).lineName(*profileId, group.name);
    if (!renamed) co_return false;
    // The new name must belong to a usable member; otherwise updateGroups falls back to the first
    // usable one.
    if (!usableMemberNamed(group, *renamed, ref().read(groupsProvider))) co_return false;
    co_await changeProxy(group.name, *renamed);
    co_return true;
}

QCoro::Task<void> ProxiesAction::restoreRenamedLines() {
    return held(&ProxiesAction::restoreRenamedLinesHeld);
}

QCoro::Task<void> ProxiesAction::restoreRenamedLinesHeld() {
    if (!mounted()) co_return;
    const std::optional<std::int64_t> profileId = ref().read(currentProfileIdProvider);
    const GroupList groups = ref().read(groupsProvider);
    for (const Group& group : groups) {
        if (!mounted() || ref().read(currentProfileIdProvider) != profileId) co_return;
        if (chosenByTheCore(group)) continue;
        // The result is ignored: unlike updateGroups, this run never picks a substitute for a line
        // it cannot restore.
        co_await restoreRenamedLine(group, profileId);
    }
}

void ProxiesAction::updateCurrentGroupName(const std::string& groupName) {
    if (!mounted()) return;
    std::optional<Profile> profile = ref().read(currentProfileProvider);
    // An unchanged name returns here and spares a write to the profile list.
    if (!profile || profile->currentGroupName == groupName) return;
    profile->currentGroupName = groupName;
    ref().notifier(profilesProvider).put(std::move(*profile));
}

// ---- stopping ----

QCoro::Task<void> ProxiesAction::stopProxying() {
    auto setup = ref().read(connectionControlProvider);
    // A failure reaches the caller; in updateGroupsHeld it ends the run and is logged there.
    co_await setup->setRunning(false);
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<ProxiesAction> proxiesActionProvider{"proxiesActionProvider", Lifetime::keepAlive};

} // namespace orbelle
