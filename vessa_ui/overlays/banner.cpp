/*
 * Shows short messages as banners that drop in from the top of a host widget, can be dragged away
 * and leave after a time. A message passes from show() through the merge check and the waiting
 * queue into entries_, which is kept newest first. Each change of that list goes through
 * setEntries(), which matches the banner widgets to the entries and places them. A banner reports
 * drags, taps and the end of its exit back through callbacks carrying its id. An entry therefore
 * leaves in two steps: hide() marks it invisible and starts the exit, and remove() erases it once
 * the exit has ended. While a banner is dragged, timers and queue stand still.
 */
#include "vessa_ui/overlays/banner.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vessa {

using namespace std::chrono_literals;

namespace {
// After this time a banner may give way to a waiting message. Info and success without an action
// hide at 3 s, before it runs out, so it matters for the longer-lived levels.
constexpr auto kBannerSettleTime = 3150ms;
constexpr auto kBannerExitTime = 170ms;
constexpr std::size_t kBannerQueueLimit = 8;
constexpr double kBannerGap = 8;
constexpr double kBannerMinHeight = 52;

// Critical damping for this stiffness and mass would be 2 × √256 = 32. With 27.2 the ratio is
// 0.85, so a banner slightly overshoots its target before it rests.
const SpringDescription& bannerSpring() {
    static const SpringDescription spring{.mass = 1, .stiffness = 256, .damping = 27.2};
    return spring;
}

// The bounds are infinite because the spring carries drop_ past 1 and an upward drag makes drag_
// negative.
AnimationController* bannerUnboundedController(double value, QObject* parent) {
    return new AnimationController({.lowerBound = -std::numeric_limits<double>::infinity(),
                                    .upperBound = std::numeric_limits<double>::infinity(),
                                    .value = value},
                                   parent);
}
} // namespace

std::chrono::milliseconds bannerDisplayTime(BannerLevel level) {
    switch (level) {
    case BannerLevel::info:
    case BannerLevel::success:
        return 3s;
    case BannerLevel::warning:
        return 5s;
    case BannerLevel::error:
        return 6s;
    }
    return 3s;
}

// No value means the level has no tint of its own, and the painter falls back to the theme's
// surface colour.
std::optional<QColor> bannerFillOf(BannerLevel level, const ColorScheme& scheme) {
    switch (level) {
    case BannerLevel::info:
        return std::nullopt;
    case BannerLevel::success:
        return successContainer(scheme);
    case BannerLevel::warning:
        return warningContainer(scheme);
    case BannerLevel::error:
        return scheme.errorContainer;
    }
    return std::nullopt;
}

QColor bannerContentOf(BannerLevel level, const ColorScheme& scheme) {
    switch (level) {
    case BannerLevel::info:
        return scheme.onSurface;
    case BannerLevel::success:
        return onSuccessContainer(scheme);
    case BannerLevel::warning:
        return onWarningContainer(scheme);
    case BannerLevel::error:
        return scheme.onErrorContainer;
    }
    return scheme.onSurface;
}

// A banner with an action stays at least 6 s so there is time to tap it: an info goes from 3 s to
// 6 s, an error keeps its 6 s.
std::chrono::milliseconds BannerMessage::duration() const {
    const auto time = bannerDisplayTime(level);
    return onTap && time < 6s ? std::chrono::milliseconds(6s) : time;
}

namespace banner_rules {
// Keeps at least 8 above the banner: 0 + 0 gives 8, while a safe area of 47 with no inset gives
// 47.
double layerTop(double safeAreaTop, double topInset) {
    return std::max(safeAreaTop + topInset, 8.0);
}
// Leaves 8 on each side up to a width of 556: 400 gives 384, 600 gives 556, and anything under 16
// gives 0 instead of a negative width.
double bannerWidth(double availableWidth) {
    return std::clamp(availableWidth - 16.0, 0.0, 556.0);
}
// Upward drags (negative) follow the finger one to one. Downward ones meet growing resistance and
// never reach 40: a distance of 40 moves the banner about 14.2.
double dragOffset(double distance) {
    if (distance <= 0) return distance;
    return 40.0 * (1.0 - 1.0 / (1.0 + 0.55 * distance / 40.0));
}
// Up is negative. Either a quick upward flick or a drag past half the way out is enough: with top
// 8 and height 52 the limit is an offset of −30.
bool dismisses(double velocity, double offset, double top, double height) {
    return velocity <= -700.0 || offset <= -(top + height) / 2.0;
}
} // namespace banner_rules

// ---- one banner ----

Banner::Banner(const BannerMessage& message, bool stacked, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), id_(message.id), level_(message.level), stacked_(stacked),
      callbacks_(std::move(callbacks)), text_(message.text), label_(std::make_unique<TextPainter>()),
      pane_(std::make_unique<LiquidGlassPane>(this)) {
    setObjectName("banner");
    attachPointerParticipant(this, this);
    installKitAccessibility();
    // drop_ is a fraction, 0 before entering and 1 at rest; drag_ is an offset added to the
    // position; fade_ is an opacity that begins at 1.
    drop_ = bannerUnboundedController(0, this);
    drag_ = bannerUnboundedController(0, this);
    fade_ = new AnimationController({.duration = kBannerExitTime, .value = 1.0}, this);
    for (AnimationController* c : {drop_, drag_, fade_}) {
        connect(c, &Animation::valueChanged, this, &Banner::motionChanged);
        // A finished settle lands exactly on its target.
        auto land = [this, c] {
            // This runs on both value and status changes, so it waits until the controller has
            // stopped, whichever signal tells of it.
            if (c->isRunning()) return;
            auto it = settleTargets_.find(c);
            if (it == settleTargets_.end()) return;
            const double target = it->second;
            // The target is erased before setValue(), because that can signal a change and call
            // this again; the second call then finds no target and returns.
            settleTargets_.erase(it);
            if (c->value() != target) c->setValue(target);
        };
        connect(c, &Animation::valueChanged, this, land);
        connect(c, &Animation::statusChanged, this, land);
    }
    // Fading alone doesn't change the geometry, so the repaint has to be asked for here.
    connect(fade_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    label_->setMaxLines(3);
    label_->setOverflow(TextOverflow::ellipsis);
    label_->setText(text_);
    setAccessibleName(text_);
    restyle();
    // Banners enter visible; the host never creates one already leaving.
    settle(drop_, 0, 1);
}

Banner::~Banner() {
    // The recognizers hold callbacks that capture this banner, so they are released while the
    // members those callbacks use still exist.
    dragRecognizer_.reset();
    tapRecognizer_.reset();
    pane_->dispose();
    // A banner taken away mid-drag must not leave its host paused.
    if (dragging_) {
        dragging_ = false;
        if (callbacks_.onDragging) callbacks_.onDragging(false);
    }
}

// Looks up whatever depends on the ancestors or the level: the glass scope, the text style and
// colour, and the reading direction. Without a glass scope the pane is cleared, and paintEvent()
// draws the plain surface.
void Banner::restyle() {
    glass_ = LiquidGlassScope::of(this);
    if (!glass_) pane_->clear();
    label_->setStyle(
        AppTextStyle::subheadline.of(this, true).withColor(bannerContentOf(level_, colorScheme(this))));
    label_->setRightToLeft(layoutDirection() == Qt::RightToLeft);
    update();
}

// The host calls this for each visible entry on every change of its list, so the style is rebuilt
// only when the level differs. The banner keeps its id, motion and place.
void Banner::setMessage(const BannerMessage& message, Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    const bool restyles = message.level != level_;
    level_ = message.level;
    text_ = message.text;
    label_->setText(text_);
    setAccessibleName(text_);
    if (restyles) restyle();
    update();
}

QString Banner::text() const {
    return text_;
}

double Banner::drop() const {
    return drop_->value();
}
double Banner::dragValue() const {
    return drag_->value();
}
double Banner::fade() const {
    return fade_->value();
}

// 36 is the text inset of 18 on both sides and 24 is 12 above and below. Text 20 high gives 44,
// raised to 52; text 60 high gives 84. Rounding the width down means the text is measured no wider
// than it is later painted, so it can't need more lines on screen than were counted here.
double Banner::surfaceHeight(double width) const {
    label_->layout(0, std::max(0.0, std::floor(width) - 36));
    return std::max(kBannerMinHeight, label_->size().height() + 24.0);
}

// The widget is larger than the visible banner by the shadow margin on each side, as a widget
// can't paint outside its own rectangle. Hit tests and drag limits use this inner rectangle.
QRectF Banner::surfaceRect() const {
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void Banner::paintEvent(QPaintEvent*) {
    const QRectF box = surfaceRect();
    if (box.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = colorScheme(this);
    const std::optional<QColor> fill = bannerFillOf(level_, scheme);
    const SurfaceLevel level = scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
    // Only a stacked banner fades as it leaves.
    const int alpha = stacked_ ? int(std::lround(std::clamp(fade_->value(), 0.0, 1.0) * 255)) : 255;
    LiquidGlassFade::push(&painter, QPointF(), alpha, [&](QPainter* p) {
        if (glass_) {
            const BoxShadow shadow{
                .color = withOpacity(scheme.shadow, 0.04), .offset = {0, 2}, .blurRadius = 10};
            LiquidGlassPaintOptions options;
            options.shadows = std::span<const BoxShadow>(&shadow, 1);
            pane_->paint(p, box, LiquidGlassCorners::circular(24), LiquidGlassStyle::banner(scheme, fill),
                         options);
        } else {
            const QPainterPath outline = roundedSuperellipsePath(box, BorderRadius::circular(24));
            // A soft elevation-3 shadow in a few widening rings.
            QColor shadow = withOpacity(scheme.shadow, 0.6);
            // The rings overlap, so the shade builds up toward the banner: just outside its edge
            // several faint fills add up, at the outermost edge only one. With a shadow alpha of
            // 0.6 each ring has 0.015. The 1.5 shift moves the shadow down.
            for (int i = 6; i >= 1; --i) {
                QColor ring = shadow;
                ring.setAlphaF(shadow.alphaF() * 0.025);
                p->fillPath(roundedSuperellipsePath(box.adjusted(-i, -i + 1.5, i, i + 1.5),
                                                    BorderRadius::circular(24 + i)),
                            ring);
            }
            p->fillPath(outline, fill.value_or(colorOf(level, scheme)));
        }
        const double textWidth = std::max(0.0, box.width() - 36);
        label_->layout(0, textWidth);
        const double textHeight = label_->size().height();
        // Centres the text vertically but keeps at least 12 above it: text 20 high in a box of 52
        // starts at 16.
        label_->paint(p,
                      QPointF(box.left() + 18, box.top() + std::max(12.0, (box.height() - textHeight) / 2)));
    });
}

bool Banner::event(QEvent* event) {
    // Theme and glass scope are found through the ancestors, so a new parent calls for a restyle
    // as much as a changed theme does.
    const QEvent::Type type = event->type();
    if (type == Theme::changeEventType() || type == LiquidGlassScope::changeEventType() ||
        type == QEvent::ParentChange || type == QEvent::LayoutDirectionChange)
        restyle();
    return QWidget::event(event);
}

// The recorded target lets the landing handler put the controller exactly on `to` when the spring
// stops. Code that takes over the controller must erase it first, or the handler would pull the
// value back.
void Banner::settle(AnimationController* controller, double from, double to, double velocity) {
    settleTargets_[controller] = to;
    controller->animateWith(std::make_shared<SpringSimulation>(bannerSpring(), from, to, velocity));
}

// The host repeats this call for each entry on every sync, so an unchanged value must do nothing;
// otherwise the exit would start again.
void Banner::setShowing(bool showing) {
    if (showing == showing_) return;
    showing_ = showing;
    if (!showing) exit();
}

void Banner::exit() {
    exiting_ = true;
    // A drag that ended in a dismissal started no return, so drag_ still holds its offset and the
    // banner leaves from where the finger let go.
    drag_->stop();
    settleTargets_.erase(drag_);
    if (stacked_) fade_->animateTo(0, kBannerExitTime, Curves::easeIn());
    // drop_ may still have 1 recorded as its entry target. Left there, it would make the landing
    // handler set the banner back in place at the end of the exit.
    settleTargets_.erase(drop_);
    drop_->animateTo(0, kBannerExitTime, Curves::easeIn());
    // Either signal can bring the end of the run, and exited_ makes sure onExited is called once.
    // The connections are stored before the direct call below, so that call can disconnect them
    // too.
    auto finish = [this] {
        if (drop_->isRunning() || exited_) return;
        exited_ = true;
        disconnect(exitValue_);
        disconnect(exitStatus_);
        if (callbacks_.onExited) callbacks_.onExited();
    };
    exitValue_ = connect(drop_, &Animation::valueChanged, this, finish);
    exitStatus_ = connect(drop_, &Animation::statusChanged, this, finish);
    finish(); // nothing to animate
}

void Banner::dragStart() {
    if (!showing_) return;
    dragging_ = true;
    // Starting from the current offset lets a banner caught at −20 on its way back go on from −20
    // instead of jumping to the finger's zero.
    dragDistance_ = drag_->value();
    // The target goes before the stop: if stopping signals a change, the landing handler would
    // otherwise find the target and jump drag_ to 0.
    settleTargets_.erase(drag_);
    drag_->stop();
    if (callbacks_.onDragging) callbacks_.onDragging(true);
}

void Banner::dragUpdate(double primaryDelta) {
    if (!dragging_) return;
    // The raw distance is kept apart from the shown offset because the resistance applies to the
    // whole drag. Two steps of 20 down add up to 40 and show about 14.2; adding damped steps would
    // give another result.
    dragDistance_ += primaryDelta;
    drag_->setValue(banner_rules::dragOffset(dragDistance_));
}

void Banner::dragEnd(double velocity) {
    if (!dragging_) return;
    dragging_ = false;
    // Before the first layout the surface can have no height, so the minimum stands in for it in
    // the halfway test.
    const double height = surfaceRect().height() > 0 ? surfaceRect().height() : kBannerMinHeight;
    if (banner_rules::dismisses(velocity, drag_->value(), layerTop_, height)) {
        // onDragging(false) isn't sent on this path: the host's dismiss() ends the drag itself
        // before it hides the banner.
        if (callbacks_.onDismiss) callbacks_.onDismiss();
        return;
    }
    if (callbacks_.onDragging) callbacks_.onDragging(false);
    settle(drag_, drag_->value(), 0, velocity);
}

void Banner::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (!event.isDown() || !showing_) return;
    // A press on the shadow margin lies inside the widget but not on the banner, so it is ignored.
    if (!surfaceRect().contains(event.localPosition(this))) return;
    if (!dragRecognizer_) {
        dragRecognizer_ = std::make_unique<DragGestureRecognizer>(DragAxis::vertical);
        dragRecognizer_->onStart = [this](const DragStartDetails&) { dragStart(); };
        dragRecognizer_->onUpdate = [this](const DragUpdateDetails& d) {
            dragUpdate(d.primaryDelta.value_or(0));
        };
        dragRecognizer_->onEnd = [this](const DragEndDetails& d) { dragEnd(d.primaryVelocity.value_or(0)); };
        // A cancelled drag ends with no velocity, so only the distance decides: past halfway it
        // still dismisses, otherwise the banner springs back.
        dragRecognizer_->onCancel = [this] { dragEnd(0); };
    }
    dragRecognizer_->setTouchSlop(MediaQuery::of(this).touchSlop);
    dragRecognizer_->addPointer(event);
    // The same press goes to both recognizers, as it may yet turn into a drag or a tap. A banner
    // without an action listens only for the drag.
    if (callbacks_.onTap) {
        if (!tapRecognizer_) {
            tapRecognizer_ = std::make_unique<TapGestureRecognizer>();
            tapRecognizer_->onTap = [this] {
                // Checked again at the tap, because between press and release the banner may have
                // begun to leave or been given a message without an action.
                if (showing_ && callbacks_.onTap) callbacks_.onTap();
            };
        }
        tapRecognizer_->setTouchSlop(MediaQuery::of(this).touchSlop);
        tapRecognizer_->addPointer(event);
    }
}

KitAccessibleInfo Banner::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::AlertMessage;
    info.hasPress = showing_ && bool(callbacks_.onTap);
    return info;
}

void Banner::accessiblePress() {
    if (showing_ && callbacks_.onTap) callbacks_.onTap();
}

// ---- host ----

BannerHost::BannerHost(QWidget* parent) : QWidget(parent) {
    setObjectName("banner-host");
}

BannerHost::~BannerHost() {
    // Set first, so that remove() and setDragging() return at once when a banner reports back
    // while the host is being destroyed.
    disposing_ = true;
    cancelTimers();
    queue_.clear();
    banners_.clear();
    // Banners report to the host as they go (a drag that ends): let them go while it still exists.
    qDeleteAll(findChildren<Banner*>(QString(), Qt::FindDirectChildrenOnly));
}

void BannerHost::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
    // A newly parented widget lands on top of its siblings, so the banners must be raised above
    // the child again.
    for (auto& [id, banner] : banners_)
        if (banner) banner->raise();
}

void BannerHost::setStacked(bool stacked) {
    if (stacked == stacked_) return;
    stacked_ = stacked;
    layoutBanners();
}

void BannerHost::setTopInset(double inset) {
    if (inset == topInset_) return;
    topInset_ = inset;
    layoutBanners();
}

// The search begins with `context` itself and goes up through its parents; a null context or no
// host above gives null.
BannerHost* BannerHost::maybeOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* host = qobject_cast<BannerHost*>(const_cast<QWidget*>(w))) return host;
    return nullptr;
}

double BannerHost::layerTop() const {
    return banner_rules::layerTop(MediaQuery::of(this).padding.top(), topInset_);
}

// entries_ also holds banners that are still leaving. The result is a copy, newest first, so
// callers may change entries_ while they use it.
std::vector<BannerEntry> BannerHost::visibleEntries() const {
    std::vector<BannerEntry> out;
    for (const BannerEntry& e : entries_)
        if (e.visible) out.push_back(e);
    return out;
}

bool BannerHost::hasTimers(int id) const {
    return hideTimers_.contains(id) || settleTimers_.contains(id);
}

Banner* BannerHost::bannerOf(int id) const {
    auto it = banners_.find(id);
    return it == banners_.end() ? nullptr : it->second.data();
}

void BannerHost::show(const QString& message, BannerLevel level, std::function<void()> onTap) {
    if (message.isEmpty() || disposing_) return;
    BannerMessage m{.id = nextId_++, .text = message, .level = level, .onTap = std::move(onTap)};
    // A repeat must be caught before queueing. Its fresh id is then simply skipped, since the
    // message already held keeps its own.
    if (merge(m)) return;
    queue_.push_back(std::move(m));
    trimBuffer();
    processQueue();
}

bool BannerHost::merge(const BannerMessage& message) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Entries on their way out don't count: a repeat of one of them is queued as a new banner.
        if (!entries_[i].visible || !entries_[i].message.repeats(message)) continue;
        std::vector<BannerEntry> next = entries_;
        BannerMessage refreshed = message;
        // Keeping the old id makes syncBanners() reuse the same widget, so the banner is refreshed
        // in place without a second entrance. It takes the new message's action, or lack of one,
        // and its timers start afresh.
        refreshed.id = entries_[i].message.id;
        next[i] = BannerEntry{refreshed, true};
        setEntries(std::move(next));
        startTimers(refreshed);
        return true;
    }
    for (BannerMessage& queued : queue_) {
        if (!queued.repeats(message)) continue;
        // The waiting message keeps its place and id; a repeat that brings an action gives it the
        // newer one, a repeat without one leaves its own.
        if (message.onTap) queued.onTap = message.onTap;
        return true;
    }
    return false;
}

// Drops the oldest waiting message that isn't an error; only when errors alone are waiting does
// the oldest error go. With eight errors waiting, a new info is therefore dropped at once.
void BannerHost::trimBuffer() {
    while (queue_.size() > kBannerQueueLimit) {
        auto it = std::find_if(queue_.begin(), queue_.end(),
                               [](const BannerMessage& m) { return m.level != BannerLevel::error; });
        queue_.erase(it == queue_.end() ? queue_.begin() : it);
    }
}

void BannerHost::processQueue() {
    if (draggingId_ || disposing_) return;
    const std::size_t capacity = stacked_ ? 3 : 1;
    while (!queue_.empty()) {
        const std::vector<BannerEntry> visible = visibleEntries();
        if (visible.size() >= capacity) {
            // New entries go in at the front, so the last visible one is the oldest. `visible` is
            // a copy, which keeps this reference valid while hide() replaces entries_.
            const BannerEntry& oldest = visible.back();
            // A full host makes room only by hiding a banner that has settled and has no action.
            // Otherwise the queue waits until a settle timer, a hide or a removal calls this
            // again.
            if (settled_.contains(oldest.message.id) && !oldest.message.onTap) {
                hide(oldest.message.id);
                // hide() has already run this method once more and may have filled the place, so
                // the loop reads the entries and the queue anew.
                continue;
            }
            return;
        }
        // With one banner at a time, the next waits until the leaving one is erased, not just
        // hidden; remove() then calls back here. A stack lets entering and leaving banners
        // overlap.
        if (!stacked_ && !entries_.empty()) return;
        // The first waiting error goes ahead of older messages of other levels; without one, the
        // order of arrival holds.
        auto it = std::find_if(queue_.begin(), queue_.end(),
                               [](const BannerMessage& m) { return m.level == BannerLevel::error; });
        if (it == queue_.end()) it = queue_.begin();
        BannerMessage next = std::move(*it);
        queue_.erase(it);
        std::vector<BannerEntry> entries = entries_;
        entries.insert(entries.begin(), BannerEntry{next, true});
        setEntries(std::move(entries));
        startTimers(next);
    }
}

void BannerHost::startTimers(const BannerMessage& message) {
    const int id = message.id;
    // Also forgets that the banner had settled, so a refreshed message gets its full time before
    // it can be pushed out.
    cancelTimersOf(id);
    // During a drag no timer may start; setDragging() or dismiss() starts them for the visible
    // entries once it ends.
    if (draggingId_) return;
    auto settle = std::make_unique<KitTimer>();
    settle->start(kBannerSettleTime, [this, id] {
        // Firing runs a copy of this callback, so the timer may go.
        settleTimers_.erase(id);
        settled_.insert(id);
        processQueue();
    });
    settleTimers_[id] = std::move(settle);
    auto hideTimer = std::make_unique<KitTimer>();
    hideTimer->start(message.duration(), [this, id] { hide(id); });
    hideTimers_[id] = std::move(hideTimer);
}

void BannerHost::cancelTimersOf(int id) {
    if (auto it = hideTimers_.find(id); it != hideTimers_.end()) {
        it->second->cancel();
        hideTimers_.erase(it);
    }
    if (auto it = settleTimers_.find(id); it != settleTimers_.end()) {
        it->second->cancel();
        settleTimers_.erase(it);
    }
    settled_.erase(id);
}

void BannerHost::cancelTimers() {
    for (auto& [id, timer] : hideTimers_)
        timer->cancel();
    for (auto& [id, timer] : settleTimers_)
        timer->cancel();
    hideTimers_.clear();
    settleTimers_.clear();
    settled_.clear();
}

// Each visible banner gets its whole time again, not the rest of it: a warning interrupted after 4
// s stays another 5 s.
void BannerHost::resumeTimers() {
    for (const BannerEntry& e : visibleEntries())
        startTimers(e.message);
}

void BannerHost::hide(int id) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const BannerEntry& e) { return e.message.id == id; });
    // A banner already leaving is passed over, so a late timer or a second dismissal changes
    // nothing.
    if (it == entries_.end() || !it->visible) return;
    cancelTimersOf(id);
    std::vector<BannerEntry> next = entries_;
    // The entry stays in the list so that its widget lives on through the exit. Syncing starts
    // that exit, and its end calls remove().
    next[std::size_t(it - entries_.begin())].visible = false;
    setEntries(std::move(next));
    processQueue();
}

void BannerHost::remove(int id) {
    if (disposing_) return;
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const BannerEntry& e) { return e.message.id == id; });
    if (it == entries_.end()) return;
    std::vector<BannerEntry> next = entries_;
    next.erase(next.begin() + (it - entries_.begin()));
    setEntries(std::move(next));
    processQueue();
}

void BannerHost::dismiss(int id) {
    // The drag must be released before hide(): while draggingId_ is set the queue stands still,
    // and the other banners would be left without timers. Those started here for this banner are
    // cancelled again by hide().
    if (draggingId_ == id) {
        draggingId_.reset();
        resumeTimers();
    }
    std::erase_if(queue_, [id](const BannerMessage& m) { return m.id == id; });
    hide(id);
}

void BannerHost::setDragging(int id, bool dragging) {
    if (disposing_) return;
    if (dragging) {
        if (draggingId_ == id) return;
        draggingId_ = id;
        cancelTimers();
        return;
    }
    // Only the banner that holds the drag can end it; a late report from another one must not
    // restart the timers.
    if (draggingId_ != id) return;
    draggingId_.reset();
    resumeTimers();
    processQueue();
}

Banner::Callbacks BannerHost::callbacksFor(const BannerMessage& message) {
    const int id = message.id;
    Banner::Callbacks callbacks;
    callbacks.onExited = [this, id] { remove(id); };
    callbacks.onDismiss = [this, id] { dismiss(id); };
    callbacks.onDragging = [this, id](bool dragging) { setDragging(id, dragging); };
    if (message.onTap) {
        callbacks.onTap = [this, id, onTap = message.onTap] {
            // Dismissing comes first, so if the action shows the same message again, merge() skips
            // this leaving entry and a new banner appears.
            dismiss(id);
            onTap();
        };
    }
    return callbacks;
}

// The widgets are matched before the signal goes out, so listeners find banners that agree with
// the new list.
void BannerHost::setEntries(std::vector<BannerEntry> entries) {
    entries_ = std::move(entries);
    syncBanners();
    Q_EMIT entriesChanged();
}

void BannerHost::syncBanners() {
    // Banners whose entries are gone.
    for (auto it = banners_.begin(); it != banners_.end();) {
        const int id = it->first;
        const bool kept = std::any_of(entries_.begin(), entries_.end(),
                                      [id](const BannerEntry& e) { return e.message.id == id; });
        if (kept) {
            ++it;
            continue;
        }
        if (Banner* banner = it->second.data()) {
            banner->hide();
            // Deletion is put off because this can run inside the banner's own onExited callback,
            // whose object must outlive the call.
            banner->deleteLater();
        }
        it = banners_.erase(it);
    }
    for (const BannerEntry& e : entries_) {
        Banner* banner = bannerOf(e.message.id);
        if (!banner) {
            banner = new Banner(e.message, stacked_, callbacksFor(e.message), this);
            // Any banner's motion places all of them again, because in a stack the others move as
            // its slot grows or shrinks.
            connect(banner, &Banner::motionChanged, this, &BannerHost::layoutBanners);
            banners_[e.message.id] = banner;
            banner->show();
            banner->raise();
        } else if (e.visible) {
            // Leaving banners keep their callbacks. On a tap, dismiss() makes the entry invisible
            // before the sync, so the onTap that is still running isn't replaced under itself.
            banner->setMessage(e.message, callbacksFor(e.message));
        }
        banner->setShowing(e.visible);
    }
    layoutBanners();
}

void BannerHost::layoutBanners() {
    const double W = width();
    const double bannerWidth = banner_rules::bannerWidth(W);
    const double top = layerTop();
    const double left = (W - bannerWidth) / 2.0;
    const int m = Banner::shadowMargin;
    double cursor = top;
    for (const BannerEntry& e : entries_) {
        Banner* banner = bannerOf(e.message.id);
        if (!banner) continue;
        banner->setLayerTop(top);
        const double height = banner->surfaceHeight(bannerWidth);
        double y = 0;
        if (stacked_) {
            // The slot grows with the drop, from its bottom while entering and its top while leaving.
            const double slot = std::max(0.0, banner->drop()) * (height + kBannerGap);
            y = cursor + (e.visible ? slot - (height + kBannerGap) : 0.0) + banner->dragValue();
            cursor += slot;
        } else {
            // Moves from just above the host to the resting place: with top 8 and height 52, a
            // drop of 0 gives −52, 0.5 gives −22 and 1 gives 8.
            y = top * banner->drop() + banner->dragValue() + (banner->drop() - 1.0) * height;
        }
        // Adds the shadow margin that surfaceRect() takes off again, and rounds outward to whole
        // pixels so the banner is never cut short.
        banner->setGeometry(QRectF(left - m, y - m, bannerWidth + 2 * m, height + 2 * m).toAlignedRect());
    }
}

void BannerHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
    layoutBanners();
}

bool BannerHost::event(QEvent* event) {
    // The safe area that layerTop() reads may have changed without any resize.
    if (event->type() == MediaQuery::changeEventType()) layoutBanners();
    return QWidget::event(event);
}

} // namespace vessa
