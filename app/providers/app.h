// The runtime state: everything the application knows while it runs and does not save. What the
// core reports (logs, connections, DNS queries, traffic, groups, providers, delays), the progress of
// delay tests and updates, the application's own flags, and the view's inputs. The start-up creates
// the container with buildAppStateOverrides(appState) followed by buildConfigOverrides(config).
//
//   container.notifier(initProvider).setState(true);
//   container.notifier(logsProvider).add(Log::app("started"));
//   int token = container.notifier(updatingKeysProvider).start(key, UpdatingScope::core);
//   bool busy = container.read(isUpdatingProvider(key));
//
// Lists of the core's reports are FixedLists (an append shares the entries and bumps the version);
// the delay map, the test phases and the key sets are PublishedViews (each publication is news).
#pragma once

#include "app/common/fixed_list.h"
#include "app/common/update_download.h"
#include "app/enum/state_enum.h"
#include "app/l10n/locale.h"
#include "app/models/core_records.h"
#include "app/models/derived_state.h"
#include "app/models/rpc_params.h"
#include "app/providers/provider.h"
#include "app/providers/published_view.h"
#include "vessa_ui/values/theme_mode.h"

#include <QColor>
#include <QSizeF>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orbelle {

struct AppState;

class Init final : public ValueNotifier<bool> {};

namespace detail {
// The link to the core process.
class CoreStatus final : public ValueNotifier<orbelle::CoreStatus> {
public:
    CoreStatus() : ValueNotifier(orbelle::CoreStatus::disconnected) {}
};
} // namespace detail

// Milliseconds since the proxy was started; none while stopped.
class RunTime final : public ValueNotifier<std::optional<std::int64_t>> {};
class LocalIp final : public ValueNotifier<std::optional<std::string>> {};
// The operating system's major version, handed over by the start-up.
class Version final : public ValueNotifier<std::int64_t> {};
class AuthorizedTunEnable final : public ValueNotifier<TunAuthorizationState> {};
// The options the listeners were started with.
class RunningVpnOptions final : public ValueNotifier<std::optional<VpnOptions>> {};
class AppVisible final : public ValueNotifier<bool> {
public:
    AppVisible() : ValueNotifier(true) {}
};
class CurrentPageLabel final : public ValueNotifier<PageLabel> {
public:
    CurrentPageLabel() : ValueNotifier(PageLabel::simpleConnection) {}
    void toPage(PageLabel label) { this->setState(label); }
};
class CurrentLaunchStep final : public ValueNotifier<std::optional<LaunchStep>> {};
class UpdateDownloadState final : public ValueNotifier<std::optional<UpdateDownload>> {};
class CurrentSSID final : public ValueNotifier<std::optional<std::string>> {};
// Hot keys that failed to register, with the reason.
class HotKeyFailures final : public ValueNotifier<std::map<HotAction, std::string>> {};
// While true no global hot key is registered.
class HotKeyRecording final : public ValueNotifier<bool> {};
class LoadedLocale final : public ValueNotifier<std::optional<l10n::Locale>> {};
// A search text; one per QueryTag.
class Query final : public ValueNotifier<std::string> {
public:
    explicit Query(QueryTag) {}
};

// A loading indicator that stays on for at least one second once started; one per LoadingTag.
class Loading final : public Notifier<bool> {
public:
    static constexpr std::chrono::milliseconds kMinimumShown{1000};

    explicit Loading(LoadingTag) {}
    bool build() override;
    void start();
    // Off now when it has been on for a second, otherwise once the second is over (unless a newer
    // start keeps it on).
    void stop();

private:
    void cancelTimer();

    std::optional<Clock::SteadyTime> startedAt_;
    std::optional<Clock::TimerId> timer_;
};

// A bounded list of the core's reports, appended one event at a time without copying entries.
template <class T> class FixedListNotifier : public Notifier<FixedList<T>> {
public:
    explicit FixedListNotifier(std::size_t capacity) : capacity_(capacity) {}
    FixedList<T> build() override { return FixedList<T>(capacity_); }

protected:
    // Ignored once disposed: core events can still be in flight at exit.
    void append(T entry) {
        if (!this->mounted()) return;
        this->setState(this->state().append(std::move(entry)));
    }

private:
    std::size_t capacity_;
};

class Logs final : public FixedListNotifier<Log> {
public:
    Logs() : FixedListNotifier(5000) {}
    void add(Log log) { append(std::move(log)); }
};

// Connection id -> (download, upload): the counters of one `requestTraffic` core event.
using RequestTraffic = std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>>;

class Requests final : public FixedListNotifier<TrackerInfo> {
public:
    Requests() : FixedListNotifier(2000) {}
    void addRequest(TrackerInfo request) { append(std::move(request)); }
    // Rewrites the counters of the listed connections, searching from the newest; one state change
    // for the whole event, none when no id is listed.
    void updateTraffic(const RequestTraffic& traffic);
};

class DnsQueries final : public FixedListNotifier<DnsQuery> {
public:
    DnsQueries() : FixedListNotifier(3000) {}
    void addQuery(DnsQuery query) { append(std::move(query)); }
};

// Connections (DNS queries) reported since the last reset; advanced with update(+1).
class RequestCount final : public ValueNotifier<std::int64_t> {};
class DnsQueryCount final : public ValueNotifier<std::int64_t> {};

// Per-second traffic samples.
class Traffics final : public FixedListNotifier<Traffic> {
public:
    Traffics() : FixedListNotifier(30) {}
    void addTraffic(Traffic traffic) { append(std::move(traffic)); }
    // An empty list of the same capacity; the old entries stay with the old list.
    void clear();
};

// Totals since the core's counters were reset.
class TotalTraffic final : public ValueNotifier<Traffic> {};

// The core's external providers.
class Providers final : public ValueNotifier<std::vector<ExternalProvider>> {
public:
    // Replaces the list with the core's; a failed call is passed on and keeps the list.
    QCoro::Task<void> syncProviders();
    // Replaces the entry of the same name; none, or a name the list lacks, changes nothing.
    void setProvider(const std::optional<ExternalProvider>& provider);
};

class Groups final : public ValueNotifier<GroupList> {};

// The delay results: test URL -> proxy name -> delay. A batch of results is merged into a working
// copy and published as a new view, so the map is never copied per batch. A map assigned from
// outside (the empty map of a full setup) is picked up by the next merge.
class DelayDataSource final : public ValueNotifier<PublishedView<DelayMap>> {
public:
    void setDelays(const std::vector<Delay>& delays);

private:
    std::shared_ptr<DelayMap> owned_;
    std::optional<PublishedView<DelayMap>> published_;
};

// Delay-test key (delayTestKey) -> the phase of its test.
using DelayTestPhases = std::map<std::string, DelayTestPhase>;

// The keys a call moves between phases, in the order they are processed.
struct DelayTestMoves {
    std::vector<std::string> acquired{}; // took a place in the queue
    std::vector<std::string> started{};  // began to run (only when acquired)
    std::vector<std::string> finished{}; // ran to the end
    std::vector<std::string> released{}; // gave up the place without running
};

// Which delay tests wait or run; at most one notification per call.
class PendingDelayTests final : public ValueNotifier<PublishedView<DelayTestPhases>> {
public:
    void apply(const DelayTestMoves& moves);
    void clear();

private:
    void publish();

    std::map<std::string, std::int64_t> acquiredCounts_;
    std::map<std::string, std::int64_t> startedCounts_;
    std::shared_ptr<DelayTestPhases> phases_ = std::make_shared<DelayTestPhases>();
};

using NameSet = std::set<std::string>;

// Groups with a delay test in progress.
class DelayTestingGroups final : public ValueNotifier<PublishedView<NameSet>> {
public:
    // False when the group was already under test.
    bool start(const std::string& groupName);
    void stop(const std::string& groupName);
};

// A counter that asks for a re-sort.
class SortNum final : public ValueNotifier<std::int64_t> {
public:
    // The value before the step.
    std::int64_t add();
};

// Keys with an update in progress ("rule_provider_<id>", "icon_set_<id>", ...). A key stays marked
// while any of its marks runs; marks scoped to the core end when the core status leaves connected.
class UpdatingKeys final : public Notifier<PublishedView<NameSet>> {
public:
    PublishedView<NameSet> build() override;
    // The token of this mark; the last start of a key decides its scope.
    std::int64_t start(const std::string& key, UpdatingScope scope = UpdatingScope::local);
    // Ends one mark; keys without marks and tokens never issued are ignored.
    void stop(const std::string& key, std::int64_t token);
    // Ends every mark of the keys.
    void stopKeys(const std::vector<std::string>& keys);
    std::optional<UpdatingScope> scopeOf(const std::string& key) const;

private:
    void discard(const std::vector<std::string>& keys);

    std::map<std::string, std::set<std::int64_t>> tokens_;
    std::map<std::string, UpdatingScope> scopes_;
    std::int64_t lastToken_ = 0;
};

// ---- the view's inputs ----

// The application view's size in logical pixels.
class ViewSize final : public ValueNotifier<QSizeF> {
public:
    ViewSize() : ValueNotifier(QSizeF(0, 0)) {}
};
class SideWidth final : public ValueNotifier<double> {};
// The operating system's brightness.
class SystemBrightness final : public ValueNotifier<vessa::Brightness> {
public:
    SystemBrightness() : ValueNotifier(vessa::Brightness::dark) {}
};
// The background opacity the window's effect asks for; none without an effect.
class WindowBlur final : public ValueNotifier<std::optional<double>> {};

inline constexpr std::uint32_t kFallbackSeedColor = 0xFFF47735;

// The seed colours: the fallback, and the system's seeds for dark and for light mode.
struct DynamicColors {
    QColor seed = QColor::fromRgba(kFallbackSeedColor);
    std::optional<QColor> darkSeed;
    std::optional<QColor> lightSeed;
    bool operator==(const DynamicColors&) const = default;
};
class DynamicColor final : public ValueNotifier<DynamicColors> {};

// ---- providers ----

#define ORBELLE_APP_NOTIFIERS(X)                                                                             \
    X(Init, initProvider, keepAlive)                                                                         \
    X(detail::CoreStatus, coreStatusProvider, keepAlive)                                                     \
    X(RunTime, runTimeProvider, keepAlive)                                                                   \
    X(LocalIp, localIpProvider, keepAlive)                                                                   \
    X(Version, versionProvider, keepAlive)                                                                   \
    X(AuthorizedTunEnable, authorizedTunEnableProvider, keepAlive)                                           \
    X(RunningVpnOptions, runningVpnOptionsProvider, keepAlive)                                               \
    X(AppVisible, appVisibleProvider, keepAlive)                                                             \
    X(CurrentPageLabel, currentPageLabelProvider, keepAlive)                                                 \
    X(CurrentLaunchStep, currentLaunchStepProvider, keepAlive)                                               \
    X(UpdateDownloadState, updateDownloadStateProvider, keepAlive)                                           \
    X(CurrentSSID, currentSSIDProvider, keepAlive)                                                           \
    X(HotKeyFailures, hotKeyFailuresProvider, keepAlive)                                                     \
    X(HotKeyRecording, hotKeyRecordingProvider, keepAlive)                                                   \
    X(LoadedLocale, loadedLocaleProvider, keepAlive)                                                         \
    X(Logs, logsProvider, keepAlive)                                                                         \
    X(Requests, requestsProvider, keepAlive)                                                                 \
    X(DnsQueries, dnsQueriesProvider, keepAlive)                                                             \
    X(RequestCount, requestCountProvider, keepAlive)                                                         \
    X(DnsQueryCount, dnsQueryCountProvider, keepAlive)                                                       \
    X(Traffics, trafficsProvider, keepAlive)                                                                 \
    X(TotalTraffic, totalTrafficProvider, keepAlive)                                                         \
    X(Providers, providersProvider, keepAlive)                                                               \
    X(Groups, groupsProvider, keepAlive)                                                                     \
    X(DelayDataSource, delayDataSourceProvider, keepAlive)                                                   \
    X(PendingDelayTests, pendingDelayTestsProvider, keepAlive)                                               \
    X(DelayTestingGroups, delayTestingGroupsProvider, keepAlive)                                             \
    X(SortNum, sortNumProvider, keepAlive)                                                                   \
    X(UpdatingKeys, updatingKeysProvider, keepAlive)                                                         \
    X(ViewSize, viewSizeProvider, keepAlive)                                                                 \
    X(SideWidth, sideWidthProvider, keepAlive)                                                               \
    X(SystemBrightness, systemBrightnessProvider, keepAlive)                                                 \
    X(WindowBlur, windowBlurProvider, keepAlive)                                                             \
    X(DynamicColor, dynamicColorProvider, keepAlive)
ORBELLE_APP_NOTIFIERS(ORBELLE_DECLARE_NOTIFIER_PROVIDER)
// False in every run of this build: each safe-mode branch takes its normal path.
extern const Provider<bool> safeModeProvider;
// True in every run: the screens' platform-only mode.
extern const Provider<bool> platformOnlyProvider;

using QueryFamily = NotifierFamily<Query, QueryTag>;
using LoadingFamily = NotifierFamily<Loading, LoadingTag>;
using IsUpdatingFamily = ProviderFamily<bool, std::string>;
extern const QueryFamily queryProvider;
extern const LoadingFamily loadingProvider;

// Whether the key has an update in progress.
extern const IsUpdatingFamily isUpdatingProvider;

// The start values of the runtime state, in the start-up's order: eighteen overrides.
std::vector<Override> buildAppStateOverrides(const AppState& appState);

} // namespace orbelle
