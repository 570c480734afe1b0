/*
 * Holds the logic behind the runtime state's notifiers: working out a new value, dropping changes
 * that alter nothing, and publishing the rest through setState. Lists and key sets are replaced by
 * new values, while the delay map and the test phases are edited in a working map and published
 * again as a new view over it. Private counts, tokens and timers sit beside the published state
 * and decide when it changes. Work that ends late checks mounted() before it touches the state.
 * The last part seeds the start values and defines the providers declared in the header.
 */
#include "app/providers/app.h"

#include "app/models/derived_state_app.h"
#include "app/providers/core_handler_provider.h"

#include <QCoroTask>

#include <algorithm>
#include <string_view>

namespace orbelle {

const Provider<bool> safeModeProvider{"safeModeProvider", Lifetime::keepAlive, [](Ref&) { return false; }};
const Provider<bool> platformOnlyProvider{"platformOnlyProvider", Lifetime::keepAlive,
                                          [](Ref&) { return true; }};

// Depends on the whole key set, so a change to any key evaluates this again for each key being
// watched; the result is still per key.
const IsUpdatingFamily isUpdatingProvider{
    "isUpdatingProvider", Lifetime::autoDispose,
    [](Ref& ref, const std::string& key) { return ref.watch(updatingKeysProvider)->count(key) > 0; }};

// ---- Loading ----

bool Loading::build() {
    // The timer callback holds a plain this pointer, so the timer must not outlive the notifier's
    // state.
    ref().onDispose([this] { cancelTimer(); });
    return false;
}

void Loading::cancelTimer() {
    cancelAppTimer(timer_);
}

// Cancels a switch-off still waiting from an earlier stop and starts the minimum time afresh.
void Loading::start() {
    if (!mounted()) return;
    cancelTimer();
    startedAt_ = appClock().steadyNow();
    setState(true);
}

// With a start at 0 ms and a stop at 300 ms, 300 is below 1000, so a timer of 700 ms switches the
// indicator off. A stop at 1500 ms switches it off at once, and so does a stop without any start.
void Loading::stop() {
    if (!mounted()) return;
    if (!startedAt_) {
        setState(false);
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(appClock().steadyNow() - *startedAt_);
    if (elapsed >= kMinimumShown) {
        setState(false);
        return;
    }
    // A repeated stop replaces the waiting timer, so one at most is armed; the new one is again
    // measured from the start time and ends at the same moment.
    cancelTimer();
    const Clock::SteadyTime armedFor = *startedAt_;
    timer_ = appClock().startTimer(kMinimumShown - elapsed, [this, armedFor] {
        timer_.reset();
        // A newer start has moved startedAt_, and then this timer no longer speaks for the current
        // run.
        if (startedAt_ == armedFor) setState(false);
    });
}

// ---- Requests, Traffics ----

void Requests::updateTraffic(const RequestTraffic& traffic) {
    if (!mounted() || traffic.empty()) return;
    // The keys are views into the strings of traffic, which stays alive for the whole call, so no
    // id is copied.
    std::unordered_map<std::string_view, std::pair<std::int64_t, std::int64_t>> pending;
    pending.reserve(traffic.size());
    for (const auto& [id, counters] : traffic)
        pending.emplace(id, counters);
    // In place: a connection entry is a dozen strings, and this runs on every core tick.
    bool changed = false;
    FixedList<TrackerInfo> next = state().editFromNewest(
        [&pending](TrackerInfo& entry, bool& touched) {
            auto found = pending.find(entry.id);
            if (found != pending.end()) {
                entry.download = found->second.first;
                entry.upload = found->second.second;
                // Each id is used up by its newest entry; an older entry with the same id keeps
                // its counters. Once pending is empty the callback returns false, as there is
                // nothing left to look for. An id missing from the list keeps the search going.
                pending.erase(found);
                touched = true;
            }
            return !pending.empty();
        },
        changed);
    if (changed) setState(std::move(next));
}

void Traffics::clear() {
    if (!mounted()) return;
    FixedList<Traffic> empty = state().copyWith();
    empty.clear();
    setState(std::move(empty));
}

// ---- Providers ----

QCoro::Task<void> Providers::syncProviders() {
    CoreController* core = ref().read(coreHandlerProvider);
    std::vector<ExternalProvider> providers = co_await core->handler().getExternalProviders();
    // Checked after the await, because the provider can be disposed while the core is answering.
    if (mounted()) setState(std::move(providers));
}

void Providers::setProvider(const std::optional<ExternalProvider>& provider) {
    if (!provider || !mounted()) return;
    const auto& list = state();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const ExternalProvider& entry) { return entry.name == provider->name; });
    if (it == list.end()) return;
    std::vector<ExternalProvider> copy = list;
    // The iterator belongs to the old list, so its offset is what finds the same entry in the
    // copy.
    copy[static_cast<std::size_t>(it - list.begin())] = *provider;
    setState(std::move(copy));
}

// ---- DelayDataSource ----

void DelayDataSource::setDelays(const std::vector<Delay>& delays) {
    if (!mounted()) return;
    const PublishedView<DelayMap>& current = state();
    // Copies the map on the first merge, or when the state is no longer the view published here.
    // Otherwise owned_ is the very map behind the current view, and the edits below go straight
    // into it.
    if (!owned_ || !published_ || !(*published_ == current)) owned_ = std::make_shared<DelayMap>(*current);
    bool changed = false;
    for (const Delay& delay : delays) {
        auto byUrl = owned_->find(delay.url);
        // Set only when the URL was found, so it may be read only where known is true.
        std::map<std::string, std::int64_t>::iterator byName;
        const bool known =
            byUrl != owned_->end() && (byName = byUrl->second.find(delay.name)) != byUrl->second.end();
        // A result without a value reads like no result: the entry goes.
        if (!delay.value) {
            if (!known) continue;
            // Removing the last name leaves an empty inner map under the URL.
            byUrl->second.erase(byName);
        } else if (known && byName->second == *delay.value) {
            continue;
        } else {
            (*owned_)[delay.url][delay.name] = *delay.value;
        }
        changed = true;
    }
    if (!changed) return;
    // Kept as well as published, so that the next call can tell its own view from a map assigned
    // from outside.
    published_ = PublishedView<DelayMap>(std::shared_ptr<const DelayMap>(owned_));
    setState(*published_);
}

// ---- PendingDelayTests ----

namespace {

// A count that would reach zero is erased, so being in the map means at least one; apply() relies
// on this when it tests with count(). An unknown key is ignored.
void decrementDelayTestCount(std::map<std::string, std::int64_t>& counts, const std::string& key) {
    auto it = counts.find(key);
    if (it == counts.end()) return;
    if (it->second > 1)
        --it->second;
    else
        counts.erase(it);
}

} // namespace

// Counts let several tests share a key. Acquired twice and started once, a key is running; after
// one finished move the counts are 1 and 0, so it is queued again; after a released move it has no
// phase. Acquired comes first so that a key acquired and started in the same call counts as
// started.
void PendingDelayTests::apply(const DelayTestMoves& moves) {
    if (!mounted()) return;
    std::set<std::string> touched;
    for (const auto& key : moves.acquired) {
        ++acquiredCounts_[key];
        touched.insert(key);
    }
    for (const auto& key : moves.started) {
        if (acquiredCounts_.count(key)) ++startedCounts_[key];
        touched.insert(key);
    }
    for (const auto& key : moves.finished) {
        // A finished test gives up its start and its place together, whereas a released one gives
        // up just the place.
        decrementDelayTestCount(startedCounts_, key);
        decrementDelayTestCount(acquiredCounts_, key);
        touched.insert(key);
    }
    for (const auto& key : moves.released) {
        decrementDelayTestCount(acquiredCounts_, key);
        touched.insert(key);
    }
    bool changed = false;
    for (const auto& key : touched) {
        std::optional<DelayTestPhase> phase;
        if (acquiredCounts_.count(key))
            phase = startedCounts_.count(key) ? DelayTestPhase::running : DelayTestPhase::queued;
        auto known = phases_->find(key);
        // Compared without a second optional: with optimisation GCC takes that comparison for a read
        // of uninitialised memory (-Wmaybe-uninitialized).
        const bool hadPhase = known != phases_->end();
        // Past this line a missing phase implies that known points at an entry, which the erase
        // below needs.
        if (phase.has_value() == hadPhase && (!hadPhase || *phase == known->second)) continue;
        if (phase)
            (*phases_)[key] = *phase;
        else
            phases_->erase(known);
        changed = true;
    }
    if (changed) publish();
}

// Moves that arrive later for tests cleared here find no count and change nothing.
void PendingDelayTests::clear() {
    if (!mounted() || acquiredCounts_.empty()) return;
    acquiredCounts_.clear();
    startedCounts_.clear();
    phases_->clear();
    publish();
}

void PendingDelayTests::publish() {
    setState(PublishedView<DelayTestPhases>(std::shared_ptr<const DelayTestPhases>(phases_)));
}

// ---- DelayTestingGroups, SortNum ----

bool DelayTestingGroups::start(const std::string& groupName) {
    // Also false once disposed, so a caller can't take false as proof that a test is running.
    if (!mounted() || state()->count(groupName)) return false;
    NameSet names = *state();
    names.insert(groupName);
    setState(PublishedView<NameSet>(std::move(names)));
    return true;
}

void DelayTestingGroups::stop(const std::string& groupName) {
    if (!mounted() || !state()->count(groupName)) return;
    NameSet names = *state();
    names.erase(groupName);
    setState(PublishedView<NameSet>(std::move(names)));
}

std::int64_t SortNum::add() {
    if (!mounted()) return 0;
    const std::int64_t before = state();
    setState(before + 1);
    return before;
}

// ---- UpdatingKeys ----

PublishedView<NameSet> UpdatingKeys::build() {
    // Updates that run inside the core cannot finish without it.
    ref().listen(coreStatusProvider, [this](const CoreStatus*, const CoreStatus& status) {
        if (status == CoreStatus::connected) return;
        // Collected first, because discard() erases from scopes_ and would break the loop over it.
        std::vector<std::string> coreKeys;
        for (const auto& [key, scope] : scopes_)
            if (scope == UpdatingScope::core) coreKeys.push_back(key);
        discard(coreKeys);
    });
    return PublishedView<NameSet>();
}

// Tokens come from one counter for all keys and are not reused. If a key is started twice with
// tokens 1 and 2, stopping 1 leaves it marked and stopping 2 clears it. After stopKeys(), a late
// stop with an old token can't end a newer mark.
std::int64_t UpdatingKeys::start(const std::string& key, UpdatingScope scope) {
    const std::int64_t token = ++lastToken_;
    tokens_[key].insert(token);
    scopes_[key] = scope;
    if (mounted() && !state()->count(key)) {
        NameSet keys = *state();
        keys.insert(key);
        setState(PublishedView<NameSet>(std::move(keys)));
    }
    return token;
}

void UpdatingKeys::stop(const std::string& key, std::int64_t token) {
    auto it = tokens_.find(key);
    if (it == tokens_.end()) return;
    it->second.erase(token);
    if (!it->second.empty()) return;
    discard({key});
}

void UpdatingKeys::stopKeys(const std::vector<std::string>& keys) {
    discard(keys);
}

std::optional<UpdatingScope> UpdatingKeys::scopeOf(const std::string& key) const {
    auto it = scopes_.find(key);
    return it == scopes_.end() ? std::nullopt : std::optional(it->second);
}

// The tokens and scopes go even when disposed; just the published set needs a mounted notifier.
void UpdatingKeys::discard(const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    for (const auto& key : keys) {
        tokens_.erase(key);
        scopes_.erase(key);
    }
    if (!mounted()) return;
    const NameSet& current = *state();
    NameSet kept;
    for (const auto& key : current)
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) kept.insert(key);
    // kept is a subset of current, so equal sizes mean that nothing was removed and no change is
    // announced.
    if (kept.size() == current.size()) return;
    setState(PublishedView<NameSet>(std::move(kept)));
}

// ---- start values ----

std::vector<Override> buildAppStateOverrides(const AppState& appState) {
    // The delay map is wrapped in a view when its provider builds. The first setDelays() copies
    // it, so the map handed over here is not edited in place.
    return {
        initProvider.overrideWithValue(appState.isInit),
        currentPageLabelProvider.overrideWithValue(appState.pageLabel),
        sortNumProvider.overrideWithValue(appState.sortNum),
        viewSizeProvider.overrideWithValue(appState.viewSize),
        sideWidthProvider.overrideWithValue(appState.sideWidth),
        delayDataSourceProvider.overrideWithBuild(
            [map = appState.delayMap](Ref&) { return PublishedView<DelayMap>(map); }),
        groupsProvider.overrideWithValue(appState.groups),
        systemBrightnessProvider.overrideWithValue(appState.brightness),
        runTimeProvider.overrideWithValue(appState.runTime),
        providersProvider.overrideWithValue(appState.providers),
        localIpProvider.overrideWithValue(appState.localIp),
        requestsProvider.overrideWithValue(appState.requests),
        versionProvider.overrideWithValue(appState.version),
        logsProvider.overrideWithValue(appState.logs),
        trafficsProvider.overrideWithValue(appState.traffics),
        totalTrafficProvider.overrideWithValue(appState.totalTraffic),
        authorizedTunEnableProvider.overrideWithValue(appState.authorizedTunEnable),
        coreStatusProvider.overrideWithValue(appState.coreStatus),
    };
}

// Expands the list in the header into one definition per entry, so a new notifier is added there
// once and is both declared and defined.
ORBELLE_APP_NOTIFIERS(ORBELLE_DEFINE_NOTIFIER_PROVIDER)
const QueryFamily queryProvider{"queryProvider", Lifetime::autoDispose};
const LoadingFamily loadingProvider{"loadingProvider", Lifetime::keepAlive};

} // namespace orbelle
