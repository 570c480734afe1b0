// The pop-ups of the service's notifications. The host wraps the window's content once: after the
// launch, a sign-in and a new connection it asks the feed for the item to pop up (one check at a
// time, the latest waiting trigger after it) and shows it in the pop-up dialog; a tapped desktop
// notification brings the window forward and opens the centre on its item.
//
//   auto* host = new PlatformNotificationPopupHost(container, parent);
//   host->setChild(content);
#pragma once

#include "app/common/subscription.h"
#include "app/models/platform_notification.h"
#include "app/platform/platform_notification_routing.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/overlays/alert_dialog.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

namespace orbelle {

class ProviderContainer;

// One item as a dialog, rebuilt from the feed: a required one has no Close, ignores Escape, back and
// the barrier, and stays until "Got it" is recorded. An item gone from the feed leaves a short
// "Notification center" dialog with Close.
class PlatformNotificationPopupDialog : public QWidget {
    Q_OBJECT
public:
    PlatformNotificationPopupDialog(ProviderContainer& container, std::string itemId,
                                    QWidget* parent = nullptr);
    ~PlatformNotificationPopupDialog() override;

    vessa::AlertDialog* alert() const { return alert_; }
    bool required() const { return required_; }
    // The action buttons by role; null when the dialog does not offer it.
    vessa::TextButton* closeButton() const { return close_; }
    vessa::TextButton* detailsButton() const { return details_; }
    vessa::TextButton* actionButton() const { return action_; }
    vessa::TextButton* acknowledgeButton() const { return acknowledge_; }
    bool acknowledging() const { return acknowledging_; }

private:
    void show(const PlatformNotificationItem* item);
    void closeDialog();
    void viewDetails();
    void runAction();
    QCoro::Task<void> acknowledge();

    ProviderContainer& container_;
    std::string itemId_;
    std::optional<PlatformNotificationItem> shown_;
    bool shownMissing_ = false;
    bool required_ = false;
    bool acknowledging_ = false;
    QPointer<vessa::AlertDialog> alert_;
    QPointer<vessa::TextButton> close_, details_, action_, acknowledge_;
    SubscriptionBag subscriptions_;
};

class PlatformNotificationPopupHost : public QWidget {
    Q_OBJECT
public:
    PlatformNotificationPopupHost(ProviderContainer& container, QWidget* parent = nullptr);
    ~PlatformNotificationPopupHost() override;

    // The content; it fills the host.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // Runs a pop-up check for the trigger, or queues it behind the running one.
    void requestCheck(PlatformNotificationTrigger trigger);
    bool checkRunning() const { return checkRunning_; }
    bool popupShowing() const { return popupShowing_; }

    static constexpr int kInitRounds = 60;
    static constexpr std::chrono::milliseconds kInitRound{100};
    static constexpr std::chrono::milliseconds kSettleDelay{350};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> startUp();
    QCoro::Task<void> check(PlatformNotificationTrigger trigger);
    QCoro::Task<void> runCheck(PlatformNotificationTrigger trigger);
    QCoro::Task<void> waitForInitialization();
    void openFromNotification(const std::string& id);

    ProviderContainer& container_;
    QPointer<QWidget> child_;
    bool checkRunning_ = false;
    bool popupShowing_ = false;
    PlatformNotificationCheckQueue queue_;
    // The session whose first subscription already triggered the sign-in check.
    std::optional<std::string> loginCheckedFor_;
    Subscription taps_;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
