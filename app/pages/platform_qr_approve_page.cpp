/*
 * Lets a signed-in device approve a computer's sign-in by QR code. The entry flow pushes the
 * scanner and then the confirm page, which loads the scan, lets the user pick devices to give up
 * when the quota is full, sends the approval and polls until the computer has used it or the code
 * has ended. The phase, scan, selection and messages form one shared state; handlers and
 * coroutines change it and then call rebuild(), which draws all content from it. busy_ admits one
 * approve or cancel request at a time, and polling belongs to the approved phase.
 */
#include "app/pages/platform_qr_approve_page.h"

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/string_utils.h"
#include "app/features/platform_account_glyphs.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "app/features/platform_login_page.h"
#include "app/features/platform_qr_login.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/scan_page.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orbelle {

// Runs the whole flow from the entry button. Without a session it only opens the login page and
// ends there, so the user starts the scan again after signing in. The context is a guarded pointer
// because each awaited route may outlive the widget that started it.
QCoro::Task<void> openPlatformScanLogin(QPointer<QWidget> context, ProviderContainer& ref) {
    if (!context) co_return;
    if (!ref.notifier(platformAccountProvider).token()) {
        const vessa::RouteFuture login = vessa::BaseNavigator::push(
            context, [](QWidget* parent) { return new PlatformLoginPage(parent); });
        co_await login;
        co_return;
    }
    // Shared between the builder and this coroutine: it is filled when the navigator builds the
    // page and turns null when the page is deleted, which the wait below watches for.
    auto scannerPage = std::make_shared<QPointer<QWidget>>();
    auto buildScanner = [scannerPage](QWidget* parent) {
        auto* page = new ScanPage(parent);
        *scannerPage = page;
        return page;
    };
    const vessa::RouteFuture scanner = vessa::BaseNavigator::push(context, std::move(buildScanner));
    const QVariant scanned = co_await scanner;
    // A scanner closed without a result gives a value that is no payload, and the flow ends
    // quietly.
    if (!context || !scanned.canConvert<PlatformQrPayload>()) co_return;
    // The approval page follows once the scanner's route has gone: a page pushed while the one
    // below still leaves would keep a transition tied to it.
    for (int frames = 0; *scannerPage && frames < 120; ++frames)
        co_await delay(std::chrono::milliseconds(16));
    // Reached when the scanner page is deleted or after 120 rounds of 16 ms, about 1.9 seconds, so
    // a lingering page cannot hold the approval back for good.
    if (!context) co_return;
    const PlatformQrPayload payload = scanned.value<PlatformQrPayload>();
    auto confirmPage = [payload](QWidget* parent) { return new PlatformQrConfirmPage(payload, parent); };
    const vessa::RouteFuture confirm = vessa::BaseNavigator::push(context, std::move(confirmPage));
    co_await confirm;
}

vessa::IconButton* createPlatformScanEntry(ProviderContainer& ref, QWidget* parent) {
    // The press handler is made before the button exists, so it reads the button through this
    // shared pointer, filled right after construction. The container is kept by plain pointer and
    // must outlive the button.
    auto self = std::make_shared<QPointer<vessa::IconButton>>();
    ProviderContainer* container = &ref;
    vessa::IconButton::Params params;
    params.icon = PlatformAccountGlyphs::scan();
    params.tooltip = QString::fromStdString(currentAppLocalizations().platformScanTitle());
    params.onPressed = [self, container] {
        if (QWidget* button = self->data()) detachFor(button, openPlatformScanLogin(button, *container));
    };
    auto* button = new vessa::IconButton(params, parent);
    *self = button;
    button->setObjectName("platform-scan-entry");
    return button;
}

namespace {

// The service's own words for a refusal; any other failure in the catalogue's.
std::string failureText(const std::exception_ptr& error) {
    const std::optional<PlatformApiException> refusal = platformRefusalOf(error);
    return refusal ? refusal->message : PlatformApiException().message;
}

std::optional<std::string> codeOf(const std::exception_ptr& error) {
    const std::optional<PlatformApiException> refusal = platformRefusalOf(error);
    return refusal ? refusal->code : std::nullopt;
}

// The refreshed scan a device-limit refusal carries: the computer as it was, the account's devices
// and quota from the refusal.
std::optional<PlatformQrScan> rescanFrom(const PlatformQrScan& current, const std::exception_ptr& error) {
    const std::optional<PlatformApiException> refusal = platformRefusalOf(error);
    // Applies to this one refusal code and only when it carries an object; a refusal without a
    // code also fails the comparison.
    if (!refusal || refusal->code != "DEVICE_LIMIT_EXCEEDED" || !refusal->data || !refusal->data->is_object())
        return std::nullopt;
    try {
        Json document = Json::object();
        document["desktop"] = {{"platform", current.platform},
                               {"model", current.model},
                               {"os_version", current.osVersion},
                               {"app_version", current.appVersion}};
        // Keys from the refusal replace equal ones already in the document.
        for (const auto& [key, value] : refusal->data->items())
            document[key] = value;
        // A refusal carries no code expiry of its own; the reader asks for one.
        if (!document.contains("expires_at")) document["expires_at"] = 0;
        return PlatformQrScan::fromJson(document);
    } catch (...) {
        // Data that cannot be read as a scan makes the caller show the refusal's plain message
        // instead.
        return std::nullopt;
    }
}

void addConfirmMessage(QVBoxLayout* column, const std::string& text, vessa::BannerLevel level,
                       const char* key) {
    auto* message = new InlineMessage(qs(text), level);
    message->setObjectName(key);
    column->addWidget(message);
}

} // namespace

PlatformQrConfirmPage::PlatformQrConfirmPage(PlatformQrPayload payload, QWidget* parent)
    : QWidget(parent), container_(containerOf(parent)), payload_(std::move(payload)) {
    setObjectName("platform-qr-confirm-page");
    page_ = new SimplePageBody({});
    fillPlatformPage(this, page_, qs(currentAppLocalizations().platformConfirmTitle()));
    rebuild();
    // Colours are read while the content is built, so a theme change needs a full rebuild.
    rebuildOnThemeChange(this, [this] { rebuild(); });
    detachFor(this, load());
}

PlatformQrConfirmPage::~PlatformQrConfirmPage() {
    // Leaving the page does not cancel the approval at the service.
    stopPoll();
}

std::optional<std::string> PlatformQrConfirmPage::token() const {
    return container_.notifier(platformAccountProvider).token();
}

// How many devices must be given up so that one more fits. With 3 used of 3 it is 3 + 1 - 3 = 1,
// with 5 of 3 it is 3, and with 2 of 3 it is 0. An unlimited account, or a scan without a device
// summary, needs none.
std::int64_t PlatformQrConfirmPage::need() const {
    if (!scan_ || !scan_->deviceSummary || scan_->deviceSummary->unlimited) return 0;
    const PlatformDeviceSummary& s = *scan_->deviceSummary;
    return std::clamp<std::int64_t>(s.used + 1 - s.limit, 0, s.used + 1);
}

// True when the device marked as current in the scan is among those chosen to be signed out.
bool PlatformQrConfirmPage::selfSelected() const {
    if (!scan_ || !scan_->deviceSummary) return false;
    for (const PlatformDevice& device : scan_->deviceSummary->devices)
        if (device.isCurrent)
            return std::find(selected_.begin(), selected_.end(), device.id) != selected_.end();
    return false;
}

// Choosing more devices than needed is allowed. With need() at 1 and only this device chosen, the
// count is met but approval still waits for the separate consent to being signed out here.
bool PlatformQrConfirmPage::canApprove() const {
    return std::int64_t(selected_.size()) >= need() && (!selfSelected() || selfLogoutAccepted_);
}

// Replaces the displayed state as a whole and draws it. Polling is stopped and not started again,
// even for the approved phase; busy_ and finishing_ are left as they are.
void PlatformQrConfirmPage::showState(PlatformConfirmPhase phase, std::optional<PlatformQrScan> scan,
                                      std::vector<std::int64_t> selected, bool selfLogoutAccepted,
                                      std::optional<std::string> error,
                                      std::optional<std::string> doneMessage) {
    stopPoll();
    phase_ = phase;
    scan_ = std::move(scan);
    selected_ = std::move(selected);
    selfLogoutAccepted_ = selfLogoutAccepted;
    error_ = std::move(error);
    doneMessage_ = std::move(doneMessage);
    rebuild();
}

// Adding a chosen device or removing an unchosen one leaves the list as it is, so an id never
// appears twice through here. Changes are refused during a request, which keeps the list the same
// as the one being sent.
void PlatformQrConfirmPage::setSelected(std::int64_t deviceId, bool on) {
    if (busy_) return;
    auto it = std::find(selected_.begin(), selected_.end(), deviceId);
    if (on && it == selected_.end()) selected_.push_back(deviceId);
    if (!on && it != selected_.end()) selected_.erase(it);
    // Consent holds only while this device is chosen; choosing it again asks again.
    if (!selfSelected()) selfLogoutAccepted_ = false;
    rebuild();
}

void PlatformQrConfirmPage::setSelfLogoutAccepted(bool on) {
    if (busy_) return;
    selfLogoutAccepted_ = on;
    rebuild();
}

// Fetches the scan once, when the page is built. Success leads to the ready phase; a missing
// session or any failure leads to the failed phase with a message.
QCoro::Task<void> PlatformQrConfirmPage::load() {
    QPointer<PlatformQrConfirmPage> self(this);
    const std::optional<std::string> session = token();
    if (!session) {
        phase_ = PlatformConfirmPhase::failed;
        error_ = currentAppLocalizations().platformScanLoginRequired();
        rebuild();
        co_return;
    }
    std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
    std::exception_ptr failure;
    std::optional<PlatformQrScan> scan;
    try {
        scan = co_await api->scanQr(payload_.qrId, payload_.scanSecret, *session);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been closed during the request, so no member is touched before this test.
    if (!self) co_return;
    if (scan) {
        scan_ = std::move(scan);
        phase_ = PlatformConfirmPhase::ready;
        error_.reset();
    } else {
        phase_ = PlatformConfirmPhase::failed;
        error_ = failureText(failure);
    }
    rebuild();
}

void PlatformQrConfirmPage::approve() {
    if (busy_ || !canApprove() || phase_ != PlatformConfirmPhase::ready) return;
    detachFor(this, runApprove());
}

// Sends one request with the page marked busy. The outer optional is empty when nothing was sent
// or the page is gone, and the caller must then return without touching the page. Otherwise the
// answer holds the failure, or a null pointer on success. The status in the reply is not used.
QCoro::Task<std::optional<PlatformQrConfirmPage::Answer>>
PlatformQrConfirmPage::busyRequest(Request request, bool clearError) {
    QPointer<PlatformQrConfirmPage> self(this);
    const std::optional<std::string> session = token();
    if (!session || busy_) co_return std::nullopt;
    busy_ = true;
    if (clearError) error_.reset();
    // Draws the buttons and checkboxes without handlers for the time of the request. Clearing
    // busy_ afterwards does not redraw; the caller does that once it has set the outcome.
    rebuild();
    std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
    std::exception_ptr failure;
    try {
        QCoro::Task<PlatformQrStatus> sent = request(*api, *session);
        co_await std::move(sent);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return std::nullopt;
    busy_ = false;
    co_return Answer{failure};
}

// Success starts the wait for the computer. A device-limit refusal with readable data keeps the
// page in the ready phase with a fresh device list, and any other failure also stays there, with
// its message above the form, so the user can try again.
QCoro::Task<void> PlatformQrConfirmPage::runApprove() {
    const Request confirm = [this](PlatformApi& api, std::string session) {
        return api.confirmQr(payload_.qrId, payload_.scanSecret, selected_, selfSelected(),
                             std::move(session));
    };
    QCoro::Task<std::optional<Answer>> sent = busyRequest(confirm, true);
    const std::optional<Answer> answer = co_await std::move(sent);
    if (!answer) co_return;
    const std::exception_ptr& failure = answer->failure;
    if (!failure) {
        phase_ = PlatformConfirmPhase::approved;
        startPoll();
    } else if (std::optional<PlatformQrScan> rescan = scan_ ? rescanFrom(*scan_, failure) : std::nullopt) {
        // The quota changed since the scan: the fresh list asks for a new choice.
        scan_ = std::move(rescan);
        // The old ids and the consent belonged to the previous list, so both are dropped with it.
        selected_.clear();
        selfLogoutAccepted_ = false;
        error_ = currentAppLocalizations().platformConfirmNeedsSelect();
    } else {
        error_ = failureText(failure);
    }
    rebuild();
}

// Cancelling is possible before the approval and while waiting for the computer, but not during a
// request or after an outcome.
void PlatformQrConfirmPage::cancel() {
    if (busy_) return;
    if (phase_ != PlatformConfirmPhase::ready && phase_ != PlatformConfirmPhase::approved) return;
    detachFor(this, runCancel());
}

// Withdraws the scan at the service. Polling goes on until the service has confirmed, so after a
// failed cancel the approved page still learns how the sign-in ended.
QCoro::Task<void> PlatformQrConfirmPage::runCancel() {
    const Request cancelScan = [this](PlatformApi& api, std::string session) {
        return api.cancelMobileQr(payload_.qrId, payload_.scanSecret, std::move(session));
    };
    QCoro::Task<std::optional<Answer>> sent = busyRequest(cancelScan, false);
    const std::optional<Answer> answer = co_await std::move(sent);
    if (!answer) co_return;
    if (!answer->failure) {
        stopPoll();
        phase_ = PlatformConfirmPhase::cancelled;
        doneMessage_ = currentAppLocalizations().platformQrCancelled();
    } else {
        error_ = failureText(answer->failure);
    }
    rebuild();
}

// Arms the timer for the next poll, one full period from now. Calling it again replaces a pending
// timer, so there is at most one.
void PlatformQrConfirmPage::startPoll() {
    stopPoll();
    QPointer<PlatformQrConfirmPage> self(this);
    timer_ = appClock().startTimer(kPollPeriod, [self] {
        if (!self) return;
        // This timer has fired, so its handle is dropped before startPoll() could try to cancel
        // it. The next one is armed before the request goes out; a slow answer therefore does not
        // delay polling, and several requests can be under way at once.
        self->timer_.reset();
        self->startPoll();
        detachFor(self.data(), self->poll());
    });
}

// Stops further polls but not a request already sent; poll() itself discards an answer that comes
// too late. Without a timer it does nothing.
void PlatformQrConfirmPage::stopPoll() {
    if (timer_) appClock().cancelTimer(*timer_);
    timer_.reset();
}

// Asks once how the scan stands. Consumed, cancelled, invalidated and expired are final and stop
// the timer; any other state leaves the page as it is.
QCoro::Task<void> PlatformQrConfirmPage::poll() {
    QPointer<PlatformQrConfirmPage> self(this);
    std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
    std::exception_ptr failure;
    std::optional<PlatformQrStatus> status;
    try {
        status = co_await api->qrScanStatus(payload_.qrId, payload_.scanSecret, PlatformCancelToken());
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer counts only while the page still waits for one: not once Cancel was pressed, nor
    // after an earlier final answer.
    if (!self || phase_ != PlatformConfirmPhase::approved || finishing_ || busy_) co_return;
    const AppLocalizations& l10n = currentAppLocalizations();
    if (status) {
        // The computer has used the approval, which is the successful end.
        if (status->state == "consumed") {
            stopPoll();
            co_await finish();
            co_return;
        }
        if (status->state == "cancelled") {
            stopPoll();
            phase_ = PlatformConfirmPhase::cancelled;
            doneMessage_ = l10n.platformQrCancelled();
        } else if (status->state == "invalidated") {
            stopPoll();
            phase_ = PlatformConfirmPhase::failed;
            error_ = l10n.platformQrInvalidatedHint();
        } else {
            co_return; // still waiting for the computer
        }
    } else if (codeOf(failure) == "GRANT_EXPIRED") {
        stopPoll();
        phase_ = PlatformConfirmPhase::failed;
        error_ = l10n.platformQrExpiredHint();
    } else {
        // Any other failure leaves the phase and the timer alone, so polling goes on and a later
        // final answer still replaces this message.
        error_ = failureText(failure);
    }
    rebuild();
}

// Completes a consumed approval. finishing_ is set before the wait for the logout, so the answer
// of an overlapping poll cannot run it a second time.
QCoro::Task<void> PlatformQrConfirmPage::finish() {
    QPointer<PlatformQrConfirmPage> self(this);
    finishing_ = true;
    // Read before the logout and kept, because the closing message depends on it too.
    const bool signedOutHere = selfSelected();
    if (signedOutHere) {
        // This installation gave its own slot to the computer: signed out here only.
        std::shared_ptr<PlatformAccount> account = container_.notifierPtr(platformAccountProvider);
        co_await account->logout(false);
        if (!self) co_return;
    }
    const AppLocalizations& l10n = currentAppLocalizations();
    phase_ = PlatformConfirmPhase::done;
    doneMessage_ = signedOutHere ? l10n.platformConfirmDoneSelf() : l10n.platformConfirmDone();
    // An earlier failed poll may have left its message behind.
    error_.reset();
    finishing_ = false;
    rebuild();
}

// Replaces both parts of the page. Widgets from the last build must not be kept elsewhere, and a
// change of state shows only after this call.
void PlatformQrConfirmPage::rebuild() {
    page_->setChildren({deviceCard(), phaseContent()});
}

QWidget* PlatformQrConfirmPage::deviceCard() {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [box, column] = layoutBox(this, {}, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* glyph = new vessa::GlyphIcon(PlatformAuthGlyphs::desktop());
    glyph->setIconSize(34);
    glyph->setColor(vessa::colorScheme(this).primary);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Until the scan has loaded, or when it names no model, a general title stands in.
    const std::string title = scan_ && !scan_->model.empty() ? scan_->model : l10n.platformConfirmDesktop();
    auto* titleText = simpleText(title, SimpleTextStyle::plan, this, false, true);
    titleText->setObjectName("platform-confirm-device-title");
    texts->addWidget(titleText);
    if (scan_) {
        std::string caption;
        // Joins the parts that are present: "14.2" and "1.3.0" give "14.2 · v1.3.0", and without
        // an OS version only "v1.3.0" remains.
        for (const std::string& part :
             {scan_->osVersion, scan_->appVersion.empty() ? std::string() : "v" + scan_->appVersion})
            if (!part.empty()) caption += (caption.empty() ? "" : " · ") + part;
        texts->addWidget(simpleText(caption, SimpleTextStyle::caption, this, true));
    }
    row->addLayout(texts, 1);
    column->addLayout(row);
    auto* hint = simpleText(l10n.platformConfirmHint(), SimpleTextStyle::body, this, true);
    hint->setSoftWrap(true);
    column->addWidget(hint);
    vessa::Card* card = createPlatformCard(24, QMarginsF(20, 20, 20, 20), box, this);
    card->setObjectName("platform-confirm-device");
    return card;
}

// Picks the content by the first matching case, so the order counts. A closing message wins over
// an error left from before, and an error replaces the waiting view. In the ready phase an error
// does not take over but appears inside the form, where the user can still act on it.
QWidget* PlatformQrConfirmPage::phaseContent() {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [box, column] = namedBox(this, "platform-confirm-content", {}, 14);
    QPointer<PlatformQrConfirmPage> self(this);
    auto closeButton = [&] {
        auto* close = new vessa::TextButton(qs(l10n.close()), [self] {
            if (self) vessa::Navigator::of(self)->maybePop();
        });
        close->setObjectName("platform-confirm-close");
        column->addWidget(close, 0, Qt::AlignHCenter);
    };
    if (phase_ == PlatformConfirmPhase::loading) {
        column->addWidget(new vessa::ActivityIndicator(), 0, Qt::AlignHCenter);
    } else if (doneMessage_) {
        addConfirmMessage(column, *doneMessage_, vessa::BannerLevel::success, "platform-confirm-done");
        closeButton();
    } else if (error_ && phase_ != PlatformConfirmPhase::ready) {
        addConfirmMessage(column, *error_, vessa::BannerLevel::error, "platform-confirm-error");
        closeButton();
    } else if (phase_ == PlatformConfirmPhase::approved) {
        addConfirmMessage(column, l10n.platformConfirmApprovedHint(), vessa::BannerLevel::info,
                          "platform-confirm-approved");
        column->addWidget(new vessa::ActivityIndicator(), 0, Qt::AlignHCenter);
        addCancelButton(column);
    } else {
        addApprovalForm(column);
    }
    return box;
}

void PlatformQrConfirmPage::addCancelButton(QVBoxLayout* column) {
    QPointer<PlatformQrConfirmPage> self(this);
    // During a request the button has no handler; cancel() would refuse the press as well.
    auto* cancel = new vessa::TextButton(
        qs(currentAppLocalizations().cancel()), busy_ ? std::function<void()>() : [self] {
            if (self) self->cancel();
        });
    cancel->setObjectName("platform-confirm-cancel");
    column->addWidget(cancel, 0, Qt::AlignHCenter);
}

// Builds the ready phase: an error if there is one, the quota, the device choice when room is
// needed, then the two buttons.
void PlatformQrConfirmPage::addApprovalForm(QVBoxLayout* column) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<PlatformQrConfirmPage> self(this);
    if (error_) addConfirmMessage(column, *error_, vessa::BannerLevel::error, "platform-confirm-error");
    // The conditional yields a temporary copy, which this reference keeps alive to the end of the
    // function.
    const std::optional<PlatformDeviceSummary>& summary = scan_ ? scan_->deviceSummary : std::nullopt;
    if (summary) {
        auto* quota =
            simpleText(summary->unlimited ? l10n.platformDeviceUnlimitedHint()
                                          : l10n.platformDeviceQuotaUsage(summary->used, summary->limit),
                       SimpleTextStyle::caption, this, true);
        quota->setObjectName("platform-confirm-quota");
        column->addWidget(quota);
    }
    // A positive need() implies a scan with a device summary, so the summary can be read here
    // without another test.
    if (need() > 0) {
        column->addWidget(
            simpleText(l10n.platformConfirmNeedsSelect(), SimpleTextStyle::caption, this, true));
        auto [listBox, list] = layoutBox(this, {}, 0);
        bool first = true;
        for (const PlatformDevice& device : summary->devices) {
            // A rule goes between rows, not above the first.
            if (!first) list->addWidget(createPlatformRule(vessa::colorScheme(this).outlineVariant));
            first = false;
            auto* icon = new vessa::GlyphIcon(device.desktop() ? PlatformAuthGlyphs::desktop()
                                                               : PlatformAuthGlyphs::device());
            icon->setIconSize(22);
            auto [titleBox, titleRow] = layoutBox<QHBoxLayout>(nullptr, {}, 8);
            auto* model = simpleText(device.model, SimpleTextStyle::body, this);
            model->setMaxLines(1);
            model->setOverflow(vessa::TextOverflow::ellipsis);
            titleRow->addWidget(model, 1);
            if (device.isCurrent)
                titleRow->addWidget(new SimpleStatusBadge(qs(l10n.platformDeviceCurrent()), true));
            const bool on = std::find(selected_.begin(), selected_.end(), device.id) != selected_.end();
            // The handler outlives this function and its copy of the summary, so it takes the id
            // by value rather than the device.
            const std::int64_t id = device.id;
            std::function<void(bool)> change;
            if (!busy_)
                change = [self, id](bool value) {
                    if (self) self->setSelected(id, value);
                };
            auto* row = ListItem::checkbox(
                {.leading = icon,
                 .title = titleBox,
                 .subtitle = simpleText(device.osVersion, SimpleTextStyle::caption, this, true)},
                on, std::move(change));
            row->setObjectName("platform-confirm-device-row");
            row->setProperty("deviceId", qlonglong(device.id));
            list->addWidget(row);
        }
        vessa::Card* card = createPlatformCard(20, QMarginsF(0, 0, 0, 0), listBox, this);
        card->setObjectName("platform-confirm-devices");
        column->addWidget(card);
        // The warning and its consent box appear as soon as this device is chosen and go with the
        // rebuild after it is removed.
        if (selfSelected()) {
            addConfirmMessage(column, l10n.platformConfirmSelfLogoutHint(), vessa::BannerLevel::warning,
                              "platform-confirm-self-warning");
            std::function<void(bool)> accept;
            if (!busy_)
                accept = [self](bool value) {
                    if (self) self->setSelfLogoutAccepted(value);
                };
            auto* acceptRow = ListItem::checkbox(
                {.title = simpleText(l10n.platformConfirmSelfLogoutAccept(), SimpleTextStyle::body, this)},
                selfLogoutAccepted_, std::move(accept));
            acceptRow->setObjectName("platform-confirm-self-accept");
            column->addWidget(acceptRow);
        }
    }
    // The same condition approve() tests, so the button has a handler only when a press would be
    // accepted in this phase.
    const bool enabled = !busy_ && canApprove();
    auto* approve =
        new vessa::FilledButton(qs(busy_ ? l10n.platformConfirmBusy() : l10n.platformConfirmAction()),
                                enabled ? std::function<void()>([self] {
                                    if (self) self->approve();
                                })
                                        : nullptr,
                                platformAuthButtonStyle(this));
    approve->setObjectName("platform-confirm-approve");
    approve->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(approve);
    addCancelButton(column);
}

} // namespace orbelle
