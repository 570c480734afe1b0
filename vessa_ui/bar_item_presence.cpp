/*
 * Fades and scales bar items by a presence, 0 for gone and 1 for at rest, and holds them in an
 * overlay while pages move beneath. State from the CardRoute enters through handleMotion, which
 * follows an uncovering directly or has settle start a spring. Changed values go to the View,
 * which paints them; changed states go to updateLift, which moves the View between its slot and
 * the overlay. At the end of a frame, pair matches an item that arrives with one leaving the same
 * place, so the first can take over.
 */
#include "vessa_ui/bar_item_presence.h"

#include "vessa_ui/animation.h"
#include "vessa_ui/app_bar.h"
#include "vessa_ui/deferred_push.h"
#include "vessa_ui/frame_clock.h"
#include "vessa_ui/glyph_icon.h"
#include "vessa_ui/liquid_glass.h"
#include "vessa_ui/liquid_glass_host.h"
#include "vessa_ui/navigator.h"
#include "vessa_ui/ticker_mode.h"

#include <QAccessible>
#include <QGraphicsEffect>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vessa {

namespace bar_presence {

// The bounce makes items overshoot, so a presence can pass 1 or drop below 0. Code that reads it
// has to allow for that.
const SpringDescription& itemSpring() {
    static const SpringDescription s = SpringDescription::withDurationAndBounce(0.416, 0.25);
    return s;
}

// With no bounce, titles and feet come to rest without overshooting.
const SpringDescription& titleSpring() {
    static const SpringDescription s = SpringDescription::withDurationAndBounce(0.33, 0.0);
    return s;
}

namespace {
// A time at or before the start gives 0, so a spring with a delay adds nothing until its turn.
double pulseSpringAt(const SpringDescription& spring, double t) {
    if (t <= 0) return 0;
    return SpringSimulation(spring, 0, 1, 0).x(t);
}
} // namespace

// Turns 0..1 into scale factors across and down over 0.9 seconds, matching the 900 ms of the pulse
// controller. One spring swells by up to about 0.2 and two later ones take it back, the vertical
// first. At v 0.1 (0.09 s) only the swelling runs; at v 0.15 (0.135 s) the height is already being
// pulled back, from 0.113 s on, but the width isn't until 0.142 s.
QPointF pulseAt(double v) {
    static const SpringDescription up = SpringDescription::withDurationAndBounce(0.292, 0.5);
    static const SpringDescription downAcross = SpringDescription::withDurationAndBounce(0.416, 0.5);
    static const SpringDescription downDown = SpringDescription::withDurationAndBounce(0.416, 0.416);
    const double t = 0.9 * v;
    const double u = pulseSpringAt(up, t);
    return {1 + 0.2 * (u - pulseSpringAt(downAcross, t - 0.142)), 1 + 0.2 * (u - pulseSpringAt(downDown, t - 0.113))};
}

// Scales about the centre: presence 0 gives 1.2, 0.5 gives 1.1 and 1 gives 1, times the pulse.
// Without scales only the pulse remains.
QTransform presenceTransform(QSizeF size, double presence, double pulse, bool scales) {
    const double s = scales ? 1.2 - 0.2 * presence : 1.0;
    const QPointF p = pulseAt(pulse);
    QTransform t;
    t.translate(size.width() / 2, size.height() / 2);
    t.scale(s * p.x(), s * p.y());
    t.translate(-size.width() / 2, -size.height() / 2);
    return t;
}

// Only the opacity is clamped. A spring at 1.1 stays fully opaque but grows to 1.08, so the bounce
// is still visible.
GlyphSwapLook glyphSwapAt(double progress) {
    return {std::clamp(progress, 0.0, 1.0), 0.8 * progress + 0.2};
}

} // namespace bar_presence

namespace {

// Filled by the constructor and emptied by the destructor, so pair can go through the raw
// pointers.
std::set<BarItemPresence*>& livePresences() {
    static std::set<BarItemPresence*> live;
    return live;
}
// True while a callback waits for the end of the frame, so many springs started in one frame lead
// to a single pairing.
bool pairingScheduled = false;

// Paints a widget through a transform without moving it (its layout stays).
class PresenceTransformEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setTransform(const QTransform& t) {
        if (t == transform_) return;
        transform_ = t;
        // Qt caches the bounds of an effect; without this call a larger picture would be clipped
        // to the old ones.
        updateBoundingRect();
        update();
    }
    // The untransformed area stays included, so shrinking the picture still repaints the place it
    // had before.
    QRectF boundingRectFor(const QRectF& rect) const override { return transform_.mapRect(rect) | rect; }

protected:
    void draw(QPainter* painter) override {
        if (transform_.isIdentity()) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        // Logical coordinates leave out the painter's own transform, which is still in force when
        // the pixmap is drawn, so it isn't applied twice.
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setWorldTransform(transform_, true);
        painter->drawPixmap(offset, pm);
        painter->restore();
    }

private:
    QTransform transform_;
};

// The first route around `context` that moves as a card.
CardRoute* cardRouteAround(const QWidget* context) {
    for (ModalRoute* route = ModalRoute::of(context); route;) {
        if (auto* card = dynamic_cast<CardRoute*>(route)) return card;
        // No card among this navigator's route: go on from the widget that holds the navigator, so
        // nested navigators are searched outwards.
        Navigator* navigator = route->navigator();
        route = navigator ? ModalRoute::of(navigator->parentWidget()) : nullptr;
    }
    return nullptr;
}

// Climbs from overlay to overlay and keeps the outermost; null if there is none around the widget.
Overlay* rootOverlayOf(const QWidget* context) {
    Overlay* found = nullptr;
    for (Overlay* o = Overlay::of(context); o; o = Overlay::of(o->parentWidget()))
        found = o;
    return found;
}

std::optional<bool>& assistiveOverride() {
    static std::optional<bool> value;
    return value;
}

bool assistiveTechnologyActive() {
    return assistiveOverride().value_or(QAccessible::isActive());
}

// Gives the glyph's child only if there is exactly one glyph. With none or several it's unclear
// which should swap, so the answer is null.
QWidget* singleGlyphIn(QWidget* root) {
    if (!root) return nullptr;
    const auto glyphs = root->findChildren<BarItemGlyph*>();
    if (glyphs.size() != 1) return nullptr;
    return glyphs.front()->child();
}

// Different widgets count as the same only if both are GlyphIcons that agree in glyph, fill, size
// and colour. Any other kind of widget counts as different.
bool sameGlyph(QWidget* a, QWidget* b) {
    if (a == b) return true;
    auto* ga = qobject_cast<GlyphIcon*>(a);
    auto* gb = qobject_cast<GlyphIcon*>(b);
    return ga && gb && ga->glyph() == gb->glyph() && ga->effectiveFill() == gb->effectiveFill() &&
           ga->effectiveSize() == gb->effectiveSize() && ga->effectiveColor() == gb->effectiveColor();
}

} // namespace

void bar_presence::setAssistiveTechnologyOverrideForTesting(std::optional<bool> active) {
    // An empty value hands the decision back to QAccessible. Nothing is re-evaluated here; the
    // next updateLift sees the change.
    assistiveOverride() = active;
}

// The item as painted: the child under its glass group, faded and scaled by the presence.
class BarItemPresence::View : public QWidget {
public:
    // Nests the child in a holder inside the fade, so opacity is applied by the fade and scaling
    // by the effect on the whole view. Items of kind held get no glass group. The effect starts
    // disabled, as nothing needs transforming at rest.
    View(BarItemPresence* owner, QWidget* child) : QWidget(owner), owner_(owner) {
        fade_ = new LiquidGlassFade(this);
        auto* holder = new QWidget(fade_);
        if (owner->kind() != Kind::held) new LiquidGlassGroup(holder);
        child->setParent(holder);
        holder_ = holder;
        fade_->setChild(holder);
        effect_ = new PresenceTransformEffect(this);
        effect_->setEnabled(false);
        setGraphicsEffect(effect_);
    }
    BarItemPresence* owner() const { return owner_; }
    void apply(double presence, double pulse) {
        // Only an exact 1 counts as at rest, along with a pulse at either end; pulseAt(1) is
        // merely close to 1, so the end has to be caught here for the effect to switch off.
        const bool present = presence == 1 && (pulse == 0 || pulse == 1);
        // NaN would pass through clamp unchanged, so it's shown as fully opaque instead.
        const double opacity = std::isnan(presence) ? 1.0 : std::clamp(presence, 0.0, 1.0);
        fade_->setOpacity(present ? 1.0 : opacity);
        if (present) {
            effect_->setEnabled(false);
        } else {
            effect_->setTransform(bar_presence::presenceTransform(size(), presence, pulse, owner_->kind() == Kind::item));
            effect_->setEnabled(true);
        }
        drawn_ = opacity > 0;
    }
    // lift asks this to learn whether the page's snapshot may contain the item.
    bool drewAnything() const { return drawn_ && isVisible(); }

protected:
    void resizeEvent(QResizeEvent*) override {
        fade_->setGeometry(rect());
        holder_->setGeometry(rect());
        if (QWidget* c = owner_->child()) c->setGeometry(holder_->rect());
    }

private:
    BarItemPresence* owner_;
    LiquidGlassFade* fade_;
    QWidget* holder_;
    PresenceTransformEffect* effect_;
    bool drawn_ = true;
};

// Fills the overlay; the item sits at its resting place, and only that place takes pointers.
class BarItemPresence::Lifted : public QWidget {
public:
    explicit Lifted(BarItemPresence* owner) : owner_(owner) { setObjectName("bar-item-lifted"); }
    // Moves the view to its rounded resting place but keeps the exact slot size, so rounding can't
    // change the item's layout.
    void place(const QRectF& rest, QSize slot) {
        const QRect r(int(std::round(rest.left())), int(std::round(rest.top())), slot.width(), slot.height());
        // The view may still be in its slot, for example when a resize arrives while lift is
        // inserting the entry.
        if (View* v = owner_->view_; v && v->parentWidget() == this) v->setGeometry(r);
        // Room for the item to grow to 1.2 and pulse.
        const int mx = int(std::ceil(r.width() * 0.35)) + 2, my = int(std::ceil(r.height() * 0.35)) + 2;
        // The mask leaves the rest of the overlay free for pointers. An item 44 wide gets
        // ceil(15.4) + 2 = 18 extra on each side.
        setMask(QRegion(r.adjusted(-mx, -my, mx, my)));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // When the overlay changes size, the last measured place is used again; after drop has
        // cleared it, nothing is done.
        if (owner_->rest_) place(*owner_->rest_, owner_->slotSize_);
    }

private:
    BarItemPresence* owner_;
};

BarItemPresence::BarItemPresence(Kind kind, QWidget* child, QWidget* parent)
    : QWidget(parent), kind_(kind), child_(child ? child : new QWidget) {
    setObjectName("bar-item-presence");
    // Presence and swap run on springs that overshoot, so ordinary bounds would cut the bounce
    // off. Both start at 1: present, and no swap under way.
    AnimationController::Options unbounded{.lowerBound = -std::numeric_limits<double>::infinity(),
                                           .upperBound = std::numeric_limits<double>::infinity(),
                                           .value = 1.0};
    presence_ = new AnimationController(unbounded, this);
    swap_ = new AnimationController(unbounded, this);
    pulse_ = new AnimationController(std::chrono::milliseconds(900), this);
    // Its parent is this presence, and BarItemGlyph::presenceAbove relies on that to find its way
    // back.
    filled_ = new BoolNotifier(true, this);
    view_ = new View(this, child_);
    auto changed = [this] { presenceChanged(); };
    connect(presence_, &Animation::valueChanged, this, changed);
    connect(pulse_, &Animation::valueChanged, this, changed);
    // A swap changes only how glyphs are painted, so just they are repainted.
    connect(swap_, &Animation::valueChanged, this, [this] {
        for (BarItemGlyph* g : child_->findChildren<BarItemGlyph*>())
            g->update();
    });
    auto stopped = [this](AnimationStatus) { updateLift(); };
    connect(presence_, &Animation::statusChanged, this, stopped);
    connect(pulse_, &Animation::statusChanged, this, stopped);
    connect(swap_, &Animation::statusChanged, this, [this](AnimationStatus) {
        // Once the swap has ended the old picture is released, and one more repaint returns the
        // glyphs to plain drawing.
        if (!swap_->isRunning()) {
            outgoing_ = QPixmap();
            for (BarItemGlyph* g : child_->findChildren<BarItemGlyph*>())
                g->update();
        }
        updateLift();
    });
    livePresences().insert(this);
    // Comes after the view and controllers are made and connected, since it sets the presence and
    // may lift the view at once.
    attachRoute();
    presenceChanged();
}

BarItemPresence::~BarItemPresence() {
    // First of all, so that pair can't find a presence that is half destroyed.
    livePresences().erase(this);
    detachRoute();
    if (entry_) {
        // The lifted item goes with the presence.
        delete lifted_;
        // Cleared along with the view inside it, so presenceChanged sees null and doesn't touch a
        // deleted view.
        lifted_ = nullptr;
        view_ = nullptr;
        entry_->remove();
        delete entry_;
        entry_ = nullptr;
    }
}

// Walks up to the nearest presence. A lifted view hangs in the overlay, where its parents no
// longer lead to its presence, so the view's own owner pointer is checked as well. Null outside
// any presence.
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

// Translates the card's state for this kind. Items take it as it is; the other kinds stay at rest
// until the card's bar is covered. Without a card everything is at rest.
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
        // A held item that is hidden follows the page covering it instead of a spring: with the
        // secondary animation at 0.3 its presence is 0.7.
        if (!uncovering && !r.shown) {
            const Animation* held = route_->secondaryAnimation();
            uncovering = 1.0 - (held ? held->value() : 0.0);
        }
        return {true, false, r.shown, uncovering};
    }
    }
    return resting;
}

// Finds the card around this widget and listens to it. Runs from the constructor and again on each
// show or change of parent, so it has to cope with being called when nothing has changed.
void BarItemPresence::attachRoute() {
    if (!TickerMode::of(this)) finishMotion();
    CardRoute* card = cardRouteAround(this);
    // The test of target_ lets the first call through even without a card, when both pointers are
    // null.
    if (card == card_ && target_) return;
    detachRoute();
    card_ = card;
    if (card_) {
        route_ = card_->cardRoute();
        // The guard pointer keeps a late callback from reaching a presence that is gone.
        QPointer<BarItemPresence> self(this);
        listener_ = card_->onBarItemsChanged([self](const BarItemsState&) {
            if (self) self->handleMotion();
        });
        // Only held items take their value from this animation, so only they must be told of each
        // step.
        if (kind_ == Kind::held)
            connections_.push_back(
                connect(route_->secondaryAnimation(), &Animation::valueChanged, this, [this] { handleMotion(); }));
        // Each route that carries the widget can move its slot, so the lifted view is placed anew
        // as any of them animates.
        for (ModalRoute* r : routesCarrying(this)) {
            connections_.push_back(connect(r->animation(), &Animation::valueChanged, this, [this] { placeLifted(); }));
            connections_.push_back(
                connect(r->secondaryAnimation(), &Animation::valueChanged, this, [this] { placeLifted(); }));
        }
    }
    // The first value is set without animation. An item that is covered but shown starts at 0, and
    // handleMotion below then finds the target 1 and springs it in.
    if (!target_) {
        const BarItemsState s = effectiveState();
        target_ = s.shown && !s.covered ? 1.0 : 0.0;
        presence_->setValue(*target_);
    }
    handleMotion();
}

// Leaves target_ and the presence alone, so moving to another card continues from the present look
// instead of jumping.
void BarItemPresence::detachRoute() {
    if (card_ && route_) card_->removeBarItemsListener(listener_);
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    card_ = nullptr;
    route_ = nullptr;
}

// Central reaction to a change of the bar: updates filled_, then the presence, then the lift.
// filled_ is taken from the card's raw state, so it is the same for all kinds.
void BarItemPresence::handleMotion() {
    const BarItemsState raw = card_ && route_ ? card_->barItems() : BarItemsState();
    filled_->setValue(!raw.covered || raw.shown || raw.uncovering.has_value());
    const BarItemsState s = effectiveState();
    if (s.uncovering) {
        // While an uncovering is in progress its value is the presence. The flag remembers that
        // the presence may have left its target.
        following_ = true;
        presence_->setValue(*s.uncovering);
        updateLift();
        return;
    }
    const double target = s.shown ? 1.0 : 0.0;
    // following_ forces a settle even if the target is the same: when an uncovering stops at 0.4
    // and the item is to stay hidden, it still has to go back from 0.4 to 0.
    if (following_ || !target_ || target != *target_) {
        following_ = false;
        target_ = target;
        settle(target);
    }
    updateLift();
}

void BarItemPresence::settle(double target) {
    // Held items have no spring of their own, and with tickers off a spring wouldn't advance, so
    // the value jumps.
    if (kind_ == Kind::held || !TickerMode::of(this)) {
        presence_->setValue(target);
        return;
    }
    const bool running = presence_->isRunning();
    if (!running && presence_->value() == target) return;
    // A spring that is turned around keeps its speed, so a reversal in mid-flight has no jolt.
    const double velocity = running ? presence_->velocity() : 0.0;
    const SpringDescription& spring = kind_ == Kind::item ? bar_presence::itemSpring() : bar_presence::titleSpring();
    auto sim = std::make_shared<SpringSimulation>(spring, presence_->value(), target, velocity, Tolerance{}, true);
    presence_->animateWith(sim);
    // Put off to the end of the frame, because the partner item may get its target only later in
    // the same frame.
    schedulePairing();
}

// Jumps to the end of all motion, for when tickers are off. Before the first target is known the
// presence is left alone.
void BarItemPresence::finishMotion() {
    if (target_) presence_->setValue(*target_);
    endSwap();
    updateLift();
}

void BarItemPresence::presenceChanged() {
    if (view_) view_->apply(presence_->value(), pulse_->value());
}

// The item stays lifted while anything about it moves, and also while it is covered. With
// assistive technology active it isn't lifted, so it keeps its place in the widget tree.
bool BarItemPresence::shouldLift() const {
    if (assistiveTechnologyActive() || !card_ || !route_) return false;
    const BarItemsState s = effectiveState();
    return s.covered || s.moving || presence_->isRunning() || swap_->isRunning() || pulse_->isRunning() ||
           following_;
}

void BarItemPresence::updateLift() {
    // Can be called at any time: if the item is already where it belongs, only its reaction to
    // pointers is brought up to date. It takes them only while it is shown and its route is the
    // current one.
    if (shouldLift() == isLifted()) {
        if (lifted_) {
            const BarItemsState s = effectiveState();
            lifted_->setAttribute(Qt::WA_TransparentForMouseEvents, !(s.shown && route_ && route_->isCurrent()));
        }
        return;
    }
    if (shouldLift())
        lift();
    else
        drop();
}

// Gives the slot in the box's coordinates, or the window's if box is null. The result is empty for
// a slot without size, for a box in another window and for positions that aren't finite.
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
        // Takes out the shift of a page within its card view. A slot seen at x 136 on a page that
        // is 120 to the right counts as being at 16.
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
    // If another route is on its way over this one, the nearest overlay could be covered too, so
    // the outermost is used.
    overlay = secondary && !secondary->isDismissed() ? rootOverlayOf(this) : Overlay::of(this);
    // Without an overlay or a measurable slot the item stays in place; a later updateLift tries
    // again.
    if (!overlay) return;
    const std::optional<QRectF> rest = measureIn(overlay);
    if (!rest) return;
    // Has to be asked before the view moves, because setParent hides it and the answer would then
    // be false.
    const bool drew = view_->drewAnything();
    liftOverlay_ = overlay;
    // Set before the entry is inserted, since a resize of the lifted widget already reads both.
    rest_ = rest;
    slotSize_ = size();
    lifted_ = new Lifted(this);
    entry_ = new OverlayEntry(lifted_);
    overlay->insert(entry_);
    view_->setParent(lifted_);
    lifted_->setGeometry(overlay->rect());
    lifted_->place(*rest_, slotSize_);
    // Needed because changing the parent has hidden the view.
    view_->show();
    lifted_->show();
    const BarItemsState s = effectiveState();
    lifted_->setAttribute(Qt::WA_TransparentForMouseEvents, !(s.shown && route_ && route_->isCurrent()));
    // The page's moving picture must no longer hold the item.
    if (drew && card_) card_->retakeSnapshot();
}

void BarItemPresence::drop() {
    // Cleared first, so a resize during the steps below no longer places anything.
    rest_.reset();
    if (!entry_) return;
    // The view must leave before the lifted widget is deleted, or it would be destroyed with it as
    // its child.
    view_->setParent(this);
    view_->setGeometry(rect());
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
    // If the slot can't be measured now, the last known place is kept.
    if (const std::optional<QRectF> rest = measureIn(liftOverlay_)) rest_ = rest;
    lifted_->place(*rest_, slotSize_);
}

// The size comes from the child, not from the view, so the layout keeps the slot free while the
// item is lifted.
QSize BarItemPresence::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize();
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
    // Show is needed too: when an ancestor gets a new parent, this widget receives no ParentChange
    // of its own.
    if (type == QEvent::ParentChange || type == QEvent::Show) attachRoute();
    return QWidget::event(event);
}

void BarItemPresence::resizeEvent(QResizeEvent*) {
    if (!lifted_) {
        // Lifted, the view isn't a child here, so the new slot size goes through placeLifted
        // instead.
        view_->setGeometry(rect());
    } else {
        slotSize_ = size();
        placeLifted();
    }
}

void BarItemPresence::schedulePairing() {
    if (pairingScheduled) return;
    pairingScheduled = true;
    FrameClock::instance().whenFrameEnds([] {
        // Reset before pairing, so a spring started by it can ask for another round.
        pairingScheduled = false;
        pair();
    });
}

// Looks for an arriving item that has hardly begun (presence at most 0.1) and a leaving one that
// is still nearly whole (at least 0.9), on different cards of the same navigator. taken makes sure
// that one leaving item isn't given to two arrivals.
void BarItemPresence::pair() {
    std::vector<BarItemPresence*> live(livePresences().begin(), livePresences().end());
    std::set<BarItemPresence*> taken;
    for (BarItemPresence* arriving : live) {
        if (arriving->kind_ != Kind::item || arriving->target_ != 1.0 || arriving->presence() > 0.1 ||
            arriving->swap_->isRunning() || !arriving->card_)
            continue;
        // Both are measured in window coordinates, with page shifts removed, so their resting
        // places can be compared while the pages move.
        const std::optional<QRectF> a = arriving->measureIn(nullptr);
        if (!a) continue;
        for (BarItemPresence* leaving : live) {
            if (taken.contains(leaving) || leaving->kind_ != Kind::item || leaving->target_ != 0.0 ||
                leaving->presence() < 0.9 || !leaving->card_ || leaving->card_ == arriving->card_ ||
                !leaving->route_ || !arriving->route_ ||
                leaving->route_->navigator() != arriving->route_->navigator())
                continue;
            const std::optional<QRectF> l = leaving->measureIn(nullptr);
            if (!l) continue;
            auto near = [](QPointF p, QPointF q) { return std::abs(p.x() - q.x()) <= 0.5 && std::abs(p.y() - q.y()) <= 0.5; };
            // Both corners have to agree, so size counts as well as position. Left edges at 16 and
            // 16.4 match; 16 and 16.6 don't.
            if (!near(a->topLeft(), l->topLeft()) || !near(a->bottomRight(), l->bottomRight())) continue;
            taken.insert(leaving);
            arriving->takeOver(leaving);
            break;
        }
    }
}

// Hands the place over at once: the leaving item goes to 0 and this one to 1, so the button seems
// to stay where it is. Unless both have exactly one glyph nothing happens, and each goes on with
// its own spring.
void BarItemPresence::takeOver(BarItemPresence* leaving) {
    QWidget* mine = singleGlyphIn(child_);
    QWidget* theirs = singleGlyphIn(leaving->child_);
    if (!mine || !theirs) return;
    // Read before endSwap below, which resets both values.
    const std::optional<double> leavingSwap =
        leaving->swap_->isRunning() ? std::optional<double>(leaving->swap_->value()) : std::nullopt;
    const std::optional<double> leavingPulse =
        leaving->pulse_->isRunning() ? std::optional<double>(leaving->pulse_->value()) : std::nullopt;
    leaving->endSwap();
    leaving->presence_->setValue(0.0);
    if (!sameGlyph(mine, theirs)) {
        outgoing_ = theirs->grab();
        auto sim = std::make_shared<SpringSimulation>(bar_presence::itemSpring(), 1.0 - leavingSwap.value_or(0.0),
                                                      1.0, 0.0, Tolerance{}, true);
        swap_->animateWith(sim);
        // A pulse that the leaving item had begun goes on from the same point instead of starting
        // over.
        pulse_->forward(leavingPulse.value_or(0.0));
    }
    presence_->setValue(1.0);
    // Both presences have jumped, so whether each is to be lifted is decided anew.
    leaving->updateLift();
    updateLift();
}

void BarItemPresence::endSwap() {
    swap_->setValue(1.0);
    pulse_->reset();
    outgoing_ = QPixmap();
}

// ---- glyph ----

class SwapEffect : public QGraphicsEffect {
public:
    explicit SwapEffect(BarItemGlyph* glyph) : QGraphicsEffect(glyph), glyph_(glyph) {}

protected:
    // Draws the glyph as usual unless a swap is running and there is an old picture to show with
    // it.
    void draw(QPainter* painter) override {
        BarItemPresence* presence = glyph_->presenceAbove();
        if (!presence || presence->outgoingGlyph().isNull() || !presence->isSwapping()) {
            drawSource(painter);
            return;
        }
        const double swap = presence->swap();
        const QSizeF size = glyph_->size();
        auto paintAt = [&](double progress, const std::function<void()>& paint) {
            const bar_presence::GlyphSwapLook look = bar_presence::glyphSwapAt(progress);
            // The opacity is clamped, so when the spring overshoots to 1.05 the old glyph, at
            // -0.05, is skipped and not drawn with a negative scale.
            if (look.opacity <= 0) return;
            painter->save();
            // Set before scaling, so the glyph's own box is the limit even while the bounce makes
            // the picture larger.
            painter->setClipRect(QRectF(QPointF(), size));
            painter->setOpacity(painter->opacity() * look.opacity);
            painter->translate(size.width() / 2, size.height() / 2);
            painter->scale(look.scale, look.scale);
            painter->translate(-size.width() / 2, -size.height() / 2);
            paint();
            painter->restore();
        };
        const QPixmap& out = presence->outgoingGlyph();
        // The two glyphs run opposite ways. At swap 0.25 the old one has opacity 0.75 and scale
        // 0.8, the new one 0.25 and 0.4.
        paintAt(1 - swap, [&] {
            // A grabbed pixmap has more pixels than logical units on dense screens; the logical
            // size centres it correctly on any.
            const QSizeF s = out.deviceIndependentSize();
            painter->drawPixmap(QPointF((size.width() - s.width()) / 2, (size.height() - s.height()) / 2), out);
        });
        QPoint offset;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        paintAt(swap, [&] { painter->drawPixmap(offset, pm); });
    }

private:
    BarItemGlyph* glyph_;
};

BarItemGlyph::BarItemGlyph(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName("bar-item-glyph");
    if (child_) child_->setParent(this);
    // The effect sits on this wrapper, so it captures the child as well and the child needs to
    // know nothing of swaps.
    effect_ = new SwapEffect(this);
    setGraphicsEffect(effect_);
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

// The wrapper paints nothing itself; the child supplies the picture, and an update of the wrapper
// runs the effect again.
void BarItemGlyph::paintEvent(QPaintEvent*) {}

void BarItemGlyph::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

} // namespace vessa
