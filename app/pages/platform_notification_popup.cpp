/*
 * Shows the service's notifications as pop-ups over the app. The host listens for desktop
 * notification taps, account changes and core status changes. Each of these, and the start-up run,
 * ends in opening the centre or in a check that passes a gate, waits for things to settle, asks
 * the feed for an item and shows it in the dialog. A check lasts until its dialog closes, so later
 * triggers wait in the queue. The dialog holds only an item id and rebuilds itself from the feed's
 * state. Coroutines here hold a QPointer to their widget and test it after a wait before touching
 * members.
 */
#include "app/pages/platform_notification_popup.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/platform_notification_actions.h"
#include "app/pages/platform_notification_pages.h"
#include "app/providers/app.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_notifications.h"
#include "app/services/dialogs.h"
#include "app/services/local_notification.h"
#include "app/services/window.h"
#include "app/widgets/simple_view.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/foundation/single_child.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/text/text.h"

#include <QTimer>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// An item without pop-up data counts as not required.
bool requiredPopup(const PlatformNotificationItem& item) {
    return item.popup && item.popup->mode == PlatformNotificationPopupMode::required;
}

} // namespace

// ---- the dialog ----

PlatformNotificationPopupDialog::PlatformNotificationPopupDialog(ProviderContainer& container,
                                                                 std::string itemId, QWidget* parent)
    : QWidget(parent), container_(container), itemId_(std::move(itemId)) {
    setObjectName("notification-popup-dialog");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Back and Escape ask the dialog first: a required pop-up stays until it is acknowledged.
    new vessa::PopGuard(this, [this](QWidget*) -> QCoro::Task<bool> { co_return !required_; });
    // The first content is built here directly; the subscription below only brings later changes.
    show(container_.read(platformNotificationsProvider).find(itemId_));
    // Rebuilt on the next turn: the dialog's own button may be what changed the state.
    subscriptions_.add(
        container_.listen(platformNotificationsProvider,
                          [this](const PlatformNotificationState*, const PlatformNotificationState&) {
                              // The item is looked up when the timer fires, not when the change
                              // arrives, so several changes in one turn all show the newest state
                              // and the repeats stop at the comparison in show(). With the dialog
                              // as context object, the timer does nothing once the dialog is gone.
                              QTimer::singleShot(0, this, [this] {
                                  show(container_.read(platformNotificationsProvider).find(itemId_));
                              });
                          }));
}

PlatformNotificationPopupDialog::~PlatformNotificationPopupDialog() = default;

// Builds the whole alert anew for the item, or for a missing item when null. Exactly one of shown_
// and shownMissing_ is set afterwards; both are unset before the first call, so that call always
// builds. An item equal to the one shown changes nothing, which keeps the present buttons alive
// when the feed changes elsewhere.
void PlatformNotificationPopupDialog::show(const PlatformNotificationItem* item) {
    if (item ? (shown_ && *shown_ == *item) : shownMissing_) return;
    const AppLocalizations& l10n = currentAppLocalizations();
    vessa::AlertDialogParams params;
    close_ = details_ = action_ = acknowledge_ = nullptr;
    if (!item) {
        shown_.reset();
        shownMissing_ = true;
        // An item that has left the feed can no longer be acknowledged, so the guard must let the
        // dialog close.
        required_ = false;
        params.title = qs(l10n.platformNotificationCenter());
        close_ = new vessa::TextButton(qs(l10n.close()), [this] { closeDialog(); });
        params.actions = {close_};
    } else {
        // Kept as a copy: the pointer leads into the feed's state, while the buttons need the item
        // later.
        shown_ = *item;
        shownMissing_ = false;
        required_ = requiredPopup(*item);
        params.title = qs(item->title);
        auto* content = new QWidget;
        content->setMaximumWidth(520);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        const bool hasImage = item->imageUrl && !item->imageUrl->empty();
        if (hasImage) column->addWidget(new PlatformNotificationImage(*item->imageUrl, 20, content));
        auto* text =
            new vessa::Text(qs(item->contentText.empty() ? item->summary : item->contentText), content);
        text->setObjectName("notification-popup-text");
        text->setSoftWrap(true);
        column->addWidget(text);
        params.content = content;
        if (!required_) {
            close_ = new vessa::TextButton(qs(l10n.close()), [this] { closeDialog(); });
            params.actions.push_back(close_);
        }
        // Details are offered only when the item has a body text or a picture; one with nothing
        // but a summary already shows it here.
        if (!item->contentText.empty() || hasImage) {
            details_ =
                new vessa::TextButton(qs(l10n.platformNotificationViewDetails()), [this] { viewDetails(); });
            params.actions.push_back(details_);
        }
        if (hasPlatformNotificationAction(*item)) {
            const QString label = qs(item->action.label && !item->action.label->empty()
                                         ? *item->action.label
                                         : l10n.platformNotificationViewDetails());
            action_ = new vessa::TextButton(label, [this] { runAction(); });
            params.actions.push_back(action_);
        }
        if (required_) {
            // Starts without a handler, so a rebuild while an acknowledgement is being recorded
            // does not make the button pressable again. acknowledge() gives the handler back if
            // recording fails.
            acknowledge_ = new vessa::TextButton(qs(l10n.platformNotificationAcknowledge()), nullptr);
            if (!acknowledging_) acknowledge_->setOnPressed([this] { detachFor(this, acknowledge()); });
            params.actions.push_back(acknowledge_);
        }
    }
    if (close_) close_->setObjectName("notification-popup-close");
    if (details_) details_->setObjectName("notification-popup-details");
    if (action_) action_->setObjectName("notification-popup-action");
    if (acknowledge_) acknowledge_->setObjectName("notification-popup-acknowledge");
    // The guarded pointer is null on the first build, where the delete does nothing. Later the old
    // alert goes before the new one takes its place in the layout.
    delete alert_;
    alert_ = new vessa::AlertDialog(params, this);
    layout()->addWidget(alert_);
}

// Pops with true as the dialog's result, which runCheck() awaits but does not read. Without a
// navigator above the dialog nothing happens.
void PlatformNotificationPopupDialog::closeDialog() {
    if (vessa::Navigator* navigator = vessa::Navigator::maybeOf(this)) navigator->pop(QVariant(true));
}

// Navigator and id are taken before closing, because this dialog may not outlive the pop. A
// required dialog stays open and the detail page is pushed on the root navigator over it.
void PlatformNotificationPopupDialog::viewDetails() {
    vessa::Navigator* root = vessa::rootNavigatorKey().currentState();
    const std::string id = itemId_;
    if (!required_) closeDialog();
    if (!root) return;
    auto page = [id](QWidget* parent) -> QWidget* { return new PlatformNotificationDetailPage(id, parent); };
    (void)vessa::BaseNavigator::push(root, std::move(page));
}

// Everything the action needs is copied to locals before the dialog may close, and the task is
// tied to the root navigator instead of the dialog, so closing the dialog does not end the action.
void PlatformNotificationPopupDialog::runAction() {
    if (!shown_) return;
    QPointer<vessa::Navigator> root(vessa::rootNavigatorKey().currentState());
    PlatformNotificationItem item = *shown_;
    ProviderContainer* container = &container_;
    if (!required_) closeDialog();
    if (!root) return;
    // A required dialog stays open while the action runs.
    detachFor(root.data(), runPlatformNotificationAction(root.data(), *container, std::move(item)));
}

// Records the acknowledgement and closes the dialog only when that succeeded. On failure the
// dialog stays, the button works again and a banner tells the user.
QCoro::Task<void> PlatformNotificationPopupDialog::acknowledge() {
    if (acknowledging_ || !shown_) co_return;
    QPointer<PlatformNotificationPopupDialog> self(this);
    acknowledging_ = true;
    // acknowledging_ refuses a second run, and the button loses its handler to match.
    if (acknowledge_) acknowledge_->setOnPressed(nullptr);
    PlatformNotificationItem item = *shown_;
    QCoro::Task<bool> recording =
        container_.notifier(platformNotificationsProvider).acknowledge(std::move(item));
    const bool ok = co_await std::move(recording);
    if (!self) co_return;
    acknowledging_ = false;
    if (ok) {
        closeDialog();
        co_return;
    }
    // The feed may have changed meanwhile, so this is whichever button the dialog has now, or none
    // if the item is gone or no longer required.
    if (acknowledge_) acknowledge_->setOnPressed([this] { detachFor(this, acknowledge()); });
    dialogs().showBanner(qs(currentAppLocalizations().platformRequestFailed()), BannerLevel::error);
}

// ---- the host ----

PlatformNotificationPopupHost::PlatformNotificationPopupHost(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("notification-popup-host");
    taps_ =
        localNotificationService().taps().listen([this](const std::string& id) { openFromNotification(id); });
    {
        // A session that already has its subscription when the host is built is not a sign-in;
        // noting its token here keeps the next account update from being taken for one.
        PlatformAccount& account = container_.notifier(platformAccountProvider);
        if (account.token() && account.state().subscription) loginCheckedFor_ = account.token();
    }
    subscriptions_.add(container_.listen(platformAccountProvider, [this](const PlatformAccountState* previous,
                                                                         const PlatformAccountState& next) {
        const std::optional<std::string>& token = container_.notifier(platformAccountProvider).token();
        const auto emailOf = [](const PlatformAccountState* s) {
            return s && s->subscription ? s->subscription->email : std::string();
        };
        // A sign-in: the first subscription of a session, with or without an e-mail.
        const bool newEmail = emailOf(previous).empty() && !emailOf(&next).empty();
        // Example: a subscription without an e-mail arrives for a new token, so newSession asks
        // for a check and the token is noted. If the e-mail follows, newEmail asks once more.
        // Later updates of that session match neither. Signing out clears the note, so the next
        // sign-in counts again.
        const bool newSession = token && next.subscription && loginCheckedFor_ != token;
        if (!token) loginCheckedFor_.reset();
        if (!newEmail && !newSession) return;
        if (token && next.subscription) loginCheckedFor_ = token;
        requestCheck(PlatformNotificationTrigger::login);
    }));
    subscriptions_.add(
        container_.listen(coreStatusProvider, [this](const CoreStatus* previous, const CoreStatus& next) {
            // Only the change to connected counts; a repeated connected status asks for nothing.
            if (next == CoreStatus::connected && (!previous || *previous != CoreStatus::connected))
                requestCheck(PlatformNotificationTrigger::connect);
        }));
    QPointer<PlatformNotificationPopupHost> self(this);
    runAfterFrame([self] {
        if (self) detachFor(self.data(), self->startUp());
    });
}

PlatformNotificationPopupHost::~PlatformNotificationPopupHost() {
    // The tap callback captures the host, so its subscription is let go before the members are
    // destroyed.
    taps_ = Subscription();
}

void PlatformNotificationPopupHost::setChild(QWidget* child) {
    // child_ stays a guarded pointer: whoever built the child may delete it.
    QWidget* shown = child_;
    vessa::adoptFillingChild(this, shown, child);
    child_ = shown;
}

void PlatformNotificationPopupHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

// The order matters: the notification service is initialized before it is asked for the tap that
// launched the app, and that tap is handled before the launch check. If the centre is on the
// navigator by then, check() finds a page to pop and shows no pop-up over it.
QCoro::Task<void> PlatformNotificationPopupHost::startUp() {
    QPointer<PlatformNotificationPopupHost> self(this);
    QCoro::Task<void> initializing = localNotificationService().initialize();
    co_await std::move(initializing);
    if (!self) co_return;
    QCoro::Task<std::optional<std::string>> asking = localNotificationService().initialPayload();
    const std::optional<std::string> payload = co_await std::move(asking);
    if (!self) co_return;
    if (payload) openFromNotification(*payload);
    QCoro::Task<void> checking = check(PlatformNotificationTrigger::launch);
    co_await std::move(checking);
}

void PlatformNotificationPopupHost::requestCheck(PlatformNotificationTrigger trigger) {
    detachFor(this, check(trigger));
}

// Lets one check run at a time. A trigger arriving during a check or an open pop-up goes to the
// queue, but one turned away by the conditions below is not queued and not tried again.
QCoro::Task<void> PlatformNotificationPopupHost::check(PlatformNotificationTrigger trigger) {
    if (checkRunning_ || popupShowing_) {
        queue_.request(trigger); // waits behind the running check, or is dropped
        co_return;
    }
    vessa::Navigator* root = vessa::rootNavigatorKey().currentState();
    // Nothing pops up over a hidden window, without a service, or over another page or dialog.
    if (!container_.read(platformConfiguredProvider) || !container_.read(appVisibleProvider) || !root ||
        root->canPop())
        co_return;
    if (!queue_.request(trigger)) co_return;
    checkRunning_ = true;
    QPointer<PlatformNotificationPopupHost> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = runCheck(trigger);
        co_await std::move(running);
    } catch (...) {
        // Held back so that the flags and the queue are reset after a failure too; otherwise no
        // later check could start.
        failure = std::current_exception();
    }
    if (!self) co_return;
    checkRunning_ = false;
    popupShowing_ = false;
    // Must follow the clearing of the flags, or the waiting trigger would only be queued again.
    if (const std::optional<PlatformNotificationTrigger> next = queue_.complete()) requestCheck(*next);
    if (failure) std::rethrow_exception(failure);
}

// Returns only when the dialog has closed, or earlier when there is no item to show or the host is
// gone.
QCoro::Task<void> PlatformNotificationPopupHost::runCheck(PlatformNotificationTrigger trigger) {
    QPointer<PlatformNotificationPopupHost> self(this);
    if (trigger == PlatformNotificationTrigger::launch) {
        QCoro::Task<void> waiting = waitForInitialization();
        co_await std::move(waiting);
    }
    co_await delay(kSettleDelay);
    if (!self) co_return;
    PlatformNotifications& feed = container_.notifier(platformNotificationsProvider);
    QCoro::Task<std::optional<PlatformNotificationItem>> deciding = feed.nextPopup(trigger);
    const std::optional<PlatformNotificationItem> item = co_await std::move(deciding);
    if (!item || !self) co_return;
    popupShowing_ = true;
    // Recorded first: a dialog the user never closes still counts as shown.
    QCoro::Task<void> marking = feed.markPopupShown(*item);
    co_await std::move(marking);
    if (!self) co_return;
    auto* dialog = new PlatformNotificationPopupDialog(container_, item->id);
    const bool dismissible = !requiredPopup(*item);
    QCoro::Task<std::optional<bool>> showing = dialogs().showCommonDialog<bool>(dialog, nullptr, dismissible);
    co_await std::move(showing);
}

// Waits at most 60 rounds of 100 ms, 6 seconds in all, then returns whether or not initialization
// has finished.
QCoro::Task<void> PlatformNotificationPopupHost::waitForInitialization() {
    QPointer<PlatformNotificationPopupHost> self(this);
    for (int round = 0; round < kInitRounds; ++round) {
        if (!self || container_.read(initProvider)) co_return;
        co_await delay(kInitRound);
    }
}

// Serves both taps while running and the tap that launched the app. Without a root navigator only
// the window comes forward.
void PlatformNotificationPopupHost::openFromNotification(const std::string& id) {
    detachFor(this, orbelle::window().show());
    vessa::Navigator* root = vessa::rootNavigatorKey().currentState();
    if (!root) return;
    detachFor(this, openPlatformNotificationsAt(root, id));
}

} // namespace orbelle
