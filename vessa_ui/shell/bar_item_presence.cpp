/*
 * Lets bar items fade, pulse and swap glyphs apart from the pages that carry them. A
 * BarItemPresence keeps its slot in the bar's layout while its View, which holds the child, can
 * move into an overlay. The card's state passes through effectiveState() and handleMotion() to the
 * presence_ controller, whose value View::apply() turns into opacity and scale; updateLift() then
 * decides whether the view belongs in the overlay or in the slot. A spring started in settle()
 * also schedules pair(), which searches the shared set of live presences for an arriving and a
 * leaving item on the same spot and joins them in takeOver().
 */
#include "vessa_ui/shell/bar_item_presence.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ticker_mode.h"
#include "vessa_ui/overlays/deferred_push.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/shell/app_bar.h"

#include <QAccessible>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vessa {

namespace bar_presence {

const SpringDescription& itemSpring() {
    static const SpringDescription s = SpringDescription::withDurationAndBounce(0.416, 0.25);
    return s;
}

const SpringDescription& titleSpring() {
    static const SpringDescription s = SpringDescription::withDurationAndBounce(0.33, 0.0);
    return s;
}

namespace {
double pulseSpringAt(const SpringDescription& spring, double t) {
    // A delayed spring is asked for negative times before its start and rests at 0 until then.
    if (t <= 0) return 0;
    return SpringSimulation(spring, 0, 1, 0).x(t);
}
} // namespace

// One spring swells the item and two delayed ones take the swelling back, so the scale starts at 1
// and settles near 1 again. At v = 0.1, t is 0.09, before either delay is over, and both axes grow
// alike; the height then starts to shrink at 0.113, the width at 0.142.
QPointF pulseAt(double v) {
    static const SpringDescription up = SpringDescription::withDurationAndBounce(0.292, 0.5);
    static const SpringDescription downAcross = SpringDescription::withDurationAndBounce(0.416, 0.5);
    static const SpringDescription downDown = SpringDescription::withDurationAndBounce(0.416, 0.416);
    const double t = 0.9 * v;
    const double u = pulseSpringAt(up, t);
    return {1 + 0.2 * (u - pulseSpringAt(downAcross, t - 0.142)),
            1 + 0.2 * (u - pulseSpringAt(downDown, t - 0.113))};
}

QTransform presenceTransform(QSizeF size, double presence, double pulse, bool scales) {
    // An absent item is drawn at 1.2, a half present one at 1.1 and a present one at 1. The
    // translations around the scaling keep the centre in place.
    const double s = scales ? 1.2 - 0.2 * presence : 1.0;
    const QPointF p = pulseAt(pulse);
    QTransform t;
    t.translate(size.width() / 2, size.height() / 2);
    t.scale(s * p.x(), s * p.y());
    t.translate(-size.width() / 2, -size.height() / 2);
    return t;
}

GlyphSwapLook glyphSwapAt(double progress) {
    // Only the opacity is clamped. The scale runs from 0.2 to 1 and follows a spring past its end:
    // progress 1.05 gives 1.04.
    return {std::clamp(progress, 0.0, 1.0), 0.8 * progress + 0.2};
}

} // namespace bar_presence

namespace {

std::set<BarItemPresence*>& livePresences() {
    static std::set<BarItemPresence*> live;
    return live;
}
// Set while a pairing waits for the end of the frame, so many items starting together ask for one
// pass.
bool pairingScheduled = false;

// The first route around `context` that moves as a card.
CardRoute* cardRouteAround(const QWidget* context) {
    for (ModalRoute* route = ModalRoute::of(context); route;) {
        if (auto* card = dynamic_cast<CardRoute*>(route)) return card;
        // The nearest route may sit in a nested navigator, so the search goes on from the widget
        // that holds this navigator.
        Navigator* navigator = route->navigator();
        route = navigator ? ModalRoute::of(navigator->parentWidget()) : nullptr;
    }
    return nullptr;
}

Overlay* rootOverlayOf(const QWidget* context) {
    Overlay* found = nullptr;
    // Climbs from overlay to overlay and keeps the last one found, which is the outermost.
    for (Overlay* o = Overlay::of(context); o; o = Overlay::of(o->parentWidget()))
        found = o;
    return found;
}

// A picture of the widget alone, without any background behind it.
QPixmap barItemPicture(QWidget* widget) {
    const qreal dpr = widget->devicePixelRatioF();
    // The pixmap is made in device pixels but measures in logical ones: a widget of 44 by 44 at
    // ratio 2 gives 88 by 88 pixels that still draw as 44 by 44.
    QPixmap picture(widget->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

std::optional<bool>& assistiveOverride() {
    static std::optional<bool> value;
    return value;
}

bool assistiveTechnologyActive() {
    // An override that is set wins, be it true or false; without one Qt is asked.
    return assistiveOverride().value_or(QAccessible::isActive());
}

// Finds the glyph only when there is exactly one and it has a child, as with several it would be
// unclear which to swap. findChildren() leaves out the root, so that is added by hand.
BarItemGlyph* singleGlyphIn(QWidget* root) {
    if (!root) return nullptr;
    auto glyphs = root->findChildren<BarItemGlyph*>();
    if (auto* self = qobject_cast<BarItemGlyph*>(root)) glyphs.prepend(self);
    if (glyphs.size() != 1 || !glyphs.front()->child()) return nullptr;
    return glyphs.front();
}

// Different widgets count as the same only if both are GlyphIcons that would look alike. Any other
// kind of icon counts as different.
bool sameGlyph(QWidget* a, QWidget* b) {
    if (a == b) return true;
    auto* ga = qobject_cast<GlyphIcon*>(a);
    auto* gb = qobject_cast<GlyphIcon*>(b);
    return ga && gb && ga->glyph() == gb->glyph() && ga->effectiveFill() == gb->effectiveFill() &&
           ga->effectiveSize() == gb->effectiveSize() && ga->effectiveColor() == gb->effectiveColor();
}

} // namespace

void bar_presence::setAssistiveTechnologyOverrideForTesting(std::optional<bool> active) {
    assistiveOverride() = active;
}

// The item as painted: the child under its glass group, faded and scaled by the presence.
class BarItemPresence::View : public QWidget {
public:
    View(BarItemPresence* owner, QWidget* child) : QWidget(owner), owner_(owner) {
        holder_ = new QWidget(this);
        if (owner->kind() != Kind::held) new LiquidGlassGroup(holder_);
        child->setParent(holder_);
    }
    BarItemPresence* owner() const { return owner_; }
    // Where the item goes; lifted it gets room around it to grow into.
    void place(const QRect& slot, bool withMargin) {
        // A slot 44 wide gets 44 / 4 + 2 = 13 pixels on either side. The holder stays at slot
        // size, shifted by the margin, so the item does not move on screen.
        margin_ = withMargin ? QMargins(slot.width() / 4 + 2, slot.height() / 4 + 2, slot.width() / 4 + 2,
                                        slot.height() / 4 + 2)
                             : QMargins();
        setGeometry(slot.marginsAdded(margin_));
        holder_->setGeometry(QRect(QPoint(margin_.left(), margin_.top()), slot.size()));
        if (QWidget* c = owner_->child()) c->setGeometry(holder_->rect());
        // The transform depends on the holder's size, so it is worked out again from the last
        // values.
        apply(presence_, pulse_);
    }
    void apply(double presence, double pulse) {
        presence_ = presence;
        pulse_ = pulse;
        // The pulse rests at both ends of its run, so 0 and 1 both count as still. The presence
        // must be exactly 1; a spring merely close to it is still painted from the picture.
        const bool present = presence == 1 && (pulse == 0 || pulse == 1);
        opacity_ = std::isnan(presence) ? 1.0 : std::clamp(presence, 0.0, 1.0);
        if (present) {
            // Fully present: the live item, painted plainly.
            if (!picture_.isNull()) {
                picture_ = QPixmap();
                holder_->show();
                update();
            }
            return;
        }
        // Taken once, when the motion starts, and reused until the item is fully present again.
        // The live holder is hidden so that the item does not show twice.
        if (picture_.isNull() && holder_->width() > 0) {
            // While it fades or pulses the item is painted from a picture through its transform.
            picture_ = barItemPicture(holder_);
            holder_->hide();
        }
        transform_ =
            bar_presence::presenceTransform(holder_->size(), presence, pulse, owner_->kind() == Kind::item);
        update();
    }
    // Tells lift() whether the page could have shown the item until now: either live or as a
    // picture that is not fully transparent.
    bool drewAnything() const { return isVisible() && (picture_.isNull() || opacity_ > 0); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Without a picture the holder paints itself as an ordinary child, and nothing is left to
        // do here.
        if (picture_.isNull() || opacity_ <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(opacity_);
        // The margin comes first and the transform is combined with it, so the scaling works in
        // the slot's own coordinates.
        p.translate(margin_.left(), margin_.top());
        p.setTransform(transform_, true);
        p.drawPixmap(0, 0, picture_);
    }

private:
    BarItemPresence* owner_;
    QWidget* holder_;
    QMargins margin_;
    QPixmap picture_;
    QTransform transform_;
    double presence_ = 1, pulse_ = 0, opacity_ = 1;
};

// Fills the overlay; the item sits at its resting place, and only that place takes pointers.
class BarItemPresence::Lifted : public QWidget {
public:
    explicit Lifted(BarItemPresence* owner) : owner_(owner) { setObjectName("bar-item-lifted"); }
    void place(const QRectF& rest, QSize slot) {
        // Only the position is rounded; the size is the slot's own, so the item cannot change by a
        // pixel while its page moves.
        const QRect r(int(std::round(rest.left())), int(std::round(rest.top())), slot.width(), slot.height());
        if (View* v = owner_->view_; v && v->parentWidget() == this) v->place(r, true);
        // Room for the item to grow to 1.2 and pulse.
        const int mx = int(std::ceil(r.width() * 0.35)) + 2, my = int(std::ceil(r.height() * 0.35)) + 2;
        // Qt delivers no mouse events outside a mask, so the rest of the overlay stays usable. For
        // a width of 44 the room is 16 + 2 = 18, more than the view's margin of 13, so the view is
        // not cut off.
        setMask(QRegion(r.adjusted(-mx, -my, mx, my)));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (owner_->rest_) place(*owner_->rest_, owner_->slotSize_);
    }

private:
    BarItemPresence* owner_;
};

BarItemPresence::BarItemPresence(Kind kind, QWidget* child, QWidget* parent)
    : QWidget(parent), kind_(kind), child_(child ? child : new QWidget) {
    setObjectName("bar-item-presence");
    // Without bounds, because the springs may overshoot 1 and a bounded controller would cut that
    // off. The value 1 means present and not swapping.
    AnimationController::Options unbounded{.lowerBound = -std::numeric_limits<double>::infinity(),
                                           .upperBound = std::numeric_limits<double>::infinity(),
                                           .value = 1.0};
    presence_ = new AnimationController(unbounded, this);
    swap_ = new AnimationController(unbounded, this);
    // The 900 ms match the factor 0.9 in pulseAt(), which turns this controller's 0 to 1 into
    // seconds.
    pulse_ = new AnimationController(std::chrono::milliseconds(900), this);
    filled_ = new BoolNotifier(true, this);
    view_ = new View(this, child_);
    auto changed = [this] { presenceChanged(); };
    connect(presence_, &Animation::valueChanged, this, changed);
    connect(pulse_, &Animation::valueChanged, this, changed);
    connect(swap_, &Animation::valueChanged, this, [this] {
        if (BarItemGlyph* g = singleGlyphIn(child_)) g->update();
    });
    auto stopped = [this](AnimationStatus) { updateLift(); };
    connect(presence_, &Animation::statusChanged, this, stopped);
    connect(pulse_, &Animation::statusChanged, this, stopped);
    connect(swap_, &Animation::statusChanged, this, [this](AnimationStatus) {
        // Once the swap has stopped the pictures are dropped and the live glyph shows again.
        if (!swap_->isRunning()) {
            outgoing_ = QPixmap();
            if (BarItemGlyph* g = singleGlyphIn(child_)) g->endSwap();
        }
        updateLift();
    });
    livePresences().insert(this);
    // Comes after the controllers, the view and the connections, since it may set values and lift
    // the item at once.
    attachRoute();
    presenceChanged();
}

BarItemPresence::~BarItemPresence() {
    // Leaves the set first, so that pair() can no longer meet a presence that is being destroyed.
    livePresences().erase(this);
    detachRoute();
    if (entry_) {
        // The lifted item goes with the presence.
        delete lifted_;
        lifted_ = nullptr;
        // A lifted view is a child of lifted_ and has just been deleted with it.
        view_ = nullptr;
        entry_->remove();
        delete entry_;
        entry_ = nullptr;
    }
}

// Tests for the view as well as the presence, because a lifted view sits in the overlay and its
// parents no longer lead to its presence.
BoolNotifier* BarItemPresence::filledOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* v = dynamic_cast<const View*>(w)) return v->owner()->filled_;
        if (auto* p = qobject_cast<const BarItemPresence*>(w)) return p->filled_;
    }
    return nullptr;
}

double BarItemPresence::presence() const {
    return presence_->value();
}
double BarItemPresence::swap() const {
    return swap_->value();
}
double BarItemPresence::pulse() const {
    return pulse_->value();
}
bool BarItemPresence::isSwapping() const {
    return swap_->isRunning();
}

// Narrows the card's state to what this kind reacts to. An item takes it as it is. The other kinds
// stay at rest until their page is covered, so they do not animate when it arrives.
BarItemsState BarItemPresence::effectiveState() const {
    const BarItemsState resting;
    if (!card_ || !route_) return resting;
    const BarItemsState& r = card_->barItems();
    switch (kind_) {
    case Kind::item:
        return r;
    case Kind::title:
    case Kind::foot:
        if (!r.covered) return resting;
        return {true, false, r.shown, r.uncovering};
    case Kind::held: {
        if (!r.covered) return resting;
        std::optional<double> uncovering = r.uncovering;
        // A held item follows the covering route directly instead of a spring: with the secondary
        // animation at 0.25 it is 0.75 present.
        if (!uncovering && !r.shown) {
            const Animation* held = route_->secondaryAnimation();
            uncovering = 1.0 - (held ? held->value() : 0.0);
        }
        return {true, false, r.shown, uncovering};
    }
    }
    return resting;
}

void BarItemPresence::attachRoute() {
    if (!TickerMode::of(this)) finishMotion();
    CardRoute* card = cardRouteAround(this);
    // Runs on every show and parent change, so an unchanged card ends it here. On the first run
    // target_ is still empty and the setup goes on even without a card.
    if (card == card_ && target_) return;
    detachRoute();
    card_ = card;
    if (card_) {
        route_ = card_->cardRoute();
        // The card keeps this callback until it is removed, so the guarded pointer makes a late
        // call harmless once the presence is gone.
        QPointer<BarItemPresence> self(this);
        listener_ = card_->onBarItemsChanged([self](const BarItemsState&) {
            if (self) self->handleMotion();
        });
        if (kind_ == Kind::held)
            connections_.push_back(connect(route_->secondaryAnimation(), &Animation::valueChanged, this,
                                           [this] { handleMotion(); }));
        // A lifted item must be measured again whenever one of the routes around it moves.
        for (ModalRoute* r : routesCarrying(this)) {
            connections_.push_back(
                connect(r->animation(), &Animation::valueChanged, this, [this] { placeLifted(); }));
            connections_.push_back(
                connect(r->secondaryAnimation(), &Animation::valueChanged, this, [this] { placeLifted(); }));
        }
    }
    // Sets the first presence without animation. An item that is shown while covered starts at 0,
    // and handleMotion() below then springs it to 1.
    if (!target_) {
        const BarItemsState s = effectiveState();
        target_ = s.shown && !s.covered ? 1.0 : 0.0;
        presence_->setValue(*target_);
    }
    handleMotion();
}

// target_ and the presence stay as they are, so an item moved to another card goes on from where
// it was.
void BarItemPresence::detachRoute() {
    if (card_ && route_) card_->removeBarItemsListener(listener_);
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    card_ = nullptr;
    route_ = nullptr;
}

void BarItemPresence::handleMotion() {
    const BarItemsState raw = card_ && route_ ? card_->barItems() : BarItemsState();
    // Uses the card's raw state, not the one narrowed by kind. It is false only while the page is
    // covered, not shown and not being uncovered.
    filled_->setValue(!raw.covered || raw.shown || raw.uncovering.has_value());
    const BarItemsState s = effectiveState();
    // While uncovering, the presence copies the given value without a spring.
    if (s.uncovering) {
        following_ = true;
        presence_->setValue(*s.uncovering);
        updateLift();
        return;
    }
    const double target = s.shown ? 1.0 : 0.0;
    // After following, the presence may have stopped anywhere, so it settles even if the target is
    // unchanged: left at 0.4 with the item shown, it springs from 0.4 to 1.
    if (following_ || !target_ || target != *target_) {
        following_ = false;
        target_ = target;
        settle(target);
    }
    updateLift();
}

void BarItemPresence::settle(double target) {
    // Held items have no spring of their own, and without tickers a spring would not advance, so
    // both jump to the target.
    if (kind_ == Kind::held || !TickerMode::of(this)) {
        presence_->setValue(target);
        return;
    }
    const bool running = presence_->isRunning();
    if (!running && presence_->value() == target) return;
    // A spring that turns round midway keeps its speed, so the motion has no visible jerk.
    const double velocity = running ? presence_->velocity() : 0.0;
    const SpringDescription& spring =
        kind_ == Kind::item ? bar_presence::itemSpring() : bar_presence::titleSpring();
    auto sim =
        std::make_shared<SpringSimulation>(spring, presence_->value(), target, velocity, Tolerance{}, true);
    presence_->animateWith(sim);
    schedulePairing();
}

void BarItemPresence::finishMotion() {
    if (target_) presence_->setValue(*target_);
    endSwap();
    updateLift();
}

void BarItemPresence::presenceChanged() {
    if (view_) view_->apply(presence_->value(), pulse_->value());
}

// With assistive technology active the item stays in its page, in its place in the widget tree.
// Otherwise it is lifted for as long as it is covered or anything about it moves.
bool BarItemPresence::shouldLift() const {
    if (assistiveTechnologyActive() || !card_ || !route_) return false;
    const BarItemsState s = effectiveState();
    return s.covered || s.moving || presence_->isRunning() || swap_->isRunning() || pulse_->isRunning() ||
           following_;
}

void BarItemPresence::updateLift() {
    // Already in the right place, so only the pointer handling is refreshed: a lifted item takes
    // clicks only while shown on the current route. If lift() found no overlay or no slot, the
    // next call tries again.
    if (shouldLift() == isLifted()) {
        if (lifted_) {
            const BarItemsState s = effectiveState();
            lifted_->setAttribute(Qt::WA_TransparentForMouseEvents,
                                  !(s.shown && route_ && route_->isCurrent()));
        }
        return;
    }
    if (shouldLift())
        lift();
    else
        drop();
}

// Gives the slot's resting place relative to box, or to the window for null. It is empty for a
// slot without size or a box in another window.
std::optional<QRectF> BarItemPresence::measureIn(QWidget* box) const {
    if (width() <= 0 || height() <= 0) return std::nullopt;
    QWidget* top = box ? box : window();
    if (!top || (top != window() && !top->isAncestorOf(this))) {
        // Not below the box: go through the common window.
        if (!top || top->window() != window()) return std::nullopt;
    }
    // Where the slot is with every moving card page at rest: live pages only shift.
    QPointF at = mapTo(window(), QPointF(0, 0));
    for (const QWidget* w = this; w && w != window(); w = w->parentWidget()) {
        auto* card = qobject_cast<const CardTransitionView*>(w->parentWidget());
        if (card && card->child() == w) at -= QPointF(w->pos());
    }
    if (box && box != window()) at -= box->mapTo(window(), QPointF(0, 0));
    const QRectF rect(at, QSizeF(size()));
    if (!std::isfinite(rect.left()) || !std::isfinite(rect.top()) || rect.isEmpty()) return std::nullopt;
    return rect;
}

void BarItemPresence::lift() {
    Overlay* overlay = nullptr;
    const Animation* secondary = route_ ? route_->secondaryAnimation() : nullptr;
    // While another route lies over this one, or is on its way, the item goes to the outermost
    // overlay; otherwise the nearest one will do.
    overlay = secondary && !secondary->isDismissed() ? rootOverlayOf(this) : Overlay::of(this);
    if (!overlay) return;
    const std::optional<QRectF> rest = measureIn(overlay);
    if (!rest) return;
    // Has to be asked before setParent(), which hides the view.
    const bool drew = view_->drewAnything();
    liftOverlay_ = overlay;
    rest_ = rest;
    slotSize_ = size();
    lifted_ = new Lifted(this);
    entry_ = new OverlayEntry(lifted_);
    overlay->insert(entry_);
    // The view must be a child of lifted_ before place(), which skips a view that is elsewhere.
    view_->setParent(lifted_);
    lifted_->setGeometry(overlay->rect());
    lifted_->place(*rest_, slotSize_);
    view_->show();
    lifted_->show();
    const BarItemsState s = effectiveState();
    lifted_->setAttribute(Qt::WA_TransparentForMouseEvents, !(s.shown && route_ && route_->isCurrent()));
    // The page's moving picture must no longer hold the item.
    if (drew && card_) card_->retakeSnapshot();
}

void BarItemPresence::drop() {
    rest_.reset();
    if (!entry_) return;
    // The view goes back to the slot first, since deleting lifted_ would delete it too. Not being
    // lifted, this method only clears rest_.
    view_->setParent(this);
    view_->place(rect(), false);
    view_->show();
    entry_->remove();
    delete entry_;
    entry_ = nullptr;
    delete lifted_;
    lifted_ = nullptr;
    liftOverlay_ = nullptr;
}

void BarItemPresence::placeLifted() {
    if (!lifted_ || !liftOverlay_) return;
    // If the slot cannot be measured just now, the item stays at its last known place.
    if (const std::optional<QRectF> rest = measureIn(liftOverlay_)) rest_ = rest;
    lifted_->place(*rest_, slotSize_);
}

// The slot keeps the child's size even while the view is in the overlay, so the bar's layout does
// not close the gap.
QSize BarItemPresence::sizeHint() const {
    if (!child_) return QSize();
    const QSize hint = child_->sizeHint();
    return hint.isValid() ? hint.expandedTo(child_->minimumSize()) : child_->minimumSize();
}

QSize BarItemPresence::minimumSizeHint() const {
    return child_ ? child_->minimumSizeHint() : QSize();
}

bool BarItemPresence::hasHeightForWidth() const {
    return child_ && child_->hasHeightForWidth();
}

int BarItemPresence::heightForWidth(int width) const {
    return child_ ? child_->heightForWidth(width) : -1;
}

bool BarItemPresence::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // The route can only be found once the widget has its place in the tree, and it may be another
    // one after a move.
    if (type == QEvent::ParentChange || type == QEvent::Show) attachRoute();
    return QWidget::event(event);
}

void BarItemPresence::resizeEvent(QResizeEvent*) {
    if (!lifted_) {
        view_->place(rect(), false);
    } else {
        slotSize_ = size();
        placeLifted();
    }
}

void BarItemPresence::schedulePairing() {
    if (pairingScheduled) return;
    pairingScheduled = true;
    // Waits for the end of the frame so that the arriving and the leaving item have both started.
    // The flag is cleared before pair(), so a request made during it gets a pass of its own.
    FrameClock::instance().whenFrameEnds([] {
        pairingScheduled = false;
        pair();
    });
}

void BarItemPresence::pair() {
    std::vector<BarItemPresence*> live(livePresences().begin(), livePresences().end());
    std::set<BarItemPresence*> taken;
    for (BarItemPresence* arriving : live) {
        // Only an item at the very start of its way in qualifies: heading for 1, at most 0.1
        // present and not yet swapping.
        if (arriving->kind_ != Kind::item || arriving->target_ != 1.0 || arriving->presence() > 0.1 ||
            arriving->swap_->isRunning() || !arriving->card_)
            continue;
        const std::optional<QRectF> a = arriving->measureIn(nullptr);
        if (!a) continue;
        for (BarItemPresence* leaving : live) {
            // The partner must be just starting to leave, on another card of the same navigator,
            // and not already matched in this pass.
            if (taken.contains(leaving) || leaving->kind_ != Kind::item || leaving->target_ != 0.0 ||
                leaving->presence() < 0.9 || !leaving->card_ || leaving->card_ == arriving->card_ ||
                !leaving->route_ || !arriving->route_ ||
                leaving->route_->navigator() != arriving->route_->navigator())
                continue;
            const std::optional<QRectF> l = leaving->measureIn(nullptr);
            if (!l) continue;
            auto near = [](QPointF p, QPointF q) {
                return std::abs(p.x() - q.x()) <= 0.5 && std::abs(p.y() - q.y()) <= 0.5;
            };
            // Both corners must agree within half a pixel, so the size has to match as well as the
            // place. Resting places are compared, since the pages themselves may be moving.
            if (!near(a->topLeft(), l->topLeft()) || !near(a->bottomRight(), l->bottomRight())) continue;
            taken.insert(leaving);
            arriving->takeOver(leaving);
            break;
        }
    }
}

void BarItemPresence::takeOver(BarItemPresence* leaving) {
    BarItemGlyph* mineBox = singleGlyphIn(child_);
    BarItemGlyph* theirsBox = singleGlyphIn(leaving->child_);
    // Without exactly one glyph on both sides nothing is taken over, and the two items go on
    // fading on their own springs.
    if (!mineBox || !theirsBox) return;
    QWidget* mine = mineBox->child();
    QWidget* theirs = theirsBox->child();
    const std::optional<double> leavingSwap =
        leaving->swap_->isRunning() ? std::optional<double>(leaving->swap_->value()) : std::nullopt;
    const std::optional<double> leavingPulse =
        leaving->pulse_->isRunning() ? std::optional<double>(leaving->pulse_->value()) : std::nullopt;
    // The running values are read above because endSwap() resets them. The leaving item disappears
    // at once and the arriving one is fully present below, so the two act as one item that stays
    // put.
    leaving->endSwap();
    leaving->presence_->setValue(0.0);
    if (!sameGlyph(mine, theirs)) {
        outgoing_ = barItemPicture(theirs);
        auto sim = std::make_shared<SpringSimulation>(
            bar_presence::itemSpring(), 1.0 - leavingSwap.value_or(0.0), 1.0, 0.0, Tolerance{}, true);
        swap_->animateWith(sim);
        // A pulse still running on the leaving item goes on from where it was instead of starting
        // over.
        pulse_->forward(leavingPulse.value_or(0.0));
        mineBox->beginSwap(outgoing_);
    }
    presence_->setValue(1.0);
    leaving->updateLift();
    updateLift();
}

// Puts swap and pulse at rest whatever their state; finishing a swap that never began does no
// harm.
void BarItemPresence::endSwap() {
    swap_->setValue(1.0);
    pulse_->reset();
    outgoing_ = QPixmap();
    if (BarItemGlyph* g = singleGlyphIn(child_)) g->endSwap();
}

// ---- glyph ----

BarItemGlyph::BarItemGlyph(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName("bar-item-glyph");
    if (child_) child_->setParent(this);
}

void BarItemGlyph::beginSwap(const QPixmap& outgoing) {
    if (!child_) return;
    outgoing_ = outgoing;
    // Both glyphs are painted from pictures during the swap, so the live child is hidden once its
    // own has been taken.
    incoming_ = barItemPicture(child_);
    child_->hide();
    update();
}

void BarItemGlyph::endSwap() {
    // Without pictures no swap is under way, and the child's visibility is left alone.
    if (outgoing_.isNull() && incoming_.isNull()) return;
    outgoing_ = incoming_ = QPixmap();
    if (child_) child_->show();
    update();
}

BarItemPresence* BarItemGlyph::presenceAbove() const {
    // In place or lifted, the glyph is inside its presence's view.
    if (BoolNotifier* filled = BarItemPresence::filledOf(this))
        return qobject_cast<BarItemPresence*>(filled->parent());
    return nullptr;
}

QSize BarItemGlyph::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize();
}

void BarItemGlyph::paintEvent(QPaintEvent*) {
    BarItemPresence* presence = presenceAbove();
    // Outside a swap the child paints itself.
    if (incoming_.isNull() || !presence) return;
    const double swap = presence->swap();
    const QSizeF size = this->size();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    auto paintAt = [&](double progress, const QPixmap& picture) {
        const bar_presence::GlyphSwapLook look = bar_presence::glyphSwapAt(progress);
        if (look.opacity <= 0 || picture.isNull()) return;
        painter.save();
        painter.setOpacity(look.opacity);
        painter.translate(size.width() / 2, size.height() / 2);
        painter.scale(look.scale, look.scale);
        const QSizeF s = picture.deviceIndependentSize();
        painter.drawPixmap(QPointF(-s.width() / 2, -s.height() / 2), picture);
        painter.restore();
    };
    // The two run against each other: at swap 0.25 the outgoing glyph has opacity 0.75 and scale
    // 0.8, the incoming one opacity 0.25 and scale 0.4. The incoming one is drawn last and lies on
    // top.
    paintAt(1 - swap, outgoing_);
    paintAt(swap, incoming_);
}

void BarItemGlyph::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

} // namespace vessa
