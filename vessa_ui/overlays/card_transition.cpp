/*
 * Works out where a page sits while it slides over, or is covered by, another page, and paints
 * that motion. Free functions turn a pose into a card rectangle, shadow, backdrop and clip, and
 * keep no state but the rest-measuring flag. The view listens to the route's animations and
 * notifiers; a change picks a picture or the live page, places it, sets the dim and repaints. The
 * route side starts the springs behind those animations, passes the covering route's overdrag and
 * recede choice to the page below, and derives the bar items' state from the same values.
 */
#include "vessa_ui/overlays/card_transition.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/effects/snapshot_transition.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

const SpringDescription& cardPushSpring() {
    static const SpringDescription spring = SpringDescription::withDurationAndBounce(0.3, 0.0);
    return spring;
}

Tolerance cardSettleTolerance() {
    return Tolerance{.distance = 0.001, .time = 0.001, .velocity = 0.01};
}

// The settling time is computed on the first call and kept. The start speed of 9.0 equals
// cardSettleVelocity(0, 1), so the figure fits a push from fully out that is given no velocity of
// its own.
std::chrono::milliseconds cardTransitionDuration() {
    static const int ms = springSettlingMilliseconds(cardPushSpring(), 9.0, cardSettleTolerance());
    return std::chrono::milliseconds(ms);
}

// Above about 173 px the second term wins, so a page loses 34.667 px in total whatever its width:
// at 400 px the shrink is 0.0867. Narrower boxes stop at 0.2, and a box without width gets that
// cap instead of a division by zero.
double recededShrinkOf(QSizeF size) {
    if (size.width() <= 0) return 0.2;
    return std::min(0.2, 34.667 / size.width());
}

namespace {
// Scales the corner's offset from the centre and the size by the same factor, so the centre stays
// put. With a 400 px wide box and factor 0.9, a left edge at 0 moves to 200 - 200 × 0.9 = 20 and
// the width becomes 360.
QRectF cardScaleAboutCentre(const QRectF& rect, QSizeF size, double factor) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    return QRectF(centre + (rect.topLeft() - centre) * factor, rect.size() * factor);
}
} // namespace

QRectF recededRect(const QRectF& rect, QSizeF size, double t) {
    return cardScaleAboutCentre(rect, size, 1.0 - recededShrinkOf(size) * t);
}

// Undoes recededRect for the same size and t. The shrink is at most 0.2, so for t from 0 to 1 the
// divisor stays at 0.8 or more.
QRectF unrecededRect(const QRectF& rect, QSizeF size, double t) {
    return cardScaleAboutCentre(rect, size, 1.0 / (1.0 - recededShrinkOf(size) * t));
}

// Positive shift moves the card right. In a 400 px box an entering page at 0.25 stands at 0.75 ×
// 400 = 300; a fully entered page half covered slides to -0.3 × 400 × 0.5 = -60 with a dim of
// 0.05. A receding page skips that slide and shrinks by the covering value alone, without the
// overdrag.
CardGeometry cardGeometry(QSizeF box, const CardPose& pose) {
    CardGeometry g;
    const double w = box.width();
    g.cover = pose.secondary + pose.coveringOverdrag;
    double dx = (1.0 - pose.animation - pose.overdrag) * w - (pose.recedes ? 0.0 : 0.3 * w * g.cover);
    const double ratio = pose.devicePixelRatio > 0 ? pose.devicePixelRatio : 1.0;
    // Rounding happens in device pixels: at ratio 2 a shift of 10.3 becomes 21 / 2 = 10.5.
    // Mirroring comes after it, so both reading directions get the same distance.
    dx = std::round(dx * ratio) / ratio;
    if (pose.rightToLeft) dx = -dx;
    g.shift = dx;
    QRectF card(QPointF(0, 0), box);
    if (pose.recedes) card = recededRect(card, box, pose.secondary);
    g.card = card.translated(dx, 0);
    g.scale = w > 0 ? g.card.width() / w : 1.0;
    // Cover can pass 1 when the covering page is pulled past rest; the cap keeps the dim from
    // growing beyond 0.1, or 0.15 for a receding page.
    if (g.cover > 0) g.dimOpacity = (pose.recedes ? 0.15 : 0.1) * std::min(g.cover, 1.0);
    return g;
}

// Positions run from the card's edge (0) to the shadow's outer side (1) and pair by index with
// cardShadowColors(), so both arrays must keep the same length. Over 36 px the first five stops
// lie 6 px apart and the last span is 12 px.
const std::array<double, 6>& cardShadowStops() {
    static const std::array<double, 6> stops{0.0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 1.0};
    return stops;
}

// The edge starts at 0.04 × 0.5 = 0.02 opacity, and the last weight is zero so that the shadow
// fades out without a visible border.
std::array<QColor, 6> cardShadowColors() {
    static const std::array<double, 6> weights{0.5, 0.3085, 0.1587, 0.0668, 0.0228, 0.0};
    std::array<QColor, 6> colors;
    for (std::size_t i = 0; i < weights.size(); ++i)
        colors[i] = QColor::fromRgbF(0, 0, 0, float(0.04 * weights[i]));
    return colors;
}

// The shadow spans only the straight part of the leading edge: a card from 0 to 800 with 40 px
// corners gets one from 40 to 760. Along the rounded parts a straight strip would stand away from
// the outline.
QRectF cardShadowRect(const QRectF& card, const BorderRadius& radius, bool rightToLeft) {
    const double top = card.top() + (rightToLeft ? radius.topRight : radius.topLeft);
    const double bottom = card.bottom() - (rightToLeft ? radius.bottomRight : radius.bottomLeft);
    if (bottom <= top) return {};
    if (rightToLeft)
        return QRectF(QPointF(card.right(), top), QPointF(card.right() + kCardShadowWidth, bottom));
    return QRectF(QPointF(card.left() - kCardShadowWidth, top), QPointF(card.left(), bottom));
}

// The strips and corner squares reach 1 px under the card, so its smoothed edge blends with the
// backdrop rather than with whatever was there before. The pieces may overlap each other.
std::vector<QRectF> cardBackdropRects(const QRectF& box, const QRectF& card, const BorderRadius& radius) {
    std::vector<QRectF> rects;
    auto add = [&](const QRectF& r) {
        // A card shifted to -60 gives a left strip from 0 to -59; normalizing turns it into -59 to
        // 0, which lies outside the box and is dropped.
        const QRectF clipped = r.normalized().intersected(box);
        if (!clipped.isEmpty()) rects.push_back(clipped);
    };
    add(QRectF(QPointF(box.left(), box.top()), QPointF(card.left() + 1, box.bottom())));
    add(QRectF(QPointF(card.right() - 1, box.top()), QPointF(box.right(), box.bottom())));
    const double tl = radius.topLeft + 1, tr = radius.topRight + 1, br = radius.bottomRight + 1,
                 bl = radius.bottomLeft + 1;
    add(QRectF(card.topLeft(), QSizeF(tl, tl)));
    add(QRectF(QPointF(card.right() - tr, card.top()), QSizeF(tr, tr)));
    add(QRectF(QPointF(card.right() - br, card.bottom() - br), QSizeF(br, br)));
    add(QRectF(QPointF(card.left(), card.bottom() - bl), QSizeF(bl, bl)));
    return rects;
}

namespace {
bool& cardMeasuringFlag() {
    static bool flag = false;
    return flag;
}
} // namespace

void measureAtRest(const std::function<void()>& callback) {
    // Puts back the earlier value rather than false, so a nested call does not end the outer
    // measurement.
    struct Restore {
        bool previous;
        ~Restore() { cardMeasuringFlag() = previous; }
    } restore{cardMeasuringFlag()};
    cardMeasuringFlag() = true;
    callback();
}

bool isMeasuringAtRest() {
    return cardMeasuringFlag();
}

// The answer flips on the first step away from either end: a push counts as soon as its value
// leaves 0, and a pop stops counting as soon as its value leaves 1.
bool hasCome(const Animation* animation) {
    switch (animation->status()) {
    case AnimationStatus::dismissed:
        return false;
    case AnimationStatus::forward:
        return animation->value() > 0;
    case AnimationStatus::reverse:
        return animation->value() == 1;
    case AnimationStatus::completed:
        return true;
    }
    return false;
}

// On a plain push the entering page runs forward without a gesture and stays live, while the page
// below, its secondary running forward, moves as a picture. A popped page also moves as a picture.
// During a gesture the covered sliding page stays live, and a page running forward may use a
// picture. A receding page uses one in both directions, but only once it is fully in itself.
bool cardSnapshotAllowed(const CardSnapshotInput& in) {
    const bool secondaryForward = in.secondary == AnimationStatus::forward;
    if (in.recedes)
        return in.animation == AnimationStatus::completed &&
               (in.secondary == AnimationStatus::forward || in.secondary == AnimationStatus::reverse);
    if (in.openContainer) return secondaryForward && !in.userGesture;
    if (secondaryForward && !in.userGesture) return true;
    if (in.animation == AnimationStatus::reverse) return true;
    return in.animation == AnimationStatus::forward && in.userGesture;
}

QPainterPath cardClipPath(const QRectF& card, const BorderRadius& radius, bool recedes,
                          bool animationCompleted) {
    if (radius == BorderRadius{} || (recedes && animationCompleted)) return {};
    return roundedSuperellipsePath(card, radius);
}

BorderRadius displayRadiusOf(const QWidget* context) {
    return MediaQuery::of(context).displayCornerRadii.value_or(BorderRadius{});
}

// ---- view ----

// The dim over the whole box while the page is covered; above the page, never hit.
class CardTransitionView::Dim : public QWidget {
public:
    explicit Dim(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setOpacity(double opacity) {
        if (opacity == opacity_) return;
        opacity_ = opacity;
        setVisible(opacity_ > 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(opacity_)));
    }

private:
    // Starts outside the opacity range so that the constructor's setOpacity(0) passes the equality
    // check and hides the widget. Starting at 0 would skip that call and let the dim appear with
    // its parent.
    double opacity_ = -1;
};

CardTransitionView::CardTransitionView(CardRoute* route, Animation* animation, Animation* secondary,
                                       DoubleNotifier* overdrag, QWidget* parent)
    : QWidget(parent), route_(route), routeObject_(route->cardRoute()), animation_(animation),
      secondary_(secondary), overdrag_(overdrag), covering_(route->coveringOverdrag()),
      recedes_(route->recedes()) {
    setObjectName("card-transition");
    dim_ = new Dim(this);
    dim_->setOpacity(0);
    // Every source shares one handler that reads all values afresh, so it does not matter which of
    // them fires first.
    auto changed = [this] { updateMotion(); };
    connect(animation, &Animation::valueChanged, this, changed);
    connect(animation, &Animation::statusChanged, this, changed);
    connect(secondary, &Animation::valueChanged, this, changed);
    connect(secondary, &Animation::statusChanged, this, changed);
    if (overdrag) connect(overdrag, &DoubleNotifier::valueChanged, this, changed);
    connect(route->coveringOverdrag(), &DoubleNotifier::valueChanged, this, changed);
    connect(route->recedes(), &DoubleNotifier::valueChanged, this, changed);
}

CardTransitionView::~CardTransitionView() {
    // Children go after this destructor: none of their signals may reach this object then.
    // Pictures that already finished wait for their deferred delete; they are children too.
    for (SnapshotTransition* s : findChildren<SnapshotTransition*>(Qt::FindDirectChildrenOnly))
        s->disconnect(this);
    // Qt would cut these connections only in the base destructor, when the members updateMotion()
    // uses are already gone. The guarded pointers are null for sources that went first.
    if (animation_) animation_->disconnect(this);
    if (secondary_) secondary_->disconnect(this);
    if (overdrag_) overdrag_->disconnect(this);
    if (covering_) covering_->disconnect(this);
    if (recedes_) recedes_->disconnect(this);
}

void CardTransitionView::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    // Changing the parent hides a widget and stacks it above its siblings, hence the explicit show
    // and the raised dim.
    child->show();
    dim_->raise();
    updateMotion();
}

void CardTransitionView::setSettledFill(QColor fill) {
    if (fill == settledFill_) return;
    settledFill_ = fill;
    update();
}

// Moving means away from rest, not running: a page lying fully covered still counts, and so does
// one held halfway by a swipe. A source that no longer exists counts as at rest.
bool CardTransitionView::isMoving() const {
    return (animation_ && !animation_->isCompleted()) || (secondary_ && !secondary_->isDismissed());
}

// Sources that are gone fall back to their rest values, so the view can still paint after its
// route was destroyed.
CardGeometry CardTransitionView::geometry() const {
    CardPose pose;
    pose.animation = animation_ ? animation_->value() : 1.0;
    pose.secondary = secondary_ ? secondary_->value() : 0.0;
    pose.overdrag = overdrag_ ? overdrag_->value() : 0.0;
    pose.coveringOverdrag = covering_ ? covering_->value() : 0.0;
    pose.recedes = recedes_ && recedes_->value() != 0;
    pose.rightToLeft = layoutDirection() == Qt::RightToLeft;
    pose.devicePixelRatio = devicePixelRatioF();
    return cardGeometry(size(), pose);
}

QTransform CardTransitionView::childTransform() const {
    if (!isMoving() || isMeasuringAtRest()) return {};
    const CardGeometry g = geometry();
    // Scale applies first, then the move: x lands at scale × x + card.left. In a 400 px box a
    // fully receded page has scale 0.9133 and left 17.33, so its right edge lands at 382.67.
    return QTransform::fromScale(g.scale, g.scale) * QTransform::fromTranslate(g.card.left(), g.card.top());
}

void CardTransitionView::setSnapshotting(bool on) {
    if (on == (snapshot_ != nullptr)) return;
    if (!on) {
        // The member is cleared before finish(), so anything that call sets off already finds no
        // picture.
        SnapshotTransition* s = std::exchange(snapshot_, nullptr);
        s->finish();
        return;
    }
    if (!child_ || width() <= 0) return;
    // Live motion may have left the page shifted. It returns to its rest place first, because from
    // here on the picture's transform carries the shift.
    child_->setGeometry(rect());
    snapshot_ = new SnapshotTransition(child_, this);
    // A finished picture may be destroyed after a newer one has taken its place; the comparison
    // keeps the late signal from clearing the newer pointer.
    connect(snapshot_, &QObject::destroyed, this, [this, s = snapshot_] {
        if (snapshot_ == s) snapshot_ = nullptr;
    });
    dim_->raise();
}

void CardTransitionView::retakeSnapshot() {
    if (!snapshot_) return;
    setSnapshotting(false);
    updateMotion();
}

void CardTransitionView::updateMotion() {
    if (!animation_ || !secondary_) return;
    CardSnapshotInput in;
    // route_ is a plain pointer, so it may be used only after this guarded pointer has shown that
    // the route still exists.
    if (!routeObject_) return;
    in.recedes = recedes_ && recedes_->value() != 0;
    in.openContainer = route_->isOpenContainer();
    in.animation = animation_->status();
    in.secondary = secondary_->status();
    Navigator* navigator = routeObject_->navigator();
    in.userGesture = navigator && navigator->userGestureInProgress();
    // The choice between picture and live page comes before placeChild(), which branches on it.
    setSnapshotting(isMoving() && cardSnapshotAllowed(in));
    placeChild();
    const CardGeometry g = geometry();
    dim_->setOpacity(isMoving() ? g.dimOpacity : 0.0);
    update();
}

// Puts the page where the geometry says, in one of three ways: transform and clip go to the
// picture if there is one, a page at rest fills the view, and a live moving page is shifted and
// masked.
void CardTransitionView::placeChild() {
    const bool moving = isMoving();
    QPainterPath clip;
    if (moving) {
        const CardGeometry g = geometry();
        clip = cardClipPath(g.card, displayRadiusOf(this), recedes_ && recedes_->value() != 0,
                            animation_ && animation_->isCompleted());
    }
    if (snapshot_) {
        snapshot_->setPictureTransform(childTransform());
        snapshot_->setPictureClip(clip);
        return;
    }
    if (!child_) return;
    if (!moving) {
        // A mask left over from the motion would go on cutting the corners at rest.
        child_->clearMask();
        child_->setGeometry(rect());
        return;
    }
    // A live page only moves: it keeps its size, so nothing inside relayouts.
    const CardGeometry g = geometry();
    // Widgets sit on whole logical pixels, so a shift of 10.5 places the page at 11. The mask
    // below is in the page's own coordinates, which is why the clip is moved back by this offset.
    const QPoint at(int(std::lround(g.shift)), 0);
    child_->setGeometry(QRect(at, size()));
    // A live page cannot be cut smoothly: its mask follows the corners to the pixel.
    if (clip.isEmpty())
        child_->clearMask();
    else
        child_->setMask(QRegion(clip.translated(-at).toFillPolygon().toPolygon()));
}

void CardTransitionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    dim_->setGeometry(rect());
    if (snapshot_) snapshot_->setGeometry(rect());
    // A picture taken at the old size no longer fits. Without a picture this call returns at once,
    // so placeChild() must still run to give the live page its new size.
    retakeSnapshot();
    placeChild();
}

// Paints what lies under the page, back to front: backdrop, shadow, then the card's surface. At
// rest only the settled fill is drawn.
void CardTransitionView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ColorScheme& scheme = colorScheme(this);
    const QColor surface = colorOf(SurfaceLevel::page, scheme);
    if (!isMoving()) {
        if (settledFill_.alpha() > 0) p.fillRect(rect(), settledFill_);
        return;
    }
    const CardGeometry g = geometry();
    const BorderRadius radius = displayRadiusOf(this);
    const bool recedes = recedes_ && recedes_->value() != 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Only a fully entered page that is being covered needs a backdrop. A receding one bares a
    // frame on all sides, so the whole box is filled; a sliding one bares only the strips and
    // corners.
    if (g.cover > 0 && animation_->isCompleted()) {
        if (recedes) {
            p.fillRect(rect(), surface);
        } else {
            for (const QRectF& r : cardBackdropRects(QRectF(rect()), g.card, radius))
                p.fillRect(r, scheme.surfaceContainerLowest);
        }
    }
    if (scheme.brightness == Brightness::light && !animation_->isCompleted()) {
        const QRectF shadow = cardShadowRect(g.card, radius, rtl);
        if (!shadow.isEmpty()) {
            // The gradient runs from the card's edge outwards in both reading directions, so stop
            // 0 always touches the card.
            const double edge = rtl ? shadow.left() : shadow.right();
            const double outer = rtl ? shadow.right() : shadow.left();
            QLinearGradient gradient(QPointF(edge, 0), QPointF(outer, 0));
            const auto colors = cardShadowColors();
            for (std::size_t i = 0; i < colors.size(); ++i)
                gradient.setColorAt(cardShadowStops()[i], colors[i]);
            p.fillRect(shadow, gradient);
        }
    }
    const QPainterPath clip = cardClipPath(g.card, radius, recedes, animation_->isCompleted());
    if (clip.isEmpty()) {
        p.fillRect(g.card, surface);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(clip, surface);
    }
}

// ---- route side ----

CardRoute::CardRoute() : recedes_(new DoubleNotifier(0.0)), coveringOverdrag_(new DoubleNotifier(0.0)) {}

// The notifiers have no parent, so the route owns them; the views hold them through guarded
// pointers.
CardRoute::~CardRoute() {
    delete recedes_;
    delete coveringOverdrag_;
}

// Under a sliding cover the items stay hidden while the cover rests at 1 and show again on the
// first step of its pop. They count as moving for as long as the cover is not dismissed. A page
// that recedes takes the second branch and is never reported as covered.
BarItemsState CardRoute::computeBarItems() const {
    auto* self = const_cast<CardRoute*>(this)->cardRoute();
    const Animation* animation = self->animation();
    const Animation* secondary = self->secondaryAnimation();
    // Before the animation exists the last stored state stands; secondary is read only after this
    // check.
    if (!animation) return barItems_;
    BarItemsState s;
    if (recedes_->value() == 0 && !secondary->isDismissed()) {
        s.covered = true;
        s.moving = true;
        s.shown = !hasCome(secondary);
        s.uncovering = nextCard_ ? nextCard_->barItemsUncovering() : std::nullopt;
        return s;
    }
    s.covered = false;
    s.moving = animation->isAnimating() || secondary->isAnimating();
    s.shown = hasCome(animation) && !hasCome(secondary);
    return s;
}

// Runs on each animation change, but listeners hear only of a state that differs. It is stored
// first, so a listener that asks barItems() gets the new one.
void CardRoute::updateBarItems() {
    const BarItemsState next = computeBarItems();
    if (next == barItems_) return;
    barItems_ = next;
    // A listener may remove itself (or another) while told.
    const auto listeners = barItemsListeners_;
    for (const auto& listener : listeners)
        listener.second(barItems_);
}

// Without a velocity, a page at 0.4 going to 0 starts at (0 - 0.4) × 9 = -3.6 per second, so the
// speed shrinks with the distance left.
void CardRoute::settleTo(double target, std::optional<double> velocity) {
    const double v = cardRoute()->controller()->value();
    settleOnSpring(cardPushSpring(), target, velocity.value_or(cardSettleVelocity(v, target)));
}

// Starts from the controller's current value, so a motion interrupted midway goes on without a
// jump. Only a target of exactly 1.0 runs forward; any other is driven back.
void CardRoute::settleOnSpring(const SpringDescription& description, double target, double speed) {
    AnimationController* controller = cardRoute()->controller();
    const double v = controller->value();
    auto spring =
        std::make_shared<SpringSimulation>(description, v, target, speed, cardSettleTolerance(), true);
    auto simulation = std::make_shared<ArrivingSimulation>(spring, target);
    if (target == 1.0)
        controller->animateWith(simulation);
    else
        controller->animateBackWith(simulation);
}

// Nests the page in a glass host and that in the card view. The view is remembered through a
// guarded pointer, so retakeSnapshot() does nothing once it is deleted.
QWidget* CardRoute::buildCardTransitions(QWidget* view, QWidget* page, QColor settledFill) {
    TransitionRoute* route = cardRoute();
    auto* card =
        new CardTransitionView(this, route->animation(), route->secondaryAnimation(), cardOverdrag(), view);
    card->setSettledFill(settledFill);
    // Glass panes of the page sample the page itself, also in the picture that moves.
    auto* glass = new LiquidGlassHost(LiquidGlassScope::of(view), card);
    glass->setChild(page);
    card->setChild(glass);
    view_ = card;
    return card;
}

// With its own animation held complete, the view leaves rest only through the secondary animation
// and never paints a shadow.
QWidget* CardRoute::buildCoveredTransition(QWidget* view, QWidget* page) {
    TransitionRoute* route = cardRoute();
    auto* card = new CardTransitionView(this, ConstantAnimation::alwaysComplete(),
                                        route->secondaryAnimation(), nullptr, view);
    card->setSettledFill(Qt::transparent);
    auto* glass = new LiquidGlassHost(LiquidGlassScope::of(view), card);
    glass->setChild(page);
    card->setChild(glass);
    view_ = card;
    return card;
}

void CardRoute::retakeSnapshot() {
    if (view_) view_->retakeSnapshot();
}

// Needs the route's animations to exist, so it runs after the base install. The recede notifier is
// watched too, because it decides which branch computeBarItems() takes.
void CardRoute::cardInstall() {
    TransitionRoute* route = cardRoute();
    auto bar = [this] { updateBarItems(); };
    QObject::connect(route->animation(), &Animation::valueChanged, route, bar);
    QObject::connect(route->animation(), &Animation::statusChanged, route, bar);
    QObject::connect(route->secondaryAnimation(), &Animation::valueChanged, route, bar);
    QObject::connect(route->secondaryAnimation(), &Animation::statusChanged, route, bar);
    QObject::connect(recedes_, &DoubleNotifier::valueChanged, route, bar);
}

void CardRoute::cardDidPush() {
    settleTo(1.0);
}

// The caller reads velocity and running state before the base pop, which may change them. A page
// popped at rest gets no velocity and starts at (0 - 1) × 9 = -9 per second; one popped while
// moving keeps its speed.
void CardRoute::cardDidPop(double rememberedVelocity, bool wasAnimating) {
    if (cardDragging()) return;
    AnimationController* controller = cardRoute()->controller();
    if (controller->isDismissed()) return;
    settleTo(0.0, wasAnimating ? std::optional<double>(rememberedVelocity) : std::nullopt);
}

// Links this page to the route now above it. The old overdrag connection goes first, or two covers
// could write the same notifier.
void CardRoute::cardDidChangeNext(Route* next) {
    TransitionRoute* route = cardRoute();
    if (!route->isActive()) return;
    nextCard_ = dynamic_cast<CardRoute*>(next);
    QObject::disconnect(nextOverdrag_);
    DoubleNotifier* overdrag = nextCard_ ? nextCard_->cardOverdrag() : nullptr;
    if (overdrag) {
        nextOverdrag_ = QObject::connect(overdrag, &DoubleNotifier::valueChanged, route,
                                         [this](double v) { coveringOverdrag_->setValue(v); });
    }
    // The connection reports only later changes, so the present value is copied here; without an
    // overdrag source it returns to 0.
    coveringOverdrag_->setValue(overdrag ? overdrag->value() : 0.0);
    // When the next route is no card, or there is none, the earlier choice stays.
    if (nextCard_) recedes_->setValue(nextCard_->recedesBelow() ? 1.0 : 0.0);
}

void CardRoute::cardDispose() {
    QObject::disconnect(nextOverdrag_);
    barItemsListeners_.clear();
}

HomeRoute::HomeRoute(std::function<QWidget*(QWidget*)> builder) : builder_(std::move(builder)) {}

QWidget* HomeRoute::buildPage(QWidget* parent) {
    QWidget* page = builder_(parent);
    page->setAccessibleName(QString());
    return page;
}

QWidget* HomeRoute::buildTransitions(QWidget* view, QWidget* page) {
    // A fully transparent fill makes paintEvent() draw nothing at rest, so whatever lies behind
    // shows where the page itself paints nothing.
    return buildCardTransitions(view, page, Qt::transparent);
}

} // namespace vessa
