/*
 * Shows the QR sign-in attempt: the code or a glyph, the phase texts, a countdown and a refresh
 * button. State changes and a one-second timer both lead to rebuild, which works out the values
 * behind the getters and then renews the body, so pointers to its children hold only until the
 * next rebuild. The panel also bounds the attempt: the constructor starts it after a frame and the
 * destructor cancels it. Polling and the exchange are left to PlatformQrLogin, whose state is only
 * read here.
 */
#include "app/features/platform_qr_panel.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "app/features/platform_qr_login.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/qr_code_view.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace orbelle {

namespace {

// The QR box: the code on white, or the status glyph on a raised surface.
class QrBox : public QWidget {
public:
    // Without a payload code_ stays null, which is also how paintEvent picks the background. Both
    // children are centred in the 224 box: 4 + 216 + 4 for the code, 76 + 72 + 76 for the glyph.
    QrBox(std::optional<QString> payload, bool faded, QWidget* parent) : QWidget(parent), faded_(faded) {
        setFixedSize(224, 224);
        if (payload) {
            code_ = new QrCodeView(*payload, 216, nullptr, this);
            code_->setGeometry(4, 4, 216, 216);
        } else {
            icon_ = new vessa::GlyphIcon(PlatformAuthGlyphs::qrCode(), this);
            icon_->setIconSize(72);
            icon_->setGeometry(76, 76, 72, 72);
            restyle();
        }
    }

protected:
    // Like the tabs, the glyph reads its colour once the box is in the window's theme.
    bool event(QEvent* event) override {
        if (platformRestyleEvent(event)) restyle();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 24, 24);
        const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
        painter.fillPath(path, code_ ? QColor(Qt::white) : scheme.surfaceContainerHigh);
        // Qt paints children after their parent, so the veil mutes the background and leaves the
        // glyph on top at full strength.
        if (faded_) {
            QColor veil = scheme.surface;
            veil.setAlphaF(0.88);
            painter.fillPath(path, veil);
        }
    }

private:
    void restyle() {
        // There is no glyph to recolour while the box shows a code.
        if (icon_) icon_->setColor(vessa::Theme::of(this).colorScheme().onSurfaceVariant);
    }

    QrCodeView* code_ = nullptr;
    vessa::GlyphIcon* icon_ = nullptr;
    bool faded_;
};
} // namespace

// ---- QR texts ----

std::pair<std::string, std::string> platformQrStatusTexts(const PlatformQrState& state) {
    const AppLocalizations& l = currentAppLocalizations();
    switch (state.phase) {
    // The panel is built before its first start() runs, so idle already reads as creating.
    case PlatformQrPhase::idle:
    case PlatformQrPhase::creating:
        return {l.platformQrCreating(), l.platformQrCreatingHint()};
    case PlatformQrPhase::waiting:
        return {l.platformQrWaiting(), l.platformQrWaitingHint()};
    case PlatformQrPhase::scanned:
        return {l.platformQrScanned(), l.platformQrScannedHint()};
    case PlatformQrPhase::exchanging:
        return {l.platformQrExchanging(), l.platformQrExchangingHint()};
    case PlatformQrPhase::success:
        return {l.platformQrApproved(), l.platformQrApprovedHint()};
    case PlatformQrPhase::cancelled:
        return {l.platformQrCancelled(), l.platformQrCancelledHint()};
    case PlatformQrPhase::expired:
        return {l.platformQrExpired(), l.platformQrExpiredHint()};
    case PlatformQrPhase::invalidated:
        return {l.platformQrInvalidated(), l.platformQrInvalidatedHint()};
    case PlatformQrPhase::needsPhoneConfirm:
        return {l.platformQrNeedsConfirm(), l.platformQrNeedsConfirmHint()};
    case PlatformQrPhase::unknown:
        return {l.platformQrUnknown(), l.platformQrUnknownHint()};
    case PlatformQrPhase::conflict:
        return {l.platformQrConflict(), l.platformQrConflictHint()};
    case PlatformQrPhase::failed:
        return {l.platformQrCreateFailed(), l.platformQrCreateFailedHint()};
    }
    // Reached only with a value outside the enum. The switch has no default, so compilers that
    // check enum switches can point out a phase without texts.
    return {l.platformQrCreating(), l.platformQrCreatingHint()};
}

std::int64_t platformQrSecondsLeft(std::int64_t expiresAt) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count();
    // With the clock at 1000, an expiry of 1060 gives 60, one of 995 gives 0 and one of 5000 gives
    // 999.
    return std::clamp<std::int64_t>(expiresAt - now, 0, 999);
}

// ---- QR panel ----

PlatformQrPanel::PlatformQrPanel(ProviderContainer& container, std::function<void()> onSuccess,
                                 QWidget* parent)
    : QWidget(parent), container_(container), onSuccess_(std::move(onSuccess)) {
    setObjectName("platform-qr-panel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Subscribed before the first rebuild and the delayed start, so the phases of the new attempt
    // reach the panel.
    listenFor(this, subscriptions_, container_, platformQrLoginProvider,
              [](PlatformQrPanel& panel, const PlatformQrState& state) {
                  panel.rebuild();
                  // The success state may be announced again; the flag lets the callback run once
                  // at most in the life of this panel.
                  if (state.phase == PlatformQrPhase::success && !panel.succeeded_) {
                      panel.succeeded_ = true;
                      // The callback may close the page and delete this panel, so it runs after
                      // the listener has returned, and only if the panel still exists by then.
                      runAfterFrame([self = QPointer<PlatformQrPanel>(&panel)] {
                          if (self && self->onSuccess_) self->onSuccess_();
                      });
                  }
              });
    rebuild();
    QPointer<PlatformQrPanel> self(this);
    // A fresh code once the panel is on screen.
    std::shared_ptr<PlatformQrLogin> qr = container_.notifierPtr(platformQrLoginProvider);
    // If the panel goes before the frame, its destructor has already called cancel. Starting then
    // would leave an attempt that no panel ends, hence the check of self.
    runAfterFrame([self, qr] {
        if (self) detachFor(qr, qr->start());
    });
    tick();
}

// Reads the container, so the container has to outlive the panel.
PlatformQrPanel::~PlatformQrPanel() {
    if (timer_) appClock().cancelTimer(*timer_);
    std::shared_ptr<PlatformQrLogin> qr = container_.notifierPtr(platformQrLoginProvider);
    detachFor(qr, qr->cancel());
}

// Time passing is not a state change, so the countdown needs its own trigger. Each timer fires
// once and tick sets the next after the rebuild; the chain ends when the panel is gone.
void PlatformQrPanel::tick() {
    QPointer<PlatformQrPanel> self(this);
    timer_ = appClock().startTimer(std::chrono::seconds(1), [self] {
        if (!self) return;
        self->rebuild();
        self->tick();
    });
}

QString PlatformQrPanel::title() const {
    return title_;
}
QString PlatformQrPanel::hint() const {
    return hint_;
}
QString PlatformQrPanel::expiresText() const {
    return expires_;
}
bool PlatformQrPanel::showsCode() const {
    return showsCode_;
}

void PlatformQrPanel::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    const PlatformQrState& state = container_.read(platformQrLoginProvider);
    const std::int64_t left = state.code ? platformQrSecondsLeft(state.code->expiresAt) : 0;
    const bool active =
        state.code && state.phase != PlatformQrPhase::creating && state.phase != PlatformQrPhase::success;
    // In the waiting phase, 60 seconds left shows the code and the countdown. At 0 both go and the
    // glyph appears on a veiled box, even before a poll has moved the phase to expired. In success
    // the glyph has no veil, because active is false.
    showsCode_ = active && left > 0;
    const auto [title, hint] = platformQrStatusTexts(state);
    const bool waiting = state.phase == PlatformQrPhase::waiting || state.phase == PlatformQrPhase::scanned;
    title_ = qs(title);
    hint_ = qs(hint);
    expires_ = waiting && left > 0 ? qs(l10n.platformQrExpiresIn(left)) : QString();

    // Cleared before the body is renewed, so refreshButton() does not return a button of the old
    // body when the new one has none.
    refresh_ = nullptr;
    QVBoxLayout* column = renewPlatformBody(this, body_, 10);
    auto* box =
        new QrBox(showsCode_ ? std::optional(QString::fromStdString(state.code->payload())) : std::nullopt,
                  active && !showsCode_, body_);
    box->setObjectName("platform-qr-box");
    column->addWidget(box, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto* titleText = new PlatformAuthText(title_, vessa::AppTextStyle::title3, body_, true);
    titleText->setTextAlign(vessa::TextAlign::center);
    titleText->setObjectName("platform-qr-title");
    column->addWidget(titleText);
    auto* hintText = new PlatformAuthText(hint_, vessa::AppTextStyle::caption1, body_, false, true);
    hintText->setTextAlign(vessa::TextAlign::center);
    column->addWidget(hintText);
    // Messages show only while polling goes on, where they report a refusal that did not end the
    // attempt. In the other phases the title and hint speak alone.
    if (state.message && waiting)
        column->addWidget(new InlineMessage(qs(*state.message), vessa::BannerLevel::error, body_));
    if (!expires_.isEmpty()) {
        auto* expires = new PlatformAuthText(expires_, vessa::AppTextStyle::footnote, body_, false, true);
        expires->setTextAlign(vessa::TextAlign::center);
        expires->setObjectName("platform-qr-expires");
        column->addWidget(expires);
    }
    if (state.canRestart()) {
        std::shared_ptr<PlatformQrLogin> qr = container_.notifierPtr(platformQrLoginProvider);
        // The handler holds the notifier and not the panel. start() moves the phase to creating,
        // which does not allow a restart, so the rebuild that follows leaves this button out until
        // the attempt ends.
        auto* refresh =
            new vessa::FilledButton(qs(l10n.platformQrRefresh()), [qr] { detachFor(qr, qr->start()); });
        refresh->setObjectName("platform-qr-refresh");
        refresh->setParent(body_);
        column->addWidget(refresh, 0, Qt::AlignHCenter);
        refresh_ = refresh;
    }
}

} // namespace orbelle
