/*
 * Keeps the notification feed, its read and acknowledged marks, system announcements and popup
 * choices for the current account or guest. A refresh, started by a caller, by the app becoming
 * visible or by an account change, fetches the feed, merges a guest's local marks, publishes the
 * state and then announces new items. Read marks go to the service when there is a session token
 * and to the preference store otherwise; popup and announcement marks are in the store for both. A
 * generation counter drops results that a newer fetch or disposal has overtaken.
 */
#include "app/providers/platform_notifications.h"

#include "app/common/clock.h"
#include "app/common/date_time.h"
#include "app/common/preferences.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_installation.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_stores.h"
#include "app/services/local_notification.h"

#include <algorithm>

namespace orbelle {

const NotifierProvider<PlatformNotifications> platformNotificationsProvider{"platformNotificationsProvider",
                                                                            Lifetime::keepAlive};

// The pointer goes into `items`, so it must not be kept across a state change or a co_await. Null
// when no item has the id.
const PlatformNotificationItem* PlatformNotificationState::find(const std::string& id) const {
    for (const PlatformNotificationItem& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

namespace platform_notification_keys {

// Hashing keeps the service address and the e-mail out of the key names in plain text. All marks
// of one identity share this start, so changing it loses the marks already stored.
std::string prefix(const std::string& identity) {
    return "wrenly.notifications." + toSha256(identity).substr(0, 16);
}
std::string lastSync(const std::string& prefix) {
    return prefix + ".last_sync";
}
// The update time is part of the key: item n7 updated at 1700 gives "<prefix>.sent.n7.1700", and
// the same item updated at 1800 has no mark yet.
std::string sent(const std::string& prefix, const PlatformNotificationItem& item) {
    return prefix + ".sent." + item.id + "." + std::to_string(item.updatedAt);
}
// Without the update time, a guest's read mark still holds after the item is edited.
std::string guestRead(const std::string& prefix, const std::string& id) {
    return prefix + ".guest.read." + id;
}
std::string guestAck(const std::string& prefix, const std::string& id) {
    return prefix + ".guest.ack." + id;
}
// One key serves two value types, a boolean for once-per-device popups and a day text for daily
// ones.
std::string popup(const std::string& prefix, const PlatformNotificationItem& item) {
    return prefix + ".popup." + item.id + "." + std::to_string(item.updatedAt);
}
std::string today() {
    // The display form is local time, "YYYY-MM-DD hh:mm:ss.mmm".
    return toDisplayText(appClock().now()).substr(0, 10);
}

} // namespace platform_notification_keys

namespace {

namespace keys = platform_notification_keys;

// The ids whose key under `start` holds boolean true.
std::set<std::string> markedIds(const SharedPreferencesStore* store, const std::string& start) {
    std::set<std::string> ids;
    if (!store) return ids;
    // With start "P.guest.read.", the key "P.guest.read.n7" yields "n7". The strict size test
    // leaves out a key equal to the start, which would yield an empty id.
    for (const std::string& key : store->keys())
        if (key.size() > start.size() && key.compare(0, start.size(), start) == 0 &&
            store->getBool(key) == true)
            ids.insert(key.substr(start.size()));
    return ids;
}

// Writes are skipped while the store did not open.
QCoro::Task<void> storeTrue(std::shared_ptr<SharedPreferencesStore> store, std::string key) {
    if (!store) co_return;
    QCoro::Task<void> writing = store->setBool(std::move(key), true);
    co_await std::move(writing);
}

// Stops at zero, so 3 becomes 2 and 0 stays 0.
std::int64_t decrement(std::int64_t count) {
    return count > 0 ? count - 1 : 0;
}

} // namespace

// Sets up the listeners and returns an empty state without fetching; the first fetch comes from a
// caller or one of the two listeners.
PlatformNotificationState PlatformNotifications::build() {
    Ref& r = ref();
    // Raising the generation makes a fetch still running fail its next check and leave the state
    // alone.
    r.onDispose([this] { ++generation_; });
    r.listen(appVisibleProvider, [this](const bool*, const bool& visible) {
        if (visible) detachFor(taskGuard(), refresh());
    });
    // Taken before listening, so the first account change is compared with the account seen at
    // build.
    const AccountKeys now = account();
    seenEmail_ = now.email;
    seenToken_ = now.token;
    // The e-mail is optional on an account: a new session token counts as a change too.
    r.listen(platformAccountProvider, [this](const PlatformAccountState*, const PlatformAccountState&) {
        const AccountKeys next = account();
        if (next.email == seenEmail_ && next.token == seenToken_) return;
        // Stored before the refresh starts, so a further account notification with the same e-mail
        // and token returns above.
        seenEmail_ = next.email;
        seenToken_ = next.token;
        detachFor(taskGuard(), refresh());
    });
    return {};
}

// The e-mail is empty without a subscription, while the token is absent without a session. The two
// are independent, so callers have to look at both.
PlatformNotifications::AccountKeys PlatformNotifications::account() {
    PlatformAccount& account = ref().notifier(platformAccountProvider);
    const std::optional<PlatformSubscription>& subscription = account.state().subscription;
    return {subscription ? subscription->email : std::string(), account.token()};
}

QCoro::Task<void> PlatformNotifications::refresh() {
    return held(&PlatformNotifications::refreshHeld);
}

// Calls for the same account share one fetch, recognised by e-mail and token together. A call for
// another account starts its own fetch beside the running one.
QCoro::Task<void> PlatformNotifications::refreshHeld() {
    if (!mounted() || !ref().read(platformApiProvider)->configured()) co_return;
    const AccountKeys keys = account();
    const std::string accountKey = keys.email + "|" + keys.token.value_or("");
    if (inFlight_ && inFlightKey_ == accountKey) {
        // A copy of the future is awaited because the call that started the fetch resets
        // `inFlight_` once it ends.
        SharedFuture<void> joined = *inFlight_;
        co_await joined;
        co_return;
    }
    // A fetch for an account that is no longer current is not waited for; the generation check
    // drops its result.
    const std::uint64_t serial = ++fetchSerial_;
    // The fetch may run to its end before control returns here; then there is nothing to join and
    // it is not stored.
    SharedFuture<void> started = share(held(&PlatformNotifications::fetch));
    if (!started.isCompleted()) {
        inFlight_ = started;
        inFlightKey_ = accountKey;
    }
    co_await started;
    // Suppose fetch 1 for one account is overtaken by fetch 2 for another. When 1 ends, the serial
    // is already 2, so the entry of fetch 2 stays and can still be joined.
    if (fetchSerial_ == serial) {
        inFlight_.reset();
        inFlightKey_.clear();
    }
}

// Picks the most lasting identity there is: the e-mail, then a digest of the token, then the
// installation id. Since the e-mail comes first, a new session token for the same account keeps
// its marks. The service address leads in each case, so two services never share marks.
QCoro::Task<std::string> PlatformNotifications::identityKey(std::optional<std::string> token) {
    const std::string origin = ref().read(platformApiProvider)->apiOrigin().value_or("");
    const std::string email = account().email;
    if (!email.empty()) co_return origin + "|" + email;
    if (token && !token->empty()) co_return origin + "|" + toSha256(*token).substr(0, 16);
    auto& installation = ref().notifier(platformInstallationProvider);
    std::function<QCoro::Task<PlatformInstallation>()> loading = [&installation] {
        return installation.future();
    };
    // settle turns a failed load into `loaded.error`, so a missing installation leads to the
    // shared guest identity and not to a failed fetch.
    const Settled<PlatformInstallation> loaded = co_await settle(std::move(loading));
    // Without an installation every guest of this service address shares the marks.
    if (loaded.error) co_return origin + "|guest";
    co_return origin + "|guest|" + loaded.value->id;
}

// Reuses the identity set by the latest fetch, so marks land under the prefix that fetch read.
// Before that it is worked out anew and not stored; `fetch` is the one place that sets
// `identity_`.
QCoro::Task<std::string> PlatformNotifications::markIdentity() {
    if (identity_) co_return std::string(*identity_);
    QCoro::Task<std::string> computing = identityKey(account().token);
    co_return co_await std::move(computing);
}

// Despite the name, the popup methods use this for signed-in accounts too, as popup marks are kept
// on the device for everyone. The store is null when it did not open.
QCoro::Task<PlatformNotifications::GuestMarks> PlatformNotifications::guestMarks() {
    QCoro::Task<std::string> identifying = markIdentity();
    const std::string identity = co_await std::move(identifying);
    GuestMarks marks{keys::prefix(identity), nullptr};
    QCoro::Task<std::shared_ptr<SharedPreferencesStore>> opening = preferences().store();
    marks.store = co_await std::move(opening);
    co_return marks;
}

// With a token the service alone gets the mark; without one the keys from `guestKeys` are set to
// true in turn. Exceptions pass to the caller, which must change its state only after this has
// finished.
QCoro::Task<void> PlatformNotifications::setMarks(
    std::function<QCoro::Task<void>(std::string token)> onService,
    std::function<std::vector<std::string>(const std::string& prefix)> guestKeys) {
    const std::optional<std::string> token = account().token;
    if (token) {
        QCoro::Task<void> call = onService(*token);
        co_await std::move(call);
        co_return;
    }
    QCoro::Task<GuestMarks> opening = guestMarks();
    const GuestMarks guest = co_await std::move(opening);
    std::vector<std::string> marks = guestKeys(guest.prefix);
    for (std::string& key : marks) {
        QCoro::Task<void> writing = storeTrue(guest.store, std::move(key));
        co_await std::move(writing);
    }
}

QCoro::Task<void> PlatformNotifications::fetch() {
    // Every fetch takes the next number and compares it after each wait. If fetch 4 is waiting
    // when 5 starts, 4 finds 5 in `generation_` and stops without writing.
    const int g = ++generation_;
    // The items stay in place while loading, so the list does not go blank during a refresh.
    update([](PlatformNotificationState s) {
        s.loading = true;
        s.error.reset();
        return s;
    });
    std::optional<std::string> failure;
    try {
        // Read once, so the request and the choice between guest and service marks below rest on
        // the same token even if the session changes during a wait.
        const std::optional<std::string> token = account().token;
        QCoro::Task<std::string> identifying = identityKey(token);
        const std::string identity = co_await std::move(identifying);
        if (!current(g)) co_return;
        // Set after the check, so an overtaken fetch cannot point later marks at its own identity.
        identity_ = identity;
        const std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
        const std::string version = std::to_string(ref().read(versionProvider));
        QCoro::Task<PlatformNotificationFeed> call =
            api->notifications(token, kPlatformName, version, PlatformCancelToken());
        const PlatformNotificationFeed feed = co_await std::move(call);
        if (!current(g)) co_return;
        QCoro::Task<std::shared_ptr<SharedPreferencesStore>> opening = preferences().store();
        const std::shared_ptr<SharedPreferencesStore> store = co_await std::move(opening);
        if (!current(g)) co_return;
        const std::string prefix = keys::prefix(identity);
        const bool guest = !token;
        const std::set<std::string> read =
            guest ? markedIds(store.get(), prefix + ".guest.read.") : std::set<std::string>{};
        const std::set<std::string> acked =
            guest ? markedIds(store.get(), prefix + ".guest.ack.") : std::set<std::string>{};
        PlatformNotificationState next;
        next.items = feed.items;
        // Local marks can add a flag but not clear one the service has set. For a signed-in
        // account both sets are empty and the feed's flags stand.
        for (PlatformNotificationItem& item : next.items) {
            item.read = item.read || read.contains(item.id);
            item.acknowledged = item.acknowledged || acked.contains(item.id);
        }
        // A guest's count is taken after the merge: of 5 items, 1 read in the feed and 2 others
        // marked here, 2 are unread. A signed-in account takes the service's figure.
        next.unreadCount = guest ? std::count_if(next.items.begin(), next.items.end(),
                                                 [](const PlatformNotificationItem& i) { return !i.read; })
                                 : feed.unreadCount;
        std::vector<PlatformNotificationItem> shown = next.items;
        // The list is published before announcing, which may wait on the system and the store. If
        // announcing throws, the new items stay and the message lands in `error`.
        setState(std::move(next));
        QCoro::Task<void> announcing = announceNew(std::move(shown), prefix, store, feed.serverTime);
        co_await std::move(announcing);
    } catch (const PlatformApiException& e) {
        failure = e.message;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // An overtaken fetch leaves `loading` alone, since the newer one set it and will clear it
    // itself.
    if (!current(g)) co_return;
    update([&failure](PlatformNotificationState s) {
        // A failure sets the error beside the items already held.
        if (failure) s.error = failure;
        s.loading = false;
        return s;
    });
}

// Shows system notifications for items published since the last sync, then moves the sync mark
// forward.
QCoro::Task<void> PlatformNotifications::announceNew(std::vector<PlatformNotificationItem> items,
                                                     std::string prefix,
                                                     std::shared_ptr<SharedPreferencesStore> store,
                                                     std::int64_t serverTime) {
    // Without a store neither the sync mark nor the sent marks can be kept, so nothing is
    // announced.
    if (!store) co_return;
    // The service's clock is preferred because the mark is later compared with publishing times;
    // the device clock stands in when the feed gives no positive time.
    const std::int64_t now = serverTime > 0 ? serverTime : toEpochSeconds(appClock().now());
    const std::string syncKey = keys::lastSync(prefix);
    const std::optional<std::int64_t> last = store->getInt(syncKey);
    // The first fetch for an identity only sets the mark: the feed's backlog is not news.
    const bool announce =
        last && ref().read(appSettingProvider).showSystemNotifications && !ref().read(appVisibleProvider);
    if (announce) {
        std::vector<PlatformNotificationItem> fresh;
        // The comparison is strict: with the last sync at 1000, an item published at 1000 is left
        // out and one at 1001 is taken. The sent mark also stops an item that was shown before the
        // sync mark could move.
        for (const PlatformNotificationItem& item : items)
            if (!item.read && toEpochSeconds(item.publishedAt) > *last &&
                store->getBool(keys::sent(prefix, item)) != true)
                fresh.push_back(item);
        // Oldest first, so the notifications appear in publishing order and the cut below keeps
        // the oldest. With 5 fresh items and a limit of 3, the first 3 published are shown.
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const auto& a, const auto& b) { return a.publishedAt < b.publishedAt; });
        if (fresh.size() > kMaxAnnounced) fresh.resize(kMaxAnnounced);
        for (const PlatformNotificationItem& item : fresh) {
            QCoro::Task<void> showing =
                localNotificationService().show({item.id, item.title, item.summary, item.contentText});
            co_await std::move(showing);
            // Marked straight after showing. If the third of three fails, the sync mark does not
            // move, yet the first two are not shown again by the next fetch.
            QCoro::Task<void> marking = store->setBool(keys::sent(prefix, item), true);
            co_await std::move(marking);
        }
    }
    // Written even when nothing was announced, so items that arrived while the app was visible do
    // not turn up as news once it is hidden.
    QCoro::Task<void> syncing = store->setInt(syncKey, now);
    co_await std::move(syncing);
}

QCoro::Task<void> PlatformNotifications::markRead(std::string id) {
    return held(&PlatformNotifications::markReadHeld, std::move(id));
}

QCoro::Task<void> PlatformNotifications::markReadHeld(std::string id) {
    if (!mounted()) co_return;
    // The pointer is used just for this check, before the first wait; the update below looks the
    // item up again by id, as a fetch may have replaced the list.
    const PlatformNotificationItem* found = state().find(id);
    if (!found || found->read) co_return;
    try {
        // `id` lives in this coroutine's frame until the awaited call ends, so both callbacks can
        // hold it by reference.
        QCoro::Task<void> marking = setMarks(
            [this, &id](std::string token) {
                return ref()
                    .read(platformApiProvider)
                    ->markNotificationsRead({id}, kPlatformName, std::move(token), PlatformCancelToken());
            },
            [&id](const std::string& prefix) {
                return std::vector<std::string>{keys::guestRead(prefix, id)};
            });
        co_await std::move(marking);
    } catch (const std::exception&) {
        co_return; // the item stays unread; the next tap tries again
    }
    // The notifier may have been disposed during the wait, after which its state must not be
    // touched.
    if (!mounted()) co_return;
    update([&id](PlatformNotificationState s) {
        for (PlatformNotificationItem& item : s.items)
            if (item.id == id) item.read = true;
        s.unreadCount = decrement(s.unreadCount);
        return s;
    });
}

QCoro::Task<void> PlatformNotifications::markAllRead() {
    return held(&PlatformNotifications::markAllReadHeld);
}

QCoro::Task<void> PlatformNotifications::markAllReadHeld() {
    if (!mounted()) co_return;
    // The items shown now, not those of a fetch that lands meanwhile.
    std::vector<std::string> ids;
    for (const PlatformNotificationItem& item : state().items)
        ids.push_back(item.id);
    try {
        // With a token one call covers everything on the service's side and `ids` goes unused; a
        // guest gets one stored key per collected id.
        QCoro::Task<void> marking = setMarks(
            [this](std::string token) {
                return ref()
                    .read(platformApiProvider)
                    ->markAllNotificationsRead(kPlatformName, std::move(token), PlatformCancelToken());
            },
            [&ids](const std::string& prefix) {
                std::vector<std::string> marks;
                for (const std::string& id : ids)
                    marks.push_back(keys::guestRead(prefix, id));
                return marks;
            });
        co_await std::move(marking);
    } catch (const std::exception&) {
        // The state is left as it was, though a guest's keys written before the failure remain and
        // count at the next fetch.
        co_return;
    }
    if (!mounted()) co_return;
    update([](PlatformNotificationState s) {
        for (PlatformNotificationItem& item : s.items)
            item.read = true;
        s.unreadCount = 0;
        return s;
    });
}

QCoro::Task<bool> PlatformNotifications::acknowledge(PlatformNotificationItem item) {
    return held(&PlatformNotifications::acknowledgeHeld, std::move(item));
}

// Gives true once the mark has been stored and the state updated, and false on a failure or after
// disposal.
QCoro::Task<bool> PlatformNotifications::acknowledgeHeld(PlatformNotificationItem item) {
    if (!mounted()) co_return false;
    try {
        QCoro::Task<void> marking = setMarks(
            [this, &item](std::string token) {
                return ref()
                    .read(platformApiProvider)
                    ->acknowledgeNotification(item.id, kPlatformName, std::move(token),
                                              PlatformCancelToken());
            },
            [&item](const std::string& prefix) {
                // Acknowledging implies reading, so a guest gets both keys; otherwise the next
                // fetch would show the item as acknowledged but unread.
                return std::vector<std::string>{keys::guestAck(prefix, item.id),
                                                keys::guestRead(prefix, item.id)};
            });
        co_await std::move(marking);
    } catch (const std::exception&) {
        co_return false;
    }
    if (!mounted()) co_return false;
    const bool wasRead = item.read;
    update([&item, wasRead](PlatformNotificationState s) {
        for (PlatformNotificationItem& shown : s.items)
            if (shown.id == item.id) {
                shown.read = true;
                shown.acknowledged = true;
            }
        // With 3 unread, acknowledging an unread item leaves 2, while one handed in as read leaves
        // 3.
        if (!wasRead) s.unreadCount = decrement(s.unreadCount);
        return s;
    });
    // An acknowledged item also counts as shown, so its popup is not offered again on this device,
    // or today if it is a daily one.
    QCoro::Task<void> marking = markPopupShownHeld(item);
    co_await std::move(marking);
    co_return true;
}

QCoro::Task<std::optional<PlatformNotificationItem>>
PlatformNotifications::nextPopup(PlatformNotificationTrigger trigger) {
    return held(&PlatformNotifications::nextPopupHeld, trigger);
}

// Refreshes first, then offers the best candidate whose frequency still allows it. A failed
// refresh does not end the search, because the items already held are used. Nothing is marked
// here: the item is offered again until `markPopupShown` or `acknowledge` records it.
QCoro::Task<std::optional<PlatformNotificationItem>>
PlatformNotifications::nextPopupHeld(PlatformNotificationTrigger trigger) {
    QCoro::Task<void> refreshing = refresh();
    co_await std::move(refreshing);
    if (!mounted()) co_return std::nullopt;
    // Candidates are copies, because the state's list may be replaced while the store is being
    // opened.
    std::vector<PlatformNotificationItem> candidates;
    for (const PlatformNotificationItem& item : state().items)
        if (item.shouldOfferPopup() && item.hasTrigger(trigger)) candidates.push_back(item);
    if (candidates.empty()) co_return std::nullopt;
    // Higher priority wins, then the later publishing time: an old item of priority 2 goes before
    // a new one of priority 1. Full ties keep the feed's order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.priority != b.priority) return a.priority > b.priority;
        return a.publishedAt > b.publishedAt;
    });
    QCoro::Task<GuestMarks> opening = guestMarks();
    const GuestMarks guest = co_await std::move(opening);
    const std::string& prefix = guest.prefix;
    const std::shared_ptr<SharedPreferencesStore>& store = guest.store;
    const std::string today = keys::today();
    for (const PlatformNotificationItem& item : candidates) {
        const std::string key = keys::popup(prefix, item);
        switch (item.popup->frequency) {
        case PlatformNotificationPopupFrequency::everyTrigger:
            co_return item;
        case PlatformNotificationPopupFrequency::onceDevice:
            // Without a store there is no mark to find, so the popup is offered.
            if (store && store->getBool(key) == true) continue;
            co_return item;
        case PlatformNotificationPopupFrequency::daily:
            // The key holds the day of the last showing. Yesterday's text differs from today's, so
            // the popup is due again after local midnight.
            if (store && store->getString(key) == today) continue;
            co_return item;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> PlatformNotifications::markPopupShown(PlatformNotificationItem item) {
    return held(&PlatformNotifications::markPopupShownHeld, std::move(item));
}

// Records a showing under the key and value type that `nextPopupHeld` reads, so the two must
// change together.
QCoro::Task<void> PlatformNotifications::markPopupShownHeld(PlatformNotificationItem item) {
    if (!mounted()) co_return;
    // An item without popup settings is treated as once per device.
    const auto frequency =
        item.popup ? item.popup->frequency : PlatformNotificationPopupFrequency::onceDevice;
    // These popups are offered without looking at a mark, so there is nothing to write.
    if (frequency == PlatformNotificationPopupFrequency::everyTrigger) co_return;
    QCoro::Task<GuestMarks> opening = guestMarks();
    const GuestMarks guest = co_await std::move(opening);
    const std::string key = keys::popup(guest.prefix, item);
    const std::shared_ptr<SharedPreferencesStore>& store = guest.store;
    if (!store) co_return;
    // The daily form overwrites the earlier day, so one key per item version is enough.
    QCoro::Task<void> writing = frequency == PlatformNotificationPopupFrequency::daily
                                    ? store->setString(key, keys::today())
                                    : store->setBool(key, true);
    co_await std::move(writing);
}

// Passes on the system's answer without touching the state or the announcement setting.
QCoro::Task<bool> PlatformNotifications::requestSystemPermission() {
    QCoro::Task<bool> asking = localNotificationService().requestPermission();
    co_return co_await std::move(asking);
}

} // namespace orbelle
