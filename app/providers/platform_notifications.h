// The service's notification feed as the screens read it: fetched for the signed-in account or for
// this installation as a guest, with read and acknowledged marks (on the service when signed in, in
// the preferences store for a guest), the pop-up decision for a trigger, and new unread items
// announced as desktop notifications while the window is hidden.
//
//   auto& feed = container.notifier(platformNotificationsProvider);
//   co_await feed.refresh();                       // joins a fetch in flight for the same account
//   std::optional<PlatformNotificationItem> item =
//       co_await feed.nextPopup(PlatformNotificationTrigger::launch);
//   if (item) co_await feed.markPopupShown(*item); // before the dialog shows
#pragma once

#include "app/common/async_utils.h"
#include "app/models/platform_notification.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orbelle {

class SharedPreferencesStore;

struct PlatformNotificationState {
    std::vector<PlatformNotificationItem> items; // in the service's order, local marks applied
    std::int64_t unreadCount = 0;
    bool loading = false;
    std::optional<std::string> error; // the last fetch failure's text
    bool operator==(const PlatformNotificationState&) const = default;

    // The item of that id, or null.
    const PlatformNotificationItem* find(const std::string& id) const;
};

// The mark keys in the preferences store, all under one prefix per identity.
namespace platform_notification_keys {
// "wrenly.notifications." and the first 16 hex digits of the identity's SHA-256.
std::string prefix(const std::string& identity);
std::string lastSync(const std::string& prefix);
std::string sent(const std::string& prefix, const PlatformNotificationItem& item);
std::string guestRead(const std::string& prefix, const std::string& id);
std::string guestAck(const std::string& prefix, const std::string& id);
std::string popup(const std::string& prefix, const PlatformNotificationItem& item);
// Today's local date on the application clock, "YYYY-MM-DD".
std::string today();
} // namespace platform_notification_keys

class PlatformNotifications final : public Notifier<PlatformNotificationState> {
public:
    PlatformNotificationState build() override;

    // Starts a fetch, or joins the one in flight for the same account. Does nothing while the
    // service is not configured; a failure lands in the state's error, never here.
    QCoro::Task<void> refresh();
    // Marks one item read; a read or unknown item sends nothing. A failed call changes nothing.
    QCoro::Task<void> markRead(std::string id);
    QCoro::Task<void> markAllRead();
    // Records the acknowledgement (and the pop-up as shown); false when the service refused it.
    QCoro::Task<bool> acknowledge(PlatformNotificationItem item);
    // The item to pop up for the trigger, after a fresh fetch: higher priority first, then newer.
    QCoro::Task<std::optional<PlatformNotificationItem>> nextPopup(PlatformNotificationTrigger trigger);
    // Remembers the showing by the pop-up's frequency (once, today, or not at all).
    QCoro::Task<void> markPopupShown(PlatformNotificationItem item);
    // Whether the system shows local notifications: on this desktop, whether a notification server
    // answers. Never fails.
    QCoro::Task<bool> requestSystemPermission();

    // The name the service knows this system by.
    static constexpr const char* kPlatformName = "linux";
    // At most this many system notifications per fetch.
    static constexpr std::size_t kMaxAnnounced = 3;

private:
    struct AccountKeys {
        std::string email;
        std::optional<std::string> token;
    };
    AccountKeys account();
    QCoro::Task<void> refreshHeld();
    QCoro::Task<void> fetch();
    QCoro::Task<std::string> identityKey(std::optional<std::string> token);
    // The identity of the latest fetch, else the one of the current account.
    QCoro::Task<std::string> markIdentity();
    struct GuestMarks {
        std::string prefix;                            // of the mark keys of the marking identity
        std::shared_ptr<SharedPreferencesStore> store; // null while it did not open
    };
    QCoro::Task<GuestMarks> guestMarks();
    // Sets marks on the service when signed in, else as the guest's marks of the keys `guestKeys`
    // names for the guest's prefix. Throws what the service or the store throws.
    QCoro::Task<void> setMarks(std::function<QCoro::Task<void>(std::string token)> onService,
                               std::function<std::vector<std::string>(const std::string& prefix)> guestKeys);
    QCoro::Task<void> announceNew(std::vector<PlatformNotificationItem> items, std::string prefix,
                                  std::shared_ptr<SharedPreferencesStore> store, std::int64_t serverTime);
    QCoro::Task<void> markReadHeld(std::string id);
    QCoro::Task<void> markAllReadHeld();
    QCoro::Task<bool> acknowledgeHeld(PlatformNotificationItem item);
    QCoro::Task<std::optional<PlatformNotificationItem>> nextPopupHeld(PlatformNotificationTrigger trigger);
    QCoro::Task<void> markPopupShownHeld(PlatformNotificationItem item);
    bool current(int generation) const { return mounted() && generation == generation_; }

    int generation_ = 0;
    std::optional<SharedFuture<void>> inFlight_;
    std::string inFlightKey_;
    std::uint64_t fetchSerial_ = 0;
    std::optional<std::string> identity_;
    // What the account held at its last change: a new e-mail or token fetches again.
    std::string seenEmail_;
    std::optional<std::string> seenToken_;
};
extern const NotifierProvider<PlatformNotifications> platformNotificationsProvider;

} // namespace orbelle
