// The invitation programme's state: the reward overview (code, link, reward rules, totals) and the
// pages of invited friends, both read through a reward source over the platform client.
//
//   co_await container.notifier(platformInviteProvider).refresh();   // joins a refresh in flight
//   container.read(platformInviteProvider).overview;                 // none while loading or signed out
//   auto& records = container.notifier(platformInviteRecordsProvider); // page 1 starts on first watch
//   co_await records.loadMore();                                     // the next page, when one is due
#pragma once

#include "app/common/async_utils.h"
#include "app/models/platform_invite.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle {

class PlatformApi;

// Where the overview and the record pages come from. Both fail with the platform's
// "request failed" error when there is no session token.
class PlatformInviteRewardSource {
public:
    virtual ~PlatformInviteRewardSource() = default;
    virtual QCoro::Task<PlatformInviteOverview> overview() = 0;
    // `page` counts from 1.
    virtual QCoro::Task<PlatformInviteRecordPage> records(int page, int pageSize) = 0;
};

// The source over the platform client; `token` is read afresh at every call.
std::shared_ptr<PlatformInviteRewardSource>
makeApiInviteRewardSource(std::shared_ptr<PlatformApi> api,
                          std::function<std::optional<std::string>()> token);

// A new platform client gives a new source.
extern const Provider<std::shared_ptr<PlatformInviteRewardSource>> platformInviteRewardSourceProvider;

// Empty (no overview, no error) while loading and while signed out.
struct PlatformInviteState {
    std::optional<PlatformInviteOverview> overview;
    std::optional<std::string> error; // the last failed fetch
    bool operator==(const PlatformInviteState&) const = default;
};

class PlatformInvite final : public Notifier<PlatformInviteState> {
public:
    PlatformInviteState build() override;
    // Fetches the overview; callers while one runs join it. Never fails: failures land in the state,
    // which keeps an overview already fetched.
    QCoro::Task<void> refresh();

private:
    QCoro::Task<void> refreshHeld();
    QCoro::Task<void> load(int generation);
    void scheduleRefresh();
    bool current(int generation) const { return mounted() && generation == generation_; }

    int generation_ = 0;
    // The signed-in session the overview belongs to: its token and e-mail.
    std::pair<std::optional<std::string>, std::optional<std::string>> session_;
    JoinedLoad<> load_;
};
extern const NotifierProvider<PlatformInvite> platformInviteProvider;

enum class PlatformInviteRecordFilter { all, rewarded, registered };
bool matches(PlatformInviteRecordFilter filter, const PlatformInviteRecord& record);

struct PlatformInviteRecordsState {
    std::vector<PlatformInviteRecord> records; // every page loaded so far, in order
    std::int64_t total = 0;                    // the service's count, or what is held after an empty page
    bool loading = true;
    std::optional<std::string> error;
    bool operator==(const PlatformInviteRecordsState&) const = default;

    bool hasMore() const { return std::int64_t(records.size()) < total; }
};

// Dropped with its last watcher, so every visit starts again from page 1.
class PlatformInviteRecords final : public Notifier<PlatformInviteRecordsState> {
public:
    static constexpr int kPageSize = 20;

    PlatformInviteRecordsState build() override;
    // Drops what is loaded and loads page 1 again.
    QCoro::Task<void> refresh();
    // The next page; nothing while one loads or when everything is held. After a failure it asks
    // for the same page again.
    QCoro::Task<void> loadMore();

private:
    QCoro::Task<void> refreshHeld();
    QCoro::Task<void> loadMoreHeld();
    QCoro::Task<void> loadNext(int generation);
    bool current(int generation) const { return mounted() && generation == generation_; }

    int generation_ = 0;
    int pagesLoaded_ = 0;
};
extern const NotifierProvider<PlatformInviteRecords> platformInviteRecordsProvider;

// The text a failed invitation request shows.
std::string platformInviteErrorText(const std::exception_ptr& error);

} // namespace orbelle
