/*
 * Makes a control swell when pressed or hovered, stretch after the pointer and spring back, while
 * its layout size stays the same. Pointer events and hover counts in ElasticPress set spring
 * targets; the springs report to sync(), which hands lift and pull to PressTransform. That builds
 * a matrix from them and paints its child through a graphics effect. What the parents would clip
 * is painted by a PressPaintLayer over the page, and presses on the swollen part reach the child
 * through the application-wide PressHitRedirect. updateLayer() keeps both in step with the matrix,
 * so a matrix change has to go through applyTransform().
 */
#include "vessa_ui/effects/elastic_press.h"

#include "vessa_ui/effects/source_picture_effect.h"
#include "vessa_ui/foundation/single_child.h"
#include "vessa_ui/foundation/spring.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vessa {

// Drives the lift up on a press and down again on release, and brings the pull back to zero.
SpringDescription elasticPressSpring() {
    return {1, 311, 20.915337817018397};
}

// Used for the hover swell, when it starts, when it ends and when pressing is enabled or disabled.
SpringDescription elasticSettleSpring() {
    return SpringDescription::withDurationAndBounce(0.5, 0.32);
}

// Used while the pull follows the pointer: each move sets a new target, so it is short and has no
// bounce.
SpringDescription elasticTrackSpring() {
    return SpringDescription::withDurationAndBounce(0.12, 0.0);
}

// Resists more the further x goes, and stays below d however large x gets; the sign of x is kept.
// With d = 21.875 and x = 50 the inner term is 0.55 * 50 / 21.875 + 1 = 2.257, which gives about
// 12.2. A limit of zero or less means no pull, and also keeps the division valid.
double elasticRubberBand(double x, double d) {
    if (x == 0 || d <= 0) return 0;
    const double magnitude = d * (1 - 1 / (0.55 * std::abs(x) / d + 1));
    return x < 0 ? -magnitude : magnitude;
}

// The default follows the shorter side, so a long, flat control is not pulled far out of its row:
// 200 by 64 gives 0.21875 * 64 = 14. An explicit limit is taken as it is, and 0 turns the pull
// off.
double elasticPullLimit(const QRectF& bounds, std::optional<double> pullLimit) {
    return pullLimit.value_or(0.21875 * std::min(bounds.width(), bounds.height()));
}

// With outsideOnly the origin is ignored and the distance counts from the nearest point of the
// bounds, so nothing is pulled while the pointer is inside. For bounds of 100 by 40 at the origin,
// the point (130, 20) gives (30, 0). The bounds must not have a negative size, because std::clamp
// needs its limits in order.
QPointF elasticPullDelta(QPointF point, QPointF origin, const QRectF& bounds, bool outsideOnly) {
    if (!outsideOnly) return point - origin;
    const QPointF inside(std::clamp(point.x(), bounds.left(), bounds.right()),
                         std::clamp(point.y(), bounds.top(), bounds.bottom()));
    return point - inside;
}

QPointF elasticPull(QPointF point, QPointF origin, const QRectF& bounds, bool outsideOnly,
                    std::optional<double> pullLimit) {
    const double limit = elasticPullLimit(bounds, pullLimit);
    const QPointF delta = elasticPullDelta(point, origin, bounds, outsideOnly);
    // Each axis is banded on its own against the same limit, so a diagonal pull can be longer than
    // the limit.
    return {elasticRubberBand(delta.x(), limit), elasticRubberBand(delta.y(), limit)};
}

// Swell is the growth of the longer side in pixels at lift 1, capped at a quarter of that side.
// With a swell of 16, a side of 200 gets 1.08 and grows by 16, while a side of 40 would need 0.4,
// is capped to 1.25 and grows by 10. Empty bounds give 1.
double elasticScale(const QRectF& bounds, double lift, double swell) {
    const double longest = std::max(bounds.width(), bounds.height());
    const double k = longest > 0 ? std::min(0.25, swell / longest) : 0.0;
    return 1 + lift * k;
}

QTransform elasticPressTransform(const QRectF& bounds, double lift, QPointF pull, double swell) {
    const double s = elasticScale(bounds, lift, swell);
    // A pull also stretches the box along its own axis by half the pull's share of that side: a
    // pull of 10 on a width of 100 multiplies sx by 1.05. The sign does not matter here, only in
    // the translation.
    const double sx = bounds.width() > 0 ? s * (1 + 0.5 * std::abs(pull.x()) / bounds.width()) : s;
    const double sy = bounds.height() > 0 ? s * (1 + 0.5 * std::abs(pull.y()) / bounds.height()) : s;
    const QPointF c = bounds.center();
    // Applied to a point: scale about the centre first, then move by the pull.
    QTransform t;
    // QTransform puts each new step before the ones already there, so the calls stand in the
    // reverse of the order they act in. Swapping them would scale the pull too.
    t.translate(pull.x() + c.x(), pull.y() + c.y());
    t.scale(sx, sy);
    t.translate(-c.x(), -c.y());
    return t;
}

// Paints the press transform's content through its matrix from a picture of it, re-rendered
// whenever the content repaints, so tints and highlights stay live while deformed.
class PressTransform::Effect : public SourcePictureEffect {
public:
    // Owned by the widget it is installed on.
    explicit Effect(PressTransform* owner) : owner_(owner) {}

    // Qt asks with the widget's rectangle in its parent's coordinates as well as in its own, so the
    // growth is measured on the own rectangle and applied to whichever comes.
    QRectF boundingRectFor(const QRectF& rect) const override {
        const QRectF own(QPointF(), owner_->size());
        // United with the own rectangle so that a pull to one side never moves the opposite edge
        // inwards: the area the content has left still belongs to the effect.
        const QRectF painted = owner_->transform_.mapRect(own).united(own);
        return rect.adjusted(painted.left() - own.left(), painted.top() - own.top(),
                             painted.right() - own.right(), painted.bottom() - own.bottom());
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = drawSourcePicture(painter, &offset, [this](QPainter* p) {
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            // Combined with the painter's existing matrix, not set in its place, so the position
            // already set up for the source is kept.
            p->setWorldTransform(owner_->transform_, true);
        });
        // The same picture serves the overflow layer, which therefore needs no second rendering of
        // the child.
        if (!picture.isNull()) owner_->pictureDrawn(picture, offset);
    }

private:
    PressTransform* owner_;
};

namespace {
// Where the overflow of a swollen child inside `widget` is painted: the page it is on (an entry of a
// navigator's overlay, so routes above still cover it) or its window.
QWidget* elasticLayerHostOf(QWidget* widget) {
    // The search starts at the widget itself, so the result can be the widget passed in; callers
    // that need a page around it have to compare the two.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->isWindow()) return w;
        if (QWidget* parent = w->parentWidget(); parent && parent->inherits("vessa::Overlay")) return w;
    }
    return nullptr;
}

// Scroll views cut what they scroll; other boxes only happen to be tight around a control.
bool elasticCutsOverflow(const QWidget* w) {
    // A scroll area's viewport is recognised by its parent, since the viewport itself need not
    // have a telling class.
    return w->inherits("vessa::Scrollable") ||
           (w->parentWidget() && w->parentWidget()->inherits("QAbstractScrollArea"));
}

struct ElasticClipAreas {
    QRect shown;   // what every parent shows: the swell painted in place is seen here
    QRect allowed; // where the overflow may go: the layer host cut by the scroll views on the way
};

// Both in the layer host's coordinates.
ElasticClipAreas elasticClipAreasOf(const QWidget* host, QWidget* layerHost) {
    // Every parent cuts shown but only scrolling ones cut allowed, so shown always lies within
    // allowed and their difference is what the layer has to paint. A control in a row 100 wide on
    // a page 300 wide has 100 shown and 300 allowed. The control's own rectangle is left out, as
    // the walk starts at its parent.
    ElasticClipAreas areas{layerHost->rect(), layerHost->rect()};
    for (const QWidget* w = host->parentWidget(); w && w != layerHost; w = w->parentWidget()) {
        const QRect r(w->mapTo(layerHost, QPoint()), w->size());
        areas.shown &= r;
        if (elasticCutsOverflow(w)) areas.allowed &= r;
    }
    return areas;
}
} // namespace

// Paints, over a page, the parts of swollen children that their parents would clip. Hidden while
// nothing swells; never hit.
class PressPaintLayer : public QWidget {
public:
    // Gives each host a single layer, made on first use and owned by the host. The class has no
    // Q_OBJECT macro, so it is found with dynamic_cast; qobject_cast would not work on it.
    static PressPaintLayer* of(QWidget* host) {
        for (QObject* child : host->children())
            if (auto* layer = dynamic_cast<PressPaintLayer*>(child)) return layer;
        return new PressPaintLayer(host);
    }

    explicit PressPaintLayer(QWidget* host) : QWidget(host) {
        setObjectName("press-paint-layer");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(host->rect());
        // The layer is in no layout, so it watches its host to keep the host's size. It has to
        // cover the host from its origin, because the painting uses host coordinates as layer
        // coordinates.
        host->installEventFilter(this);
        hide();
    }

    void add(PressTransform* transform) {
        if (std::find(painters_.begin(), painters_.end(), transform) == painters_.end())
            painters_.emplace_back(transform);
        // Raised on every call, also for a transform already listed, because siblings created
        // since would otherwise lie over the layer.
        raise();
        show();
    }
    void remove(PressTransform* transform) {
        // Entries whose transform is gone are swept out along with the one asked for, so that they
        // cannot keep the layer visible.
        std::erase_if(painters_,
                      [transform](const QPointer<PressTransform>& t) { return !t || t == transform; });
        if (painters_.empty()) hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Goes through a copy, so a change to the list while painting cannot invalidate the loop.
        for (const QPointer<PressTransform>& t : std::vector<QPointer<PressTransform>>(painters_))
            if (t) t->paintOverflow(painter, this);
    }

private:
    std::vector<QPointer<PressTransform>> painters_;
};

// While a child is swollen, a press (mouse or touch) on its swollen part, which Qt hands to whatever
// lies under it, goes to the child, the mouse at the nearest point of its own rectangle; the moves
// and the lift follow it there. Watches the application only while something is swollen.
class PressHitRedirect : public QObject {
public:
    // Created on first use and never deleted, so destructors of widgets can still call it however
    // late they run.
    static PressHitRedirect& instance() {
        static PressHitRedirect* redirect = new PressHitRedirect;
        return *redirect;
    }

    // New entries go to the back, and redirectTarget() searches from the back, so where swollen
    // parts overlap the one that began to swell last gets the press. One that is already listed
    // keeps its place.
    void add(PressTransform* transform) {
        if (std::find(transforms_.begin(), transforms_.end(), transform) != transforms_.end()) return;
        transforms_.emplace_back(transform);
        watch();
    }
    void remove(PressTransform* transform) {
        std::erase_if(transforms_,
                      [transform](const QPointer<PressTransform>& t) { return !t || t == transform; });
        watch();
    }

    // The mouse left `hover` for the swollen part of the child around it: the hover holds until the
    // mouse leaves that part too. False when the mouse is not over it.
    bool holdHover(ElasticHover* hover) {
        PressTransform* t = PressTransform::above(hover);
        if (!t || std::find(transforms_.begin(), transforms_.end(), t) == transforms_.end()) return false;
        // A leave event carries no position, hence the cursor is asked.
        if (!swollenHitRegion(t).contains(QCursor::pos())) return false;
        if (std::find(heldHovers_.begin(), heldHovers_.end(), hover) == heldHovers_.end())
            heldHovers_.emplace_back(hover);
        watch();
        return true;
    }
    void releaseHover(ElasticHover* hover) {
        std::erase_if(heldHovers_, [hover](const QPointer<ElasticHover>& h) { return !h || h == hover; });
        watch();
    }

    // The part of the swollen child outside its own rectangle that presses reach it on, global.
    static QRegion swollenHitRegion(const PressTransform* t) {
        QWidget* host = t->effectWidget();
        QWidget* layerHost = elasticLayerHostOf(host);
        if (!layerHost || !t->isDeformed() || !host->isVisible()) return {};
        const QPoint origin = host->mapTo(layerHost, QPoint());
        const QRect painted =
            t->paintTransform().mapRect(QRectF(QPointF(), t->size())).toAlignedRect().translated(origin);
        const QRegion region = QRegion(painted & elasticClipAreasOf(host, layerHost).allowed) -
                               QRegion(QRect(origin, t->size()));
        return region.translated(layerHost->mapToGlobal(QPoint()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The copies sent on pass through this application filter again; without forwarding_ they
        // would be redirected once more, without end. Objects that are not widgets are passed over
        // too.
        if (forwarding_ || !watched->isWidgetType()) return false;
        auto* receiver = static_cast<QWidget*>(watched);
        if (!heldHovers_.empty() &&
            (event->type() == QEvent::MouseMove || (event->type() == QEvent::Leave && receiver->isWindow())))
            checkHeldHovers(
                event->type() == QEvent::MouseMove
                    ? std::optional<QPoint>(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())
                    : std::nullopt);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Chosen only when no gesture is running, so a second button pressed meanwhile goes to
            // the same target. Without a target the cases below return false and the event takes
            // its normal way.
            if (!target_) {
                auto* me = static_cast<QMouseEvent*>(event);
                target_ = redirectTarget(receiver, me->globalPosition(), &targetPress_);
            }
            [[fallthrough]];
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return target_ && forward(static_cast<QMouseEvent*>(event));
        case QEvent::TouchBegin: {
            auto* te = static_cast<QTouchEvent*>(event);
            if (!touchTarget_ && !te->points().isEmpty()) {
                // Touch points are sent on as they came, so the nearest point is not needed here.
                QPointF unused;
                touchTarget_ = redirectTarget(receiver, te->points().front().globalPosition(), &unused);
            }
            return touchTarget_ && forwardTouch(te);
        }
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return touchTarget_ && forwardTouch(static_cast<QTouchEvent*>(event));
        default:
            return false;
        }
    }

private:
    // Held hovers end once the mouse is off the swollen part (or off the window: none).
    void checkHeldHovers(std::optional<QPoint> global) {
        // Works on a copy because entries are erased from the list inside the loop.
        for (const QPointer<ElasticHover>& hover : std::vector<QPointer<ElasticHover>>(heldHovers_)) {
            if (!hover) continue;
            PressTransform* t = PressTransform::above(hover);
            if (global && t && swollenHitRegion(t).contains(*global)) continue;
            std::erase(heldHovers_, hover);
            // The hover keeps its press, and with it its place in the hover count; enterEvent()
            // sees that and does not count it again.
            if (global && hover->rect().contains(hover->mapFromGlobal(*global))) continue; // back inside
            hover->leavePress();
        }
        std::erase_if(heldHovers_, [](const QPointer<ElasticHover>& h) { return !h; });
        watch();
    }

    // Must run after every change to what it reads. The filter sees every event of the
    // application, so it is installed only while something needs it, and exactly once, which
    // watching_ ensures.
    void watch() {
        const bool wanted = !transforms_.empty() || target_ || touchTarget_ || !heldHovers_.empty();
        if (wanted == watching_) return;
        watching_ = wanted;
        if (wanted)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

    // The child a press at `global` on `receiver` belongs to, when that lies on a swollen part;
    // `press` gets the nearest point of the child's own rectangle, in the target's coordinates.
    QWidget* redirectTarget(QWidget* receiver, QPointF global, QPointF* press) {
        for (auto it = transforms_.rbegin(); it != transforms_.rend(); ++it) {
            PressTransform* t = *it;
            if (!t) continue;
            QWidget* host = t->effectWidget();
            // A receiver that is the host or lies inside it already gets the press by itself, and
            // one in another window has nothing to do with this child.
            if (host == receiver || host->isAncestorOf(receiver) || host->window() != receiver->window())
                continue;
            QWidget* layerHost = elasticLayerHostOf(host);
            // The receiver has to belong to the same page: a press on a route lying above is not
            // drawn through to a swollen control beneath it.
            if (!layerHost || !(layerHost == receiver || layerHost->isAncestorOf(receiver))) continue;
            if (!swollenHitRegion(t).contains(global.toPoint())) continue;
            const std::optional<QPointF> at =
                PressTransform::hitPoint(t->paintTransform(), t->size(), t->mapFromGlobal(global));
            if (!at) continue;
            QWidget* target = t->childAt(at->toPoint());
            // Where no inner widget is hit, the child itself takes the press, or the transform if
            // it has no child.
            if (!target) target = t->child() ? t->child() : t;
            *press = target->mapFromGlobal(t->mapToGlobal(*at));
            return target;
        }
        return nullptr;
    }

    // The original is accepted and swallowed whatever the target does with its copy, so the widget
    // under the swollen part never sees the gesture. The target is let go only after the end or
    // cancel has been delivered.
    bool forwardTouch(QTouchEvent* event) {
        QPointer<QWidget> target = touchTarget_;
        QTouchEvent copy(event->type(), event->pointingDevice(), event->modifiers(), event->points());
        forwarding_ = true;
        QCoreApplication::sendEvent(target, &copy);
        forwarding_ = false;
        if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel) {
            touchTarget_ = nullptr;
            watch();
        }
        event->accept();
        return true;
    }

    bool forward(QMouseEvent* event) {
        QPointer<QWidget> target = target_;
        const bool press =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        // Only a press is moved to the nearest point inside; moves and the release keep their true
        // position. A press 4 to the left of the target arrives at x = 0, and a move at the same
        // spot then arrives at x = -4.
        const QPointF local = press ? targetPress_ : target->mapFromGlobal(event->globalPosition());
        QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(),
                         event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
        forwarding_ = true;
        QCoreApplication::sendEvent(target, &copy);
        forwarding_ = false;
        // buttons() no longer includes the button being released, so the target is kept until the
        // last one is up.
        if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) {
            target_ = nullptr;
            watch();
        }
        event->accept();
        return true;
    }

    std::vector<QPointer<PressTransform>> transforms_;
    QPointer<QWidget> target_;
    QPointF targetPress_;
    QPointer<QWidget> touchTarget_;
    std::vector<QPointer<ElasticHover>> heldHovers_;
    bool watching_ = false;
    bool forwarding_ = false;
};

PressTransform::PressTransform(QWidget* parent) : QWidget(parent) {}

PressTransform::PressTransform(QWidget* parent, QWidget* effectHost)
    : QWidget(parent), effectHost_(effectHost) {}

PressTransform::~PressTransform() {
    // Taken off both lists first, so neither can reach a transform that is partly destroyed.
    if (layer_) layer_->remove(this);
    PressHitRedirect::instance().remove(this);
    // Taken away (which deletes it) while this part still exists: on this widget the effect would
    // otherwise measure it from QWidget's destructor; on another it would outlive it.
    if (effect_) effectWidget()->setGraphicsEffect(nullptr);
}

void PressTransform::setEffectHost(QWidget* host) {
    if (host == effectHost_) return;
    // Clearing the effect deletes it, so effect_ must be reset before applyTransform(), which
    // builds a new one on the new host if the child is still deformed.
    if (effect_) (effectHost_ ? effectHost_ : this)->setGraphicsEffect(nullptr);
    effect_ = nullptr;
    effectHost_ = host;
    applyTransform(transform_);
}

void PressTransform::setChild(QWidget* child) {
    adoptFillingChild(this, child_, child);
}

// Changes only the value that listeners can read; the matrix depends on lift, pull, swell and
// bounds.
void PressTransform::setPress(double press) {
    if (press == press_) return;
    press_ = press;
    moved();
}

// A matrix set here outlasts resizes and swell changes as long as lift and pull are zero, because
// recompute() then returns early.
void PressTransform::setPaintTransform(const QTransform& transform) {
    if (transform == transform_) return;
    applyTransform(transform);
    moved();
}

void PressTransform::setDeformation(double lift, double press, QPointF pull) {
    if (lift == lift_ && press == press_ && pull == pull_) return;
    lift_ = lift;
    press_ = press;
    pull_ = pull;
    // At rest the matrix is exactly the identity, with no rounding left over, so that
    // applyTransform() can switch the effect off and the child is painted directly.
    applyTransform(lift_ == 0 && pull_.isNull() ? QTransform()
                                                : elasticPressTransform(bounds(), lift_, pull_, swell_));
    moved();
}

void PressTransform::setSwell(double swell) {
    if (swell == swell_) return;
    swell_ = swell;
    recompute();
}

void PressTransform::setBoundsOf(BoundsOf boundsOf) {
    boundsOf_ = std::move(boundsOf);
    recompute();
}

// In this widget's coordinates. Without a callback the whole widget is the box that swells.
QRectF PressTransform::bounds() const {
    return boundsOf_ ? boundsOf_(this) : QRectF(QPointF(), size());
}

void PressTransform::recompute() {
    if (lift_ == 0 && pull_.isNull()) return;
    const QTransform next = elasticPressTransform(bounds(), lift_, pull_, swell_);
    if (next == transform_) return;
    applyTransform(next);
    moved();
}

// The effect is created at the first deformation and afterwards only switched on and off. It stays
// off without a child or a size, when there would be nothing to paint.
void PressTransform::applyTransform(const QTransform& transform) {
    transform_ = transform;
    const bool deformed = !transform_.isIdentity() && child_ && !size().isEmpty();
    if (deformed && !effect_) {
        QWidget* host = effectHost_ ? effectHost_ : this;
        effect_ = new Effect(this);
        host->setGraphicsEffect(effect_);
    }
    if (effect_) {
        effect_->setEnabled(deformed);
        // The painted area changes with the matrix.
        effect_->update();
    }
    // Comes last because updateLayer() reads from the effect whether the child is deformed.
    updateLayer();
}

void PressTransform::updateLayer() {
    QWidget* host = effectWidget();
    const bool deformed = effect_ && effect_->isEnabled();
    QWidget* layerHost = deformed ? elasticLayerHostOf(host) : nullptr;
    const bool swollenInPage = layerHost && layerHost != host && host->isVisible();
    // A pixel around for the smoothed edges.
    const QRect painted =
        transform_.mapRect(QRectF(QPointF(), size())).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QPoint origin = swollenInPage ? host->mapTo(layerHost, QPoint()) : QPoint();
    // The layer only while the swell reaches past what the parents show into where it may be
    // painted: showing and hiding it repaints its whole page, which a control with room around it
    // (or swelling only past the window's edge) should not cost.
    bool overflows = false;
    if (swollenInPage) {
        const ElasticClipAreas areas = elasticClipAreasOf(host, layerHost);
        // If the parents show 0 to 100, allowed is -50 to 150 and the swell covers -6 to 106, the
        // strips on both sides remain and the layer is needed. If the parents show -20 to 120,
        // nothing remains and the swell is painted in place.
        overflows = !((QRegion(areas.allowed) - QRegion(areas.shown)) & QRegion(painted.translated(origin)))
                         .isEmpty();
    }
    PressPaintLayer* layer = overflows ? PressPaintLayer::of(layerHost) : nullptr;
    // The old layer repaints the last area before it is given up, or the swell would stay visible
    // there. The area is in that layer's coordinates, so it must not be carried over to another
    // one.
    if (layer_ && layer_ != layer) {
        layer_->update(layerDirty_);
        layer_->remove(this);
        layerDirty_ = QRect();
    }
    layer_ = layer;
    // Registered even when no layer is needed: a swell that fits inside its parents still reaches
    // beyond the child's own rectangle, where Qt would not deliver presses to it.
    if (swollenInPage)
        PressHitRedirect::instance().add(this);
    else
        PressHitRedirect::instance().remove(this);
    if (!layer) {
        layerPicture_ = QPixmap();
        return;
    }
    layer->add(this);
    layerOrigin_ = origin;
    const QRect dirty = painted.translated(layerOrigin_);
    // Covers the previous area as well as the new one, so that a shrinking or moving swell leaves
    // no trace.
    layer->update(dirty | layerDirty_);
    layerDirty_ = dirty;
}

// Reached from the effect's draw(). If picture, offset and origin are unchanged it must stop here:
// updating the layer can make the content below it paint again, which would lead back here and
// keep the page repainting.
void PressTransform::pictureDrawn(const QPixmap& picture, QPoint offset) {
    if (!layer_) return;
    const QPoint origin = effectWidget()->mapTo(layer_->parentWidget(), QPoint());
    if (picture.cacheKey() == layerPicture_.cacheKey() && offset == layerPictureOffset_ &&
        origin == layerOrigin_)
        return;
    layerPicture_ = picture;
    layerPictureOffset_ = offset;
    layerOrigin_ = origin;
    const QRect dirty = transform_.mapRect(QRectF(QPointF(), size()))
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1)
                            .translated(origin);
    layer_->update(dirty | layerDirty_);
    layerDirty_ = dirty;
}

void PressTransform::paintOverflow(QPainter& painter, QWidget* layer) {
    QWidget* host = effectWidget();
    if (layerPicture_.isNull() || !host->isVisible() || !isDeformed()) return;
    QWidget* layerHost = layer->parentWidget();
    const ElasticClipAreas areas = elasticClipAreasOf(host, layerHost);
    const QRegion overflow = QRegion(areas.allowed) - QRegion(areas.shown);
    if (overflow.isEmpty()) return;
    const QPoint origin = host->mapTo(layerHost, QPoint());
    painter.save();
    // Limited to what the parents cut off, because the rest is already painted in place and
    // translucent pixels drawn twice would look denser.
    painter.setClipRegion(overflow);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The deformation acts first, in the child's coordinates, and the move to the layer's
    // coordinates second.
    painter.setWorldTransform(transform_ * QTransform::fromTranslate(origin.x(), origin.y()));
    painter.drawPixmap(layerPictureOffset_, layerPicture_);
    painter.restore();
}

QRegion PressTransform::overflowRegion() const {
    QWidget* host = effectWidget();
    QWidget* layerHost = elasticLayerHostOf(host);
    if (!layerHost || layerHost == host || !isDeformed()) return {};
    const ElasticClipAreas areas = elasticClipAreasOf(host, layerHost);
    const QRect painted = transform_.mapRect(QRectF(QPointF(), size()))
                              .toAlignedRect()
                              .translated(host->mapTo(layerHost, QPoint()));
    const QRegion overflow = (QRegion(areas.allowed) - QRegion(areas.shown)) & QRegion(painted);
    return overflow.translated(layerHost->mapToGlobal(QPoint()));
}

// Maps a point on the swollen part to the nearest point of the own rectangle; it does not invert
// the matrix. For 100 by 40 scaled by 1.1 about the centre, (-3, 20) gives (0, 20), (103, 20)
// gives an x just under 100, and (-8, 20) lies outside the swell and gives nothing. The inset
// keeps the result off the right and bottom edges.
std::optional<QPointF> PressTransform::hitPoint(const QTransform& transform, QSizeF size, QPointF point) {
    const QRectF own(QPointF(), size);
    if (own.contains(point) || transform.isIdentity()) return point;
    if (!transform.mapRect(own).contains(point)) return std::nullopt;
    constexpr double inset = 1e-10;
    return QPointF(std::clamp(point.x(), 0.0, std::max(0.0, size.width() - inset)),
                   std::clamp(point.y(), 0.0, std::max(0.0, size.height() - inset)));
}

// Ids count upwards and are not reused, so removing one listener leaves the others' ids valid, and
// removing an id twice does nothing.
int PressTransform::addMoveListener(MoveListener listener) {
    const int id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
}

void PressTransform::removeMoveListener(int id) {
    const auto it =
        std::find_if(listeners_.begin(), listeners_.end(), [id](const Listener& l) { return l.id == id; });
    if (it != listeners_.end()) listeners_.erase(it);
}

// Starts at the parent, so calling it on a transform finds the next one outside it;
// followPresses() climbs the chain this way.
PressTransform* PressTransform::above(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* t = qobject_cast<PressTransform*>(w)) return t;
    return nullptr;
}

void PressTransform::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
    recompute();
}

void PressTransform::moved() {
    // A listener may remove itself (or others) while being told.
    const auto listeners = listeners_;
    for (const Listener& l : listeners)
        if (l.callback) l.callback();
    update();
}

// ---- ElasticPress ----

ElasticPress::ElasticPress(QWidget* child, QWidget* parent)
    : QWidget(parent), transform_(new PressTransform(this, this)), lift_(new Spring(0, 0.001, this)),
      hover_(new Spring(0, 0.001, this)), pullX_(new Spring(0, 0.001, this)),
      pullY_(new Spring(0, 0.001, this)) {
    transform_->setGeometry(rect());
    transform_->setChild(child);
    for (Spring* s : {lift_, hover_, pullX_, pullY_})
        connect(s, &Spring::changed, this, &ElasticPress::sync);
    // Connected after sync, so each lift value is applied before settle() may send the spring
    // back.
    connect(lift_, &Spring::changed, this, &ElasticPress::settle);
    attachPointerParticipant(this, this);
}

ElasticPress::~ElasticPress() {
    // The hover regions inside un-count themselves as they go: let them while the springs live.
    delete std::exchange(transform_, nullptr);
}

void ElasticPress::setChild(QWidget* child) {
    transform_->setChild(child);
    updateGeometry();
}

QWidget* ElasticPress::child() const {
    return transform_ ? transform_->child() : nullptr;
}

// The hover count goes on while disabled, so enabling under a resting mouse brings the hover swell
// back. A press already under way is not ended.
void ElasticPress::setPressEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    hover_->springTo(enabled_ && hoverCount_ > 0 ? 0.4 : 0.0, elasticSettleSpring());
}

void ElasticPress::setSwell(double swell) {
    swell_ = swell;
    transform_->setSwell(swell);
}

void ElasticPress::setBoundsOf(PressTransform::BoundsOf boundsOf) {
    transform_->setBoundsOf(std::move(boundsOf));
}

double ElasticPress::liftValue() const {
    return lift_->value();
}

double ElasticPress::hoverValue() const {
    return hover_->value();
}

QPointF ElasticPress::pullValue() const {
    return {pullX_->value(), pullY_->value()};
}

void ElasticPress::press(QPointF globalPosition) {
    if (enabled_) swellAt(mapFromGlobal(globalPosition));
}

void ElasticPress::drag(QPointF globalPosition) {
    pullToward(mapFromGlobal(globalPosition));
}

// The pull goes back at once, but the lift may have to wait. settle() is called directly because a
// lift already at its target may send no further change.
void ElasticPress::release() {
    pointer_.reset();
    pullX_->springTo(0, elasticPressSpring());
    pullY_->springTo(0, elasticPressSpring());
    releasePending_ = true;
    settle();
}

// Counts hover regions, since several can lie inside one press; the swell ends only when the last
// is left. The count never falls below zero.
void ElasticPress::hover(bool entering) {
    if (!transform_) return;
    hoverCount_ = std::max(0, hoverCount_ + (entering ? 1 : -1));
    hover_->springTo(enabled_ && hoverCount_ > 0 ? 0.4 : 0.0, elasticSettleSpring());
}

void ElasticPress::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (event.isDown()) {
        // Only the first pointer with the left button counts; others are ignored until it is
        // released.
        if (!enabled_ || pointer_ || !(event.buttons & Qt::LeftButton)) return;
        pointer_ = event.pointer;
        swellAt(event.localPosition(this));
        return;
    }
    if (!pointer_ || *pointer_ != event.pointer) return;
    // Any further event of that pointer that is not a move ends the press.
    if (event.isMove())
        pullToward(event.localPosition(this));
    else
        release();
}

void ElasticPress::swellAt(QPointF local) {
    origin_ = local;
    // A new press cancels a return still waiting from the previous tap, which would otherwise pull
    // the control down while it is held.
    releasePending_ = false;
    lift_->springTo(1, elasticPressSpring());
}

void ElasticPress::pullToward(QPointF local) {
    const QRectF bounds = transform_->bounds();
    const QPointF pull = elasticPull(local, origin_, bounds, outsideOnly_, pullLimit_);
    pullX_->springTo(pull.x(), elasticTrackSpring());
    pullY_->springTo(pull.y(), elasticTrackSpring());
}

void ElasticPress::settle() {
    // A short tap plays the whole swell before springing back instead of reversing half-way.
    if (!releasePending_ || lift_->value() < 0.975) return;
    // Cleared before the spring is turned round, since its changes call settle() again.
    releasePending_ = false;
    lift_->springTo(0, elasticPressSpring());
}

void ElasticPress::sync() {
    if (!transform_) return;
    const double lift = lift_->value();
    // Hover fills only the part the press leaves open, so the two never add up beyond the full
    // swell: with hover at 0.4, a lift of 0 gives 0.4, 0.5 gives 0.7 and 1 gives 1. The press
    // value is passed on without the hover.
    transform_->setDeformation(lift + (1 - lift) * hover_->value(), lift, pullValue());
}

// The search includes the context itself.
ElasticPress* ElasticPress::maybeOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* press = qobject_cast<ElasticPress*>(const_cast<QWidget*>(w))) return press;
    return nullptr;
}

QSize ElasticPress::sizeHint() const {
    return child() ? child()->sizeHint() : QSize();
}

QSize ElasticPress::minimumSizeHint() const {
    return child() ? child()->minimumSizeHint() : QSize();
}

void ElasticPress::resizeEvent(QResizeEvent*) {
    transform_->setGeometry(rect());
}

// ---- ElasticHover ----

ElasticHover::ElasticHover(QWidget* child, QWidget* parent) : QWidget(parent) {
    setChild(child);
}

ElasticHover::~ElasticHover() {
    PressHitRedirect::instance().releaseHover(this);
    leavePress();
}

// The old child is deleted unless one of the two contains the other: deleting it would then
// destroy the new child inside it, or content that the new pane now holds. A child that has since
// been moved to another parent is adopted again, even if it is the same one.
void ElasticHover::setChild(QWidget* child) {
    if (child && child == child_ && child->parentWidget() == this) return;
    // A button hands in the same content (or a new pane around it) each time its states change.
    if (child_ && child_ != child && !child_->isAncestorOf(child) && !(child && child->isAncestorOf(child_)))
        delete child_;
    child_ = child;
    if (child_) {
        // Setting the parent hides a widget, so it has to be shown again afterwards.
        child_->setParent(this);
        child_->setGeometry(rect());
        child_->show();
    }
    updateGeometry();
}

QSize ElasticHover::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize();
}

QSize ElasticHover::minimumSizeHint() const {
    return child_ ? child_->minimumSizeHint() : QSize();
}

void ElasticHover::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    PressHitRedirect::instance().releaseHover(this);
    // Still set when the mouse comes back from the swollen part, where the hover was held;
    // counting again would leave the press hovered for good.
    if (press_) return;
    press_ = ElasticPress::maybeOf(this);
    if (press_) press_->hover(true);
}

void ElasticHover::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Still over the swollen part of the child, outside this rectangle: the hover holds.
    if (press_ && PressHitRedirect::instance().holdHover(this)) return;
    leavePress();
}

// Can be called repeatedly: once press_ is cleared, the region is not subtracted from the count a
// second time.
void ElasticHover::leavePress() {
    if (press_) press_->hover(false);
    press_ = nullptr;
}

void ElasticHover::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

bool ElasticHover::event(QEvent* event) {
    // It has no layout of its own: a child that grew tells the layout this box sits in.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

// Gives where the box appears, in its own undeformed coordinates, through all the transforms
// around it. A box of 20 by 20 at (10, 10) in a transform of 100 by 40 scaled by 1.1 about its
// centre is painted from (6, 9) to (28, 31); taking off its position gives (-4, -1) to (18, 21).
QRectF ElasticPress::paintBoundsOf(const QWidget* box) {
    const QRectF own(QPointF(), box->size());
    // Row-vector transforms: box -> first transform's coordinates, its deformation, on to the next.
    QTransform total;
    QPoint boxToLast;
    bool found = false;
    const QWidget* from = box;
    QPoint offset;
    for (QWidget* w = box->parentWidget(); w; w = w->parentWidget()) {
        offset += from->pos();
        from = w;
        auto* t = qobject_cast<PressTransform*>(w);
        if (!t) continue;
        total = total * QTransform::fromTranslate(offset.x(), offset.y()) * t->paintTransform();
        boxToLast += offset;
        // Positions are gathered afresh for the next transform, as those up to this one are
        // already in the matrix.
        offset = QPoint();
        found = true;
    }
    if (!found) return own;
    return total.mapRect(own).translated(-boxToLast);
}

// Calls onChange, which must not be empty, whenever a transform around the object moves. The chain
// is taken once, so later changes of parent are not followed. The caller has to run the returned
// function to stop; dropping it leaves the listeners in place. Running it twice does no harm, and
// transforms deleted in the meantime are skipped.
std::function<void()> ElasticPress::followPresses(const QWidget* object, std::function<void()> onChange) {
    struct Registration {
        QPointer<PressTransform> transform;
        int id;
    };
    auto registrations = std::make_shared<std::vector<Registration>>();
    auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
    for (PressTransform* t = PressTransform::above(object); t; t = PressTransform::above(t))
        registrations->push_back({t, t->addMoveListener([shared] { (*shared)(); })});
    return [registrations] {
        for (const Registration& r : *registrations)
            if (r.transform) r.transform->removeMoveListener(r.id);
        registrations->clear();
    };
}

} // namespace vessa
