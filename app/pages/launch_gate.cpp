/*
 * Covers the application's content with a mascot and a progress line while launch steps run, then
 * swaps in a child built on demand. The gate's refresh makes the whole decision from the timeout
 * flag, the run state and initProvider, and it runs again on provider changes and when the timer
 * fires. The launch view listens for itself to the launch step and the account's sync step, so its
 * text moves on without the gate.
 */
#include "app/pages/launch_gate.h"

#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/providers/app.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/provider.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/wrenly_mascot.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QPainter>

namespace orbelle {

namespace {

constexpr double kLaunchMascotSize = 132;
constexpr int kLaunchViewSpacing = 16;

WrenlyMascotTheme launchMascotTheme(const QWidget* context) {
    return vessa::Theme::brightnessOf(context) == vessa::Brightness::dark ? WrenlyMascotTheme::dark
                                                                          : WrenlyMascotTheme::light;
}

} // namespace

void precacheLaunchViewPicture(double devicePixelRatio, QObject* context) {
    precacheMascotPicture(WrenlyMascotState::connecting, kLaunchMascotSize, devicePixelRatio, context);
}

QString simpleLaunchStepText(std::optional<LaunchStep> step, std::optional<PlatformSyncStep> syncStep) {
    if (!step) return qs(currentAppLocalizations().loading());
    // A sync step counts only during the account step; in the other steps it is ignored even when
    // passed.
    if (*step == LaunchStep::account && syncStep) return qs(label(*syncStep));
    return qs(label(*step));
}

// ---- the launch view ----

SimpleLaunchView::SimpleLaunchView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("simple-launch");
    WrenlyMascotConfig config;
    config.state = WrenlyMascotState::connecting;
    config.size = kLaunchMascotSize;
    config.theme = launchMascotTheme(this);
    config.semanticLabel = qs(currentAppLocalizations().loading());
    mascot_ = new WrenlyMascot(config, this);
    step_ = new vessa::Text(QString(), this);
    step_->setObjectName("simple-launch-step");
    step_->setTextAlign(vessa::TextAlign::center);
    // Generic parameters let one lambda serve both listeners, whose state types differ; refresh
    // reads the values afresh instead of using the arguments.
    auto again = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(currentLaunchStepProvider, again));
    subscriptions_.add(
        container_.listen(orbelle::select(platformAccountProvider, &PlatformAccountState::step), again));
    // Needs mascot_ and step_ to exist, so it comes after both are made, and it fills in the text
    // that was created empty.
    refresh();
}

QString SimpleLaunchView::stepText() const {
    return step_->text();
}

void SimpleLaunchView::refresh() {
    const std::optional<LaunchStep> step = container_.read(currentLaunchStepProvider);
    std::optional<PlatformSyncStep> syncStep;
    if (step == LaunchStep::account) syncStep = container_.read(platformAccountProvider).step;
    step_->setText(simpleLaunchStepText(step, syncStep));
    vessa::TextStyle style = vessa::AppTextStyle::footnote.of(this);
    style.color = vessa::Theme::of(this).colorScheme().onSurfaceVariant;
    step_->setStyle(style);
    WrenlyMascotConfig config = mascot_->config();
    config.theme = launchMascotTheme(this);
    config.semanticLabel = qs(currentAppLocalizations().loading());
    mascot_->setConfig(config);
    // New text can wrap to another number of lines, so the block is centred again even though the
    // view's size is unchanged.
    relayout();
    update();
}

bool SimpleLaunchView::event(QEvent* event) {
    if (event->type() == vessa::Theme::changeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        refresh();
    return QWidget::event(event);
}

void SimpleLaunchView::relayout() {
    const QSize mascot = mascot_->sizeHint();
    // The 32 is the 16 pixel margin on both sides; the maximum keeps a very narrow view from
    // asking for a negative width.
    const int textWidth = std::max(0, width() - 32);
    const int textHeight = step_->heightForWidth(textWidth);
    const int total = mascot.height() + kLaunchViewSpacing + textHeight;
    // Mascot, gap and text are centred as one block: with a mascot 132 high and text 20 high the
    // total is 168, so in a view 640 high the top is at 236.
    const int top = (height() - total) / 2;
    mascot_->setGeometry((width() - mascot.width()) / 2, top, mascot.width(), mascot.height());
    step_->setGeometry(16, top + mascot.height() + kLaunchViewSpacing, textWidth, textHeight);
}

void SimpleLaunchView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void SimpleLaunchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), vessa::colorOf(vessa::SurfaceLevel::page, vessa::Theme::of(this).colorScheme()));
}

// ---- the gate ----

SimpleLaunchGate::SimpleLaunchGate(ProviderContainer& container, ChildBuilder child, QWidget* parent)
    : QWidget(parent), container_(container), build_(std::move(child)) {
    setObjectName("simple-launch-gate");
    // Started before the first decision; when no launch is running, the refresh below cancels it
    // at once.
    startTimer();
    auto again = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(initProvider, again));
    // A step starting is the launch sequence moving on: decide again.
    subscriptions_.add(container_.listen(currentLaunchStepProvider, again));
    refresh();
}

SimpleLaunchGate::~SimpleLaunchGate() {
    cancelTimer();
}

void SimpleLaunchGate::startTimer() {
    startTimerFor(this, &SimpleLaunchGate::timer_, kLaunchTimeout, [](SimpleLaunchGate& gate) {
        // Nothing sets this back to false, so after the timeout the gate cannot return to the
        // launch view.
        gate.timedOut_ = true;
        gate.refresh();
    });
}

void SimpleLaunchGate::cancelTimer() {
    if (!timer_) return;
    appClock().cancelTimer(*timer_);
    timer_.reset();
}

void SimpleLaunchGate::refresh() {
    // All three must hold for the launch view to show: time left, a launch sequence attached and
    // initialisation not finished.
    const bool launching = !timedOut_ && runState().isAttaching && !container_.read(initProvider);
    launching_ = launching;
    if (launching) {
        if (!timer_) {
            // The sequence started after the child showed: the launch view still gives way in time.
            startTimer();
        }
        if (!view_) view_ = new SimpleLaunchView(container_, this);
        view_->setGeometry(rect());
        view_->show();
        view_->raise();
        // Hidden, not destroyed, so a child that was already showing keeps its state until the
        // launch view gives way.
        if (child_) child_->hide();
        return;
    }
    cancelTimer();
    if (view_) {
        // Its mascot's tickers stop with it.
        view_->deleteLater();
        view_->hide();
        view_ = nullptr;
    }
    if (!child_) {
        // The builder must return a widget, as the result is used unchecked. Should the child be
        // destroyed elsewhere, the pointer turns null and the next refresh builds another.
        child_ = build_(this);
        child_->setParent(this);
    }
    child_->setGeometry(rect());
    // Needed even for a new child, because setParent leaves a widget hidden.
    child_->show();
}

void SimpleLaunchGate::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both are sized, the hidden one too, so a later swap does not show an outdated geometry.
    if (view_) view_->setGeometry(rect());
    if (child_) child_->setGeometry(rect());
}

} // namespace orbelle
