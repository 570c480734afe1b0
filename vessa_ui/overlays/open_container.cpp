/*
 * Grows a small closed widget into a full page and shrinks it back, driven by one value v from 0
 * (closed) to 1 (open). Opening pushes a route that measures the opener, pictures its child and
 * moves that child into the route's view; on each paint the view turns v into a frame and draws
 * both pictures through it. The free functions compute frames, opacities and swipe limits; route
 * and view hold the state. A swipe steers the frame by finger, and a release that pops hands it to
 * a spring simulation. Dismissal or disposal returns the child while the opener lives and the
 * navigator is not tearing down.
 */
#include "vessa_ui/overlays/open_container.h"

#include "vessa_ui/foundation/fill_host.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/overlays/popup_menu_card.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa::open_container {

namespace {
SpringDescription zoomSpring(double seconds, double bounce) {
    return SpringDescription::withDurationAndBounce(seconds, bounce);
}
double zoomLerp(double a, double b, double t) {
    return a + (b - a) * t;
}
QPointF zoomLerp(QPointF a, QPointF b, double t) {
    return a + (b - a) * t;
}
// Interpolates the four edges on their own, so size and position change together; t is not
// clamped, and a t outside 0 to 1 extrapolates.
QRectF zoomLerp(const QRectF& a, const QRectF& b, double t) {
    return QRectF(QPointF(zoomLerp(a.left(), b.left(), t), zoomLerp(a.top(), b.top(), t)),
                  QPointF(zoomLerp(a.right(), b.right(), t), zoomLerp(a.bottom(), b.bottom(), t)));
}
QRectF aroundCentre(QPointF centre, double width, double height) {
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}
// lerp(closed ÷ s0, open, v) × scale, corner by corner.
BorderRadius zoomRadius(const ZoomEnds& e, double s0, double v, double scale) {
    // Dividing by s0 puts the closed corners in the open page's units before the blend. At v = 0
    // the scale is s0, so the two cancel and the closed radius comes back exactly.
    return BorderRadius::lerp(e.closedRadius.scale(1 / s0), e.openRadius, v).scale(scale);
}
// 1 − 1 / (1 + 0.55 x / w), times w: the swipe's rubber band.
double zoomRubber(double x, double w) {
    // A width of 0 would divide by zero below. With x = 100 and w = 400 the result is about 48;
    // the first pixels follow at 0.55 of the finger, and the result stays under w however large x
    // gets.
    if (w <= 0) return 0;
    return w * (1 - 1 / (1 + 0.55 * x / w));
}
} // namespace

const SpringDescription& openSpring() {
    static const SpringDescription s = zoomSpring(0.34, 0);
    return s;
}
// The bounce above 0 lets v pass its target and drop slightly below 0 before it settles, so code
// that turns v into an opacity or a radius has to clamp it.
const SpringDescription& closeSpring() {
    static const SpringDescription s = zoomSpring(0.34, 0.08);
    return s;
}
const SpringDescription& morphSpring() {
    static const SpringDescription s = zoomSpring(0.4, 0);
    return s;
}
const SpringDescription& chaseScaleSpring() {
    static const SpringDescription s = zoomSpring(0.42, 0.2);
    return s;
}
const SpringDescription& chasePlaceSpring() {
    static const SpringDescription s = zoomSpring(0.45, 0.18);
    return s;
}
const SpringDescription& firstFollowSpring() {
    static const SpringDescription s = zoomSpring(0.2, 0);
    return s;
}
const SpringDescription& returnSpring() {
    static const SpringDescription s = zoomSpring(0.25, 0);
    return s;
}
// The speed for a full distance of 1. settleTo multiplies it by the distance left, so a start at v
// = 0.5 gets half of it.
double openSpeed() {
    return openSpring().stiffness * 0.016;
}

ZoomFrame ZoomFrame::movedBy(double t, const ZoomFrame& from, const ZoomFrame& to) const {
    ZoomFrame f = *this;
    f.rect = QRectF(QPointF(rect.left() + (to.rect.left() - from.rect.left()) * t,
                            rect.top() + (to.rect.top() - from.rect.top()) * t),
                    QPointF(rect.right() + (to.rect.right() - from.rect.right()) * t,
                            rect.bottom() + (to.rect.bottom() - from.rect.bottom()) * t));
    f.radius = BorderRadius{radius.topLeft + (to.radius.topLeft - from.radius.topLeft) * t,
                            radius.topRight + (to.radius.topRight - from.radius.topRight) * t,
                            radius.bottomRight + (to.radius.bottomRight - from.radius.bottomRight) * t,
                            radius.bottomLeft + (to.radius.bottomLeft - from.radius.bottomLeft) * t};
    f.blur += (to.blur - from.blur) * t;
    f.drop += (to.drop - from.drop) * t;
    return f;
}

// A straight blend of both rectangles, edge by edge. Only the radius clamps v, as an overshoot
// could otherwise make a corner negative; the rectangle keeps the overshoot, which shows the
// spring's bounce.
ZoomFrame closingFrame(const ZoomEnds& e, double v) {
    return {zoomLerp(e.closed, e.open, v),
            BorderRadius::lerp(e.closedRadius, e.openRadius, std::clamp(v, 0.0, 1.0)), zoomLerp(3.0, 40.0, v),
            zoomLerp(-3.0, 10.0, v)};
}

// Works in page units and then scales the whole, so the page looks zoomed and not stretched.
// Closed 100 x 50 and open 400 x 800 give s0 = 0.25; at v = 0.5 the scale is 0.625, the width 250
// and the height (200 + 800) / 2 x 0.625 = 312.5, where closingFrame gives 425. Both functions
// meet at v = 0 and v = 1.
ZoomFrame openingFrame(const ZoomEnds& e, double v) {
    // Either width at 0 would make s0 zero or undefined, and s0 is a divisor below; the plain
    // blend needs no division.
    if (e.closed.width() <= 0 || e.open.width() <= 0) return closingFrame(e, v);
    const double s0 = e.closed.width() / e.open.width();
    const double scale = zoomLerp(s0, 1.0, v);
    const QPointF centre = zoomLerp(e.closed.center(), e.open.center(), v);
    const double width = e.open.width() * scale;
    const double height = zoomLerp(e.closed.height() / s0, e.open.height(), v) * scale;
    return {aroundCentre(centre, width, height), zoomRadius(e, s0, v, scale),
            zoomLerp(3 / s0, 40.0, v) * scale, zoomLerp(-3 / s0, 10.0, v) * scale};
}

// Opening and closing follow different paths between the ends, so a turn midway would jump. This
// keeps both frames at the turning value for closingFrameAfterCut to bridge the gap.
ZoomCut cutAt(const ZoomEnds& ends, double v) {
    return {v, closingFrame(ends, v), openingFrame(ends, v)};
}

ZoomFrame closingFrameAfterCut(const ZoomEnds& ends, double v, const ZoomCut& cut) {
    const ZoomFrame plain = closingFrame(ends, v);
    // A cut at 0 has no way left to spread the gap over, and the division below needs a value
    // above 0.
    if (cut.value <= 0) return plain;
    // At v = cut.value the whole gap is added, which gives exactly the opening frame on screen at
    // the turn. It shrinks in step with v: after a cut at 0.6, half the gap is left at v = 0.3 and
    // none at 0.
    return plain.movedBy(v / cut.value, cut.closing, cut.opening);
}

// The frame under the finger: the page shrinks to 0.6 of its size once the drag covers 60 % of the
// extent. On a page 400 wide a sideways drag of 120 gives progress 0.5 and scale 0.8. A drag the
// other way gives a scale above 1.
ZoomFrame draggedFrame(QSizeF page, QPointF dragOffset, QPointF grabPoint, bool vertical, bool rightToLeft) {
    const double extent = vertical ? page.height() : page.width();
    const double along = vertical ? dragOffset.y() : dragOffset.x();
    const double progress = extent > 0 ? along / (0.6 * extent) : 0;
    const double scale = 1 - 0.4 * progress;
    const QPointF pageCentre(page.width() / 2, page.height() / 2);
    // The sideways offset counts along the reading direction, so it is mirrored for right-to-left
    // layouts; the centre needs screen coordinates.
    const QPointF screenOffset(rightToLeft ? -dragOffset.x() : dragOffset.x(), dragOffset.y());
    // Keeps the grabbed point under the finger. A page point lands at centre + (point -
    // pageCentre) x scale, which for the grab point comes to grabPoint + screenOffset at any
    // scale.
    const QPointF centre = pageCentre + screenOffset + (grabPoint - pageCentre) * (1 - scale);
    return {aroundCentre(centre, page.width() * scale, page.height() * scale), BorderRadius{}, 40 * scale,
            10 * scale};
}

// Size and place come from the simulation's own scale and centre, while v sets only the
// proportions, the corners and the shadow. This lets the frame swing past the closed widget while
// v settles on its own.
ZoomFrame dismissalFrame(const ZoomEnds& e, double v, double scale, QPointF centre) {
    // Without usable widths s0 falls back to 1, so the divisions by it below stay defined.
    const double s0 = e.closed.width() > 0 && e.open.width() > 0 ? e.closed.width() / e.open.width() : 1.0;
    const double width = e.open.width() * scale;
    const double height = zoomLerp(e.closed.height() / s0, e.open.height(), v) * scale;
    return {aroundCentre(centre, width, height), zoomRadius(e, s0, v, scale),
            zoomLerp(3 / s0, 40.0, v) * scale, zoomLerp(-3 / s0, 10.0, v) * scale};
}

double closedOpacity(double v, bool completed) {
    return completed ? 0.0 : std::clamp((1 - v) / 0.65, 0.0, 1.0);
}

double openOpacity(double v, bool completed) {
    return completed ? 1.0 : std::clamp(v / 0.65, 0.0, 1.0);
}

// Turns the raw finger offset into the one the page follows. Forward movement is free up to 60 %
// of the extent; movement beyond that, backwards or across the axis is damped by the rubber band.
// With width and extent 400, a drag of 340 passes the limit of 240 by 100 and ends near 288. The
// rubber takes the width as its measure on both axes.
QPointF swipeTarget(QPointF offset, double width, double extent, bool vertical) {
    const double a = vertical ? offset.y() : offset.x();
    const double c = vertical ? offset.x() : offset.y();
    const double limit = 0.6 * extent;
    double along;
    if (a < 0)
        along = -zoomRubber(-a, width);
    else if (a <= limit)
        along = a;
    else
        along = limit + zoomRubber(a - limit, width);
    const double across = (c < 0 ? -1 : 1) * zoomRubber(std::abs(c), width);
    return vertical ? QPointF(across, along) : QPointF(along, across);
}

bool swipePops(double offsetAlong, double velocityAlong) {
    // Judges where the finger would be after a further 0.1 s at its release speed. An offset of 50
    // at 1000 per second reaches 150 and pops; the same offset at 900 reaches 140 and does not.
    return offsetAlong + 0.1 * velocityAlong >= 150;
}

// The inner spring takes the value from its present place to 0, starting without speed. Scale and
// centre begin with the speeds of the finger and chase a target that may move with that value.
DragDismissSimulation::DragDismissSimulation(double value, double scale, double scaleVelocity, QPointF centre,
                                             QPointF centreVelocity, Target target)
    : Simulation(Tolerance{0.001, 0.001, 0.001}), inner_(morphSpring(), value, 0.0, 0.0),
      target_(std::move(target)), scale_(scale), scaleVelocity_(scaleVelocity), centre_(centre),
      centreVelocity_(centreVelocity) {}

// Integrates scale and centre up to the given time and keeps the result, even though the method is
// const. The state cannot run backwards: an earlier time leaves scale and centre where they are.
void DragDismissSimulation::advance(double time) const {
    constexpr double kStep = 1.0 / 480;
    if (time < time_) return; // the controller only moves forward in time
    const SpringDescription& sc = chaseScaleSpring();
    const SpringDescription& pl = chasePlaceSpring();
    while (time_ < time) {
        // Steps are at most 1/480 s, so a late frame does not make the stiff springs unstable. A
        // 16 ms frame takes seven full steps and one shorter rest, which lands exactly on the
        // requested time.
        const double step = std::min(kStep, time - time_);
        time_ += step;
        const double x = inner_.isDone(time_) ? 0.0 : inner_.x(time_);
        // Asked again at each step, because the place the page returns to can move as the value
        // falls and can be measured anew on the way.
        const auto [targetScale, targetCentre] = target_(x);
        const double a = (-sc.stiffness * (scale_ - targetScale) - sc.damping * scaleVelocity_) / sc.mass;
        // The speed is updated before the position, which then uses the new speed. Swapping the
        // two lines would feed energy into the spring and make its swing grow.
        scaleVelocity_ += a * step;
        scale_ += scaleVelocity_ * step;
        const QPointF ac =
            (-(centre_ - targetCentre) * pl.stiffness - centreVelocity_ * pl.damping) / pl.mass;
        centreVelocity_ += ac * step;
        centre_ += centreVelocity_ * step;
    }
}

double DragDismissSimulation::x(double time) const {
    advance(time);
    // Once the inner spring is done the value stays at exactly 0, while scale and centre may still
    // be settling; the controller keeps running until isDone agrees.
    return inner_.isDone(time) ? 0.0 : inner_.x(time);
}

double DragDismissSimulation::dx(double time) const {
    advance(time);
    return inner_.isDone(time) ? 0.0 : inner_.dx(time);
}

double DragDismissSimulation::scaleAt(double time) const {
    advance(time);
    return scale_;
}

QPointF DragDismissSimulation::centreAt(double time) const {
    advance(time);
    return centre_;
}

// All three motions must have come to rest: the value, the scale and the centre. Position and
// speed are both tested, as a swinging spring crosses its target at full speed.
bool DragDismissSimulation::isDone(double time) const {
    advance(time);
    if (!inner_.isDone(time)) return false;
    const auto [targetScale, targetCentre] = target_(0.0);
    const QPointF d = targetCentre - centre_;
    return std::abs(targetScale - scale_) < 0.0001 && std::abs(scaleVelocity_) < 0.001 &&
           std::hypot(d.x(), d.y()) < 0.05 && std::hypot(centreVelocity_.x(), centreVelocity_.y()) < 0.5;
}

} // namespace vessa::open_container

// ---- the widget, its route and the view that draws the zoom ----

namespace vessa {

namespace {

// What `widget` paints with its children, without the palette's window background; over `under`
// when given. Also for a widget that is hidden: its children that are not hidden themselves paint.
// Kept at a pixel ratio of 1 with the ratio beside it, so painting it as a texture needs no copy.
struct ZoomPicture {
    QImage image;
    // Device pixels per logical pixel at the time the picture was taken; paintPicture divides by
    // it.
    double dpr = 1;
    bool isNull() const { return image.isNull(); }
};

ZoomPicture openContainerPicture(QWidget* widget, std::optional<QColor> under) {
    const double dpr = widget->devicePixelRatioF();
    QImage image((QSizeF(widget->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A widget of zero size gives a null image. The empty picture returned here is what the paint
    // methods test for before they draw.
    if (image.isNull()) return {};
    image.setDevicePixelRatio(dpr);
    image.fill(under.value_or(QColor(Qt::transparent)));
    {
        // The inner block ends the painter before the image's ratio is changed and the image is
        // moved out.
        QPainter painter(&image);
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    image.setDevicePixelRatio(1);
    return {std::move(image), dpr};
}

// The rectangle `widget` takes in `navigator` with every page at rest: a moving card page's live
// child is placed aside while it moves, which is not where it rests. None outside the navigator.
std::optional<QRectF> openContainerRestRect(const QWidget* widget, const QWidget* navigator) {
    // Adds up the positions from the widget to the navigator and leaves out the offset of a card
    // view's live child. Reaching the top without meeting the navigator means there is no common
    // frame to measure in.
    QPointF at(0, 0);
    const QWidget* w = widget;
    while (w && w != navigator) {
        const QWidget* parent = w->parentWidget();
        const auto* card = qobject_cast<const CardTransitionView*>(parent);
        if (!(card && card->child() == w)) at += w->pos();
        w = parent;
    }
    if (!w) return std::nullopt;
    return QRectF(at, QSizeF(widget->size()));
}

double openContainerMaxCorner(const BorderRadius& r) {
    return std::max({r.topLeft, r.topRight, r.bottomRight, r.bottomLeft, 0.0});
}

} // namespace

// The closed child and the open page drawn through one frame: at rest the open page is live and
// alone; while the route moves both are pictures painted through the frame's transform, cross-faded,
// under a shadow in light themes. Only the open page is ever hit, and only at rest (pictures take
// no presses; a press on the moving frame reaches the swipe detector around it).
class OpenContainerView : public QWidget {
public:
    OpenContainerView(OpenContainerRoute* route, QWidget* parent)
        : QWidget(parent), route_(route), guard_(route) {
        setObjectName("open-container-transition");
        setAttribute(Qt::WA_NoSystemBackground);
        // Holds the lent child for as long as it belongs to the route. Both are owned through the
        // Qt parent chain, so a child still in here is destroyed with the view.
        stash_ = new QWidget(this);
        stash_->setObjectName("open-container-closed");
        // Laid out and alive, but never painted nor hit: the closed child is drawn from its picture.
        stash_->setGeometry(0, 0, 0, 0);
        stash_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpenChild(QWidget* child) {
        open_ = child;
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
        // Adding the page as a child puts it on top, so the stash is raised again.
        stash_->raise();
    }
    QWidget* openChild() const { return open_; }
    QWidget* stash() const { return stash_; }
    bool isPicturingOpen() const { return openPictured_; }

    void setClosedPicture(ZoomPicture picture) {
        closedPicture_ = std::move(picture);
        update();
    }
    void retakeClosedPicture() {
        if (route_->closedHost_) setClosedPicture(openContainerPicture(route_->closedHost_, std::nullopt));
    }
    bool hasClosedPicture() const { return !closedPicture_.isNull(); }
    // The page changed while it moves (a bar item left it for the overlay): a fresh picture.
    void retakeOpenPicture() {
        if (!openPictured_ || !open_) return;
        openPicture_ = openContainerPicture(open_, pageColor());
        update();
    }

    // The one place that picks which geometry applies; none means the page is at rest and drawn
    // live. The order of the tests matters: the dismissal begins while the route still counts as
    // dragging back, so it has to be asked for before the drag.
    std::optional<open_container::ZoomFrame> frame() const {
        using namespace open_container;
        if (!guard_ || !route_->animation() || width() <= 0) return std::nullopt;
        const Animation* a = route_->animation();
        if (a->isCompleted()) return std::nullopt;
        const double v = a->value();
        const ZoomEnds ends = route_->ends();
        if (const DragDismissSimulation* d = route_->dismiss_.get())
            return dismissalFrame(ends, v, d->scale(), d->centre());
        if (route_->isDraggingBack()) {
            const QPointF grab = mapFromGlobal(route_->dragBackStartPosition());
            return draggedFrame(QSizeF(size()), route_->dragOffset_, grab,
                                route_->dragBackAxis() == DragAxis::vertical,
                                layoutDirection() == Qt::RightToLeft);
        }
        if (a->status() == AnimationStatus::reverse)
            return cut_ ? closingFrameAfterCut(ends, v, *cut_) : closingFrame(ends, v);
        return openingFrame(ends, v);
    }

    // A turn strictly between the ends stores a cut, so that the closing path starts at the frame
    // now on screen. A dismissal from a drag needs none, since its simulation starts from the
    // dragged frame. Any other status drops the old cut, which belongs to a motion that is over.
    void statusChanged(AnimationStatus status) {
        const double v = route_->animation()->value();
        if (status == AnimationStatus::reverse && width() > 0 && v > 0 && v < 1 && !route_->dismiss_)
            cut_ = open_container::cutAt(route_->ends(), v);
        else
            cut_.reset();
        refresh();
    }

    // The route moved: the open page is a picture exactly while the route is not at rest.
    void refresh() {
        if (!guard_ || !route_->animation()) return;
        setOpenPictured(!route_->animation()->isCompleted());
        update();
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // setOpenPictured does nothing while the view is hidden, so a route already in motion gets
        // its picture here.
        refresh();
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (open_) open_->setGeometry(rect());
        // The old picture has the old size and would be stretched to fit. The hidden page is given
        // its new geometry first, so that the fresh picture shows the new layout.
        if (openPictured_ && open_) openPicture_ = openContainerPicture(open_, pageColor());
        update();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ColorScheme& scheme = colorScheme(this);
        const std::optional<open_container::ZoomFrame> f = frame();
        if (!f) {
            // At rest the page itself paints over this as a child widget.
            p.fillRect(rect(), scheme.surface);
            return;
        }
        const Animation* a = route_->animation();
        const double v = a->value();
        const bool completed = a->isCompleted();
        const QPainterPath card = framePath(*f);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (scheme.brightness == Brightness::light && v > 0) paintShadow(p, *f, card, v);
        QColor fill = pageColor();
        // v can pass either end while a spring settles, and an alpha has to stay within 0 to 1.
        fill.setAlphaF(float(fill.alphaF() * std::clamp(v, 0.0, 1.0)));
        p.fillPath(card, fill);
        // The side the motion leads to is painted last: the open page on top while opening, the
        // closed child on top while closing.
        const bool reversing = a->status() == AnimationStatus::reverse;
        if (!reversing) paintClosed(p, *f, card, v, completed);
        paintOpen(p, *f, card, v, completed);
        if (reversing) paintClosed(p, *f, card, v, completed);
    }

private:
    QColor pageColor() const { return colorOf(SurfaceLevel::page, colorScheme(this)); }

    static QPainterPath framePath(const open_container::ZoomFrame& f) {
        if (f.radius == BorderRadius{}) {
            QPainterPath path;
            path.addRect(f.rect);
            return path;
        }
        return roundedSuperellipsePath(f.rect, f.radius);
    }

    // Paints `picture` (taken at `size`) through the transform that puts it at the frame's top-left
    // scaled to the frame's width, inside the card.
    void paintPicture(QPainter& p, const ZoomPicture& picture, QSizeF size,
                      const open_container::ZoomFrame& f, const QPainterPath& card) {
        // The size must have a width above 0; both callers test for that before they come here.
        const double scale = f.rect.width() / size.width();
        const QTransform toFrame =
            QTransform::fromScale(scale, scale) * QTransform::fromTranslate(f.rect.left(), f.rect.top());
        QBrush brush(picture.image);
        // The transforms apply from left to right: image pixels to logical pixels, then to the
        // frame. A page 400 wide pictured at ratio 2 has 800 pixels; they shrink by 1/2 to 400
        // and, for a frame 250 wide, by 0.625 to 250.
        brush.setTransform(QTransform::fromScale(1 / picture.dpr, 1 / picture.dpr) * toFrame);
        const QRectF placed = toFrame.mapRect(QRectF(QPointF(0, 0), size));
        // A texture brush repeats beyond its image. If the picture ends before the frame does, the
        // fill is cut to the picture's own area, or a second copy would show below it.
        if (placed.contains(f.rect)) {
            p.fillPath(card, brush);
        } else {
            QPainterPath bounds;
            bounds.addRect(placed);
            p.fillPath(card.intersected(bounds), brush);
        }
    }

    void paintClosed(QPainter& p, const open_container::ZoomFrame& f, const QPainterPath& card, double v,
                     bool completed) {
        const double opacity = open_container::closedOpacity(v, completed);
        const std::optional<QRectF>& measured = route_->closedRect_;
        // closedInRoute_ is tested because the picture outlives the loan; once the child is back
        // at the opener it is not drawn here too.
        if (opacity <= 0 || closedPicture_.isNull() || !route_->closedInRoute_ || !measured ||
            measured->width() <= 0)
            return;
        p.setOpacity(opacity);
        paintPicture(p, closedPicture_, measured->size(), f, card);
        p.setOpacity(1);
    }

    void paintOpen(QPainter& p, const open_container::ZoomFrame& f, const QPainterPath& card, double v,
                   bool completed) {
        const double opacity = open_container::openOpacity(v, completed);
        if (opacity <= 0 || openPicture_.isNull() || width() <= 0) return;
        p.setOpacity(opacity);
        // The picture already lies on the page colour; where the frame reaches past it, fill it too.
        const double scale = f.rect.width() / width();
        const QRectF placed(f.rect.topLeft(), QSizeF(size()) * scale);
        if (!placed.contains(f.rect)) {
            QPainterPath beyond;
            beyond.addRect(placed);
            p.fillPath(card.subtracted(beyond), pageColor());
        }
        paintPicture(p, openPicture_, QSizeF(size()), f, card);
        p.setOpacity(1);
    }

    void paintShadow(QPainter& p, const open_container::ZoomFrame& f, const QPainterPath& card, double v) {
        BoxShadow shadow;
        shadow.color = QColor(0, 0, 0);
        shadow.offset = QPointF(0, f.drop);
        // The painter blurs with the sigma of a blur radius; the frame gives the sigma itself.
        shadow.blurRadius = f.blur > 0.5 ? (f.blur - 0.5) / 0.57735 : 0;
        shadow_.paint(&p, f.rect, openContainerMaxCorner(f.radius), {shadow}, 0.4 * v, &card);
    }

    // Swaps the live page for its picture and back. When it gives up early because the view is
    // hidden, openPictured_ stays false, so the next refresh tries again.
    void setOpenPictured(bool on) {
        if (!open_ || on == openPictured_) return;
        if (on) {
            // A picture of the page is taken once it is shown; until then nothing paints anyway.
            if (!isVisible()) return;
            openPicture_ = openContainerPicture(open_, pageColor());
            QWidget* focused = QApplication::focusWidget();
            // Read before hide(), as hiding a widget takes the focus away from it. The pointer
            // clears itself if the focused widget is deleted during the motion.
            openFocus_ = focused && open_->isAncestorOf(focused) ? focused : nullptr;
            open_->hide();
            openPictured_ = true;
            // Bar items leave the page for the overlay as the motion starts: picture it again then.
            QPointer<QWidget> self(this);
            FrameClock::instance().addPostFrameCallback([self] {
                if (self) static_cast<OpenContainerView*>(self.data())->retakeOpenPicture();
            });
            return;
        }
        openPictured_ = false;
        openPicture_ = {};
        // Shown before the focus returns, since a hidden widget cannot take it at once.
        open_->show();
        if (openFocus_) std::exchange(openFocus_, nullptr)->setFocus(Qt::OtherFocusReason);
    }

    OpenContainerRoute* route_;
    // Becomes null when the route is deleted. route_ is a plain pointer, so frame() and refresh()
    // test this one before they use it.
    QPointer<TransitionRoute> guard_;
    QPointer<QWidget> open_;
    QWidget* stash_;
    ZoomPicture openPicture_, closedPicture_;
    // True exactly while open_ is hidden and openPicture_ stands in for it.
    bool openPictured_ = false;
    QPointer<QWidget> openFocus_;
    // Set only while a motion that turned midway is closing; frame() then uses it to start without
    // a jump.
    std::optional<open_container::ZoomCut> cut_;
    PopupShadowPainter shadow_;
};

// ---- widget ----

OpenContainer::OpenContainer(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    setObjectName("open-container");
    surface_ = new Surface(this);
    surface_->setColor(QColor(Qt::transparent));
    if (params_.shape) surface_->setShape(*params_.shape);
    surface_->setClipBehavior(params_.clip);
    surface_->setElevation(0);
    // The builder may keep the callback longer than this widget lives.
    QPointer<OpenContainer> self(this);
    // While the child is in the page's route it opens nothing.
    OpenCallback openIt = [self] {
        if (self && !self->lent_) self->open();
    };
    if (params_.closedChildBuilder) closedChild_ = params_.closedChildBuilder(surface_, openIt);
    if (closedChild_) {
        closedChild_->setParent(surface_);
        closedChild_->show();
    }
}

// The route is told first, so it drops its pointer and its picture before the child goes. A child
// still under this widget is left to Qt, which deletes it with its parent.
OpenContainer::~OpenContainer() {
    if (OpenContainerRoute* route = openRoute()) route->openerGone();
    // Lent to a route, the child is still ours.
    if (closedChild_ && !isAncestorOf(closedChild_)) delete closedChild_.data();
}

OpenContainerRoute* OpenContainer::openRoute() const {
    auto* route = static_cast<OpenContainerRoute*>(static_cast<Route*>(qobject_cast<Route*>(route_.data())));
    return route && !route->isDisposed() ? route : nullptr;
}

RouteFuture OpenContainer::open() {
    Navigator* navigator = Navigator::maybeOf(this);
    if (!navigator) {
        RouteCompleter none;
        // The future is completed at once, so a caller waiting for the page to close does not wait
        // forever when there is no navigator.
        none.complete();
        return none.future();
    }
    // Opening again while the page is up joins the running route: the caller gets the same result,
    // and no second page is pushed.
    if (OpenContainerRoute* route = openRoute(); route && route->isActive()) return route->popped();
    if (params_.transition == OpenContainerTransition::push) {
        OpenPageBuilder builder = params_.openPageBuilder;
        PageBuilder page = [builder](QWidget* parent) -> QWidget* {
            // The callback has to know the page, which exists only after the builder returns. Both
            // share this holder, which is filled afterwards; a call made before that, or after the
            // page is deleted, does nothing.
            auto built = std::make_shared<QPointer<QWidget>>();
            QWidget* widget = builder(parent, [built](const QVariant& returnValue) {
                if (!*built) return;
                if (Navigator* n = Navigator::maybeOf(*built)) n->pop(returnValue);
            });
            *built = widget;
            return widget;
        };
        return navigator->push(std::make_unique<CardPageRoute>(std::move(page), true));
    }
    auto route = std::make_unique<OpenContainerRoute>(this);
    // Taken before the push, as moving the pointer into it leaves route empty.
    route_ = static_cast<Route*>(route.get());
    return navigator->push(std::move(route));
}

// While a placeholder is set, the size hints report it and the surface is hidden, so the layout
// around the opener keeps its gap open with the child away.
void OpenContainer::setPlaceholderSize(std::optional<QSize> size) {
    if (size == placeholderSize_) return;
    placeholderSize_ = size;
    surface_->setVisible(!placeholderSize_ && closedVisible_);
    updateGeometry();
}

void OpenContainer::setClosedVisible(bool visible) {
    if (visible == closedVisible_) return;
    closedVisible_ = visible;
    surface_->setVisible(!placeholderSize_ && closedVisible_);
}

// Moves the child to the route's host and makes it unreachable by keyboard, as it is not painted
// live there. A second call while it is lent does nothing, which protects the saved focus policies
// from being overwritten with NoFocus.
void OpenContainer::lendClosedChild(QWidget* host) {
    if (!closedChild_ || lent_) return;
    lent_ = true;
    QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == closedChild_ || closedChild_->isAncestorOf(focused))) focused->clearFocus();
    QList<QWidget*> widgets = closedChild_->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, so the child itself is added.
    widgets.prepend(closedChild_);
    for (QWidget* w : widgets)
        if (w->focusPolicy() != Qt::NoFocus) {
            lentFocus_.emplace_back(w, w->focusPolicy());
            w->setFocusPolicy(Qt::NoFocus);
        }
    const QSize size = closedChild_->size();
    closedChild_->setParent(host);
    closedChild_->setGeometry(QRect(QPoint(0, 0), size));
    // Qt hides a widget when its parent changes, so it needs to be shown again; the same holds on
    // the way back.
    closedChild_->show();
}

void OpenContainer::takeBackClosedChild() {
    if (!lent_) return;
    lent_ = false;
    // The list is emptied as it is read, so the next loan starts fresh. Widgets deleted during the
    // loan have become null and are skipped.
    for (auto& [w, policy] : std::exchange(lentFocus_, {}))
        if (w) w->setFocusPolicy(policy);
    if (!closedChild_) return;
    closedChild_->setParent(surface_);
    closedChild_->setGeometry(surface_->rect());
    closedChild_->show();
    updateGeometry();
}

QSize OpenContainer::sizeHint() const {
    if (placeholderSize_) return *placeholderSize_;
    // With the child lent and no placeholder set the hint is 0 x 0. The route therefore sets the
    // placeholder before it borrows and clears it only after the child is back.
    return closedChild_ && !lent_ ? closedChild_->sizeHint() : QSize(0, 0);
}

QSize OpenContainer::minimumSizeHint() const {
    if (placeholderSize_) return *placeholderSize_;
    return closedChild_ && !lent_ ? closedChild_->minimumSizeHint() : QSize(0, 0);
}

bool OpenContainer::hasHeightForWidth() const {
    return !placeholderSize_ && closedChild_ && !lent_ && closedChild_->hasHeightForWidth();
}

int OpenContainer::heightForWidth(int width) const {
    if (placeholderSize_) return placeholderSize_->height();
    return closedChild_ && !lent_ ? closedChild_->heightForWidth(width) : 0;
}

void OpenContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    surface_->setGeometry(rect());
    // A lent child gets its size from the route's host, so the opener leaves it alone.
    if (closedChild_ && !lent_) closedChild_->setGeometry(surface_->rect());
}

// ---- route ----

OpenContainerRoute::OpenContainerRoute(OpenContainer* opener)
    : opener_(opener),
      closedRadius_(opener->params().shape ? opener->params().shape->borderRadius() : BorderRadius{}),
      openBuilder_(opener->params().openPageBuilder) {}

OpenContainerRoute::~OpenContainerRoute() = default;

void OpenContainerRoute::closeContainer(const QVariant& returnValue) {
    // Pops only while this route is on top; otherwise a late call from the page would close
    // whatever lies above it.
    if (navigator() && isCurrent()) navigator()->pop(returnValue);
}

double OpenContainerRoute::sourceCover() const {
    return source_ ? source_->secondaryAnimation()->value() : 0.0;
}

// The two rectangles the zoom runs between, worked out on each call because the view can be
// resized and the source page can move. closedRect_ is in the navigator's coordinates and is used
// in the view's unchanged, so the view has to cover the navigator from its origin.
open_container::ZoomEnds OpenContainerRoute::ends() const {
    open_container::ZoomEnds e;
    const QSizeF box = view_ ? QSizeF(view_->size()) : QSizeF();
    e.open = QRectF(QPointF(0, 0), box);
    // Until the opener has been measured both ends are the whole page, so the frame keeps the
    // page's size.
    e.closed = e.open;
    // If the page behind recedes while covered, the closed end recedes with it, so the frame lands
    // on the widget where it is drawn at that moment.
    if (closedRect_) e.closed = sourceRecedes_ ? recededRect(*closedRect_, box, sourceCover()) : *closedRect_;
    e.closedRadius = closedRadius_;
    if (closedRect_ && closedRect_->width() > 0)
        e.closedRadius = closedRadius_.scale(e.closed.width() / closedRect_->width());
    e.openRadius = BorderRadius{};
    return e;
}

std::optional<open_container::ZoomFrame> OpenContainerRoute::frame() const {
    return view_ ? static_cast<const OpenContainerView*>(view_.data())->frame() : std::nullopt;
}

QWidget* OpenContainerRoute::transitionView() const {
    return view_;
}

std::chrono::milliseconds OpenContainerRoute::transitionDuration() const {
    static const int ms = springSettlingMilliseconds(open_container::openSpring(),
                                                     open_container::openSpeed(), cardSettleTolerance());
    return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds OpenContainerRoute::reverseTransitionDuration() const {
    static const int ms =
        springSettlingMilliseconds(open_container::closeSpring(), 0.0, cardSettleTolerance());
    return std::chrono::milliseconds(ms);
}

// Without a given speed, opening starts faster the further it has to go, and closing starts from
// rest. transitionDuration and reverseTransitionDuration are computed with the same default speeds
// over the full way.
void OpenContainerRoute::settleTo(double target, std::optional<double> velocity) {
    const double v = controller()->value();
    if (target == 1.0)
        settleOnSpring(open_container::openSpring(), target,
                       velocity.value_or((1 - v) * open_container::openSpeed()));
    else
        settleOnSpring(open_container::closeSpring(), target, velocity.value_or(0.0));
}

void OpenContainerRoute::retakeSnapshot() {
    CardRoute::retakeSnapshot();
    if (auto* view = static_cast<OpenContainerView*>(view_.data())) view->retakeOpenPicture();
}

// The same measure draggedFrame uses: 1 at 60 % of the extent. It can pass 1, or be negative for a
// drag the other way, so its users clamp it.
double OpenContainerRoute::dragProgress() const {
    const bool vertical = dragBackAxis() == DragAxis::vertical;
    const QSizeF size = dragBackSize();
    const double extent = vertical ? size.height() : size.width();
    const double along = vertical ? dragOffset_.y() : dragOffset_.x();
    return extent > 0 ? along / (0.6 * extent) : 0.0;
}

BarItemsState OpenContainerRoute::computeBarItems() const {
    const Animation* a = animation();
    if (!a) return barItems();
    // Under the finger the last entry falls from 1 to 0 as the progress goes from 0 to 0.6.
    // barItemsUncovering rises from 0 at 0.4 to 1 at 1.0; the ranges overlap, and at progress 0.5
    // both stand near 0.17.
    if (isDraggingBack() && isFingerDown() && !dismiss_)
        return {true, true, true, std::clamp(1 - dragProgress() / 0.6, 0.0, 1.0)};
    BarItemsState own = CardRoute::computeBarItems();
    if (a->isCompleted()) return own;
    return {true, true, dismiss_ ? false : own.shown, std::nullopt};
}

std::optional<double> OpenContainerRoute::barItemsUncovering() const {
    if (isDraggingBack() && isFingerDown() && !dismiss_)
        return std::clamp((dragProgress() - 0.4) / 0.6, 0.0, 1.0);
    return std::nullopt;
}

QPointF OpenContainerRoute::dragBackTargetOf(QPointF offset) const {
    const bool vertical = dragBackAxis() == DragAxis::vertical;
    const QSizeF size = dragBackSize();
    return open_container::swipeTarget(offset, size.width(), vertical ? size.height() : size.width(),
                                       vertical);
}

bool OpenContainerRoute::dragBackPops(QPointF offset, QPointF velocity) const {
    const bool vertical = dragBackAxis() == DragAxis::vertical;
    return open_container::swipePops(vertical ? offset.y() : offset.x(),
                                     vertical ? velocity.y() : velocity.x());
}

const SpringDescription& OpenContainerRoute::dragBackFollowSpring(bool fromRest) const {
    return fromRest ? open_container::firstFollowSpring() : DragBackRoute::dragBackFollowSpring(false);
}

void OpenContainerRoute::didStartDragBack() {
    dragOffset_ = QPointF();
    // Just below 1: the frame is drawn instead of the page at rest.
    controller()->setValue(0.999999);
    changed();
}

void OpenContainerRoute::didFollowDragBack(QPointF position) {
    dragOffset_ = position;
    changed();
}

void OpenContainerRoute::didEndDragBack() {
    // A popped route is no longer current and keeps its offset and value, as its dismissal goes on
    // from them.
    if (isCurrent()) {
        dragOffset_ = QPointF();
        controller()->setValue(1.0);
    }
    changed();
}

std::optional<RouteFuture> OpenContainerRoute::settleDragBack(bool pops, QPointF velocity) {
    // Stored before the pop, because pop() leads to didPop and dismissFromDrag, which reads it to
    // carry on at the finger's speed.
    releaseVelocity_ = velocity;
    if (!pops) return followDragBackTo(open_container::returnSpring());
    if (isCurrent() && navigator()) navigator()->pop();
    AnimationController* c = controller();
    if (!c->isRunning()) return std::nullopt;
    RouteCompleter stopped;
    // The handler has to disconnect itself, but the connection exists only after connect returns;
    // the shared holder is filled then. Without the disconnect a later status change would
    // complete the future a second time.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(c, &Animation::statusChanged, this,
                                   [stopped, connection](AnimationStatus s) mutable {
                                       if (s != AnimationStatus::completed && s != AnimationStatus::dismissed)
                                           return;
                                       QObject::disconnect(*connection);
                                       stopped.complete();
                                   });
    return stopped.future();
}

// Starts the simulation from the frame last dragged, with the same place, scale and speeds, so
// letting go shows no break. Without a view or a page size there is no such frame, and dismiss_
// stays unset.
void OpenContainerRoute::dismissFromDrag() {
    using namespace open_container;
    auto* view = static_cast<OpenContainerView*>(view_.data());
    if (!view) return;
    const QSizeF page(view->size());
    if (page.width() <= 0 || page.height() <= 0) return;
    const bool vertical = dragBackAxis() == DragAxis::vertical;
    const bool rtl = view->layoutDirection() == Qt::RightToLeft;
    const QPointF grab = view->mapFromGlobal(dragBackStartPosition());
    const ZoomFrame dragged = draggedFrame(page, dragOffset_, grab, vertical, rtl);
    const double scale = dragged.rect.width() / page.width();
    const double limit = 0.6 * (vertical ? page.height() : page.width());
    const double along = vertical ? releaseVelocity_.y() : releaseVelocity_.x();
    // How fast the scale changes at the release, following from scale = 1 - 0.4 x along / limit.
    // On a page 400 wide the limit is 240, so 600 per second gives -1 per second.
    const double scaleVelocity = limit > 0 ? -0.4 * along / limit : 0.0;
    const QPointF screenVelocity(rtl ? -releaseVelocity_.x() : releaseVelocity_.x(), releaseVelocity_.y());
    const QPointF pageCentre(page.width() / 2, page.height() / 2);
    // The rate of change of the centre in draggedFrame: the finger's speed plus the part that
    // comes from shrinking around the grab point.
    const QPointF centreVelocity = screenVelocity - (grab - pageCentre) * scaleVelocity;
    QPointer<TransitionRoute> guard(this);
    // The simulation is shared with the controller and may outlive the route, hence the guard.
    // closedRect_ is read at each call, so a measurement made after the pop redirects the page in
    // flight. x stands for how far the source page is still covered.
    auto target = [this, guard, page](double x) -> std::pair<double, QPointF> {
        QRectF r(QPointF(0, 0), page);
        if (guard && closedRect_) r = sourceRecedes_ ? recededRect(*closedRect_, page, x) : *closedRect_;
        return {r.width() / page.width(), r.center()};
    };
    dismiss_ =
        std::make_shared<DragDismissSimulation>(controller()->value(), scale, scaleVelocity,
                                                dragged.rect.center(), centreVelocity, std::move(target));
    // dismiss_ is set before this call, as starting the controller can report a status change, and
    // the view then has to find the dismissal in place.
    controller()->animateBackWith(dismiss_);
    changed();
}

QWidget* OpenContainerRoute::buildPage(QWidget* parent) {
    auto* view = new OpenContainerView(this, parent);
    view_ = view;
    auto* surface = new Surface(view);
    surface->setColor(std::nullopt);
    surface->setElevation(0);
    // One accessible page, as the other page routes show theirs.
    auto* node = new RouteScopeNode(surface);
    keepFillingHost(surface, node);
    auto* hold = new KeyboardInsetHold(node);
    node->setChild(hold);
    QPointer<TransitionRoute> guard(this);
    // The close callback may be kept by the page beyond the route's life, so it checks the guard
    // first. With no builder an empty widget takes the page's place.
    QWidget* page = openBuilder_ ? openBuilder_(hold,
                                                [this, guard](const QVariant& returnValue) {
                                                    if (guard) closeContainer(returnValue);
                                                })
                                 : new QWidget(hold);
    hold->setChild(page);
    view->setOpenChild(surface);
    return view;
}

QWidget* OpenContainerRoute::buildTransitions(QWidget* view, QWidget* page) {
    // The page enters through its own frame; as a card it only ever moves when covered.
    return dragBackDetector(view, buildCoveredTransition(view, page));
}

void OpenContainerRoute::install() {
    CardRouteMixin::install();
    QObject::connect(animation(), &Animation::valueChanged, this, [this] {
        if (auto* view = static_cast<OpenContainerView*>(view_.data())) view->refresh();
    });
    QObject::connect(animation(), &Animation::statusChanged, this, [this](AnimationStatus status) {
        if (isDisposed()) return;
        if (auto* view = static_cast<OpenContainerView*>(view_.data())) view->statusChanged(status);
        // The closed end is reached, so the child returns to the opener before the route is
        // disposed of; the call in dispose() then finds nothing left to do.
        if (status == AnimationStatus::dismissed) returnClosedChild(true);
        if (status == AnimationStatus::completed && closedInRoute_ && opener_)
            opener_->setClosedVisible(false);
        changed();
    });
}

// Spreads any change of the route's state: its own bar items, those of the page below and the
// view. Each method that alters the drag, the dismissal or the measurements ends with it.
void OpenContainerRoute::changed() {
    if (isDisposed()) return;
    updateBarItems();
    if (auto* card = dynamic_cast<CardRoute*>(source_.data())) card->updateBarItems();
    if (auto* view = static_cast<OpenContainerView*>(view_.data())) view->refresh();
}

// The source and its receding are settled before measuring, as measure() refreshes the view, whose
// frame depends on both. Measuring comes before the base call, so the motion starts with a closed
// rectangle and a picture.
void OpenContainerRoute::didPush() {
    source_ = opener_ ? ModalRoute::of(opener_) : nullptr;
    auto* card = dynamic_cast<CardRoute*>(source_.data());
    sourceRecedes_ = card && source_->canTransitionTo(this);
    takeMeasurements(false);
    CardRouteMixin::didPush();
}

bool OpenContainerRoute::didPop(const QVariant& result) {
    // The closed widget may have moved meanwhile.
    takeMeasurements(true);
    if (!CardRouteMixin::didPop(result)) return false;
    // Comes after the base call, so the simulation is the last motion given to the controller and
    // replaces any started there.
    if (isDraggingBack()) dismissFromDrag();
    return true;
}

void OpenContainerRoute::takeMeasurements(bool delayed) {
    if (!delayed) {
        measure();
        return;
    }
    QPointer<TransitionRoute> guard(this);
    FrameClock::instance().addPostFrameCallback([this, guard] {
        // By then the route may be gone or fully closed. Measuring after the dismissal would find
        // closedInRoute_ false and borrow the child again, with nothing left to return it in time.
        if (!guard || isDisposed() || animation()->isDismissed()) return;
        measure();
    });
}

// The first successful run borrows the child; later ones only update the rectangle and the
// picture. If the opener is no longer under the navigator, the last known rectangle stays in use.
void OpenContainerRoute::measure() {
    Navigator* nav = navigator();
    if (!opener_ || !nav) return;
    const std::optional<QRectF> rect = openContainerRestRect(opener_, nav);
    if (!rect) return;
    closedRect_ = rect;
    // Set before the child is lifted, or the opener's size hint would drop to 0 and the layout
    // around it would collapse.
    opener_->setPlaceholderSize(rect->size().toSize());
    if (!closedInRoute_)
        liftClosedChild();
    else if (auto* view = static_cast<OpenContainerView*>(view_.data()))
        view->retakeClosedPicture();
    closedInRoute_ = true;
    changed();
}

// Needs a living view and opener, which liftClosedChild has checked. The providers are looked up
// at the opener, because from the stash the child would find those of the new route.
QWidget* OpenContainerRoute::buildClosedHost() {
    auto* view = static_cast<OpenContainerView*>(view_.data());
    auto* host = new Surface(view->stash());
    host->setColor(std::nullopt);
    host->setElevation(0);
    // The closed child keeps the looks it had at the opener.
    if (Theme::dataOf(opener_) != Theme::dataOf(view)) new Theme(Theme::dataOf(opener_), host);
    new IconTheme(IconTheme::of(opener_), host, false);
    new SurfaceScope(SurfaceScope::of(opener_), host);
    if (auto* position = ItemPositionProvider::of(opener_))
        new ItemPositionProvider(position->position(), host);
    return host;
}

void OpenContainerRoute::liftClosedChild() {
    auto* view = static_cast<OpenContainerView*>(view_.data());
    QWidget* child = opener_ ? opener_->closedChild() : nullptr;
    if (!view || !child || !closedRect_) return;
    // Taken where it is still shown; it paints from this picture while in the route.
    view->setClosedPicture(openContainerPicture(child, std::nullopt));
    QWidget* host = buildClosedHost();
    closedHost_ = host;
    host->setGeometry(QRect(QPoint(0, 0), closedRect_->size().toSize()));
    opener_->lendClosedChild(host);
    child->setGeometry(host->rect());
    host->show();
}

// Runs on dismissal and again on disposal; closedInRoute_ makes the second call harmless.
void OpenContainerRoute::returnClosedChild(bool retakeSource) {
    if (!closedInRoute_) return;
    closedInRoute_ = false;
    if (opener_) {
        // The order matters: the child leaves the host before the host is deleted, or it would be
        // destroyed with it, and the placeholder goes only after the child is back, so the size
        // hint passes from one to the other without a 0 between.
        opener_->takeBackClosedChild();
        opener_->setPlaceholderSize(std::nullopt);
        opener_->setClosedVisible(true);
    }
    if (closedHost_) {
        closedHost_->hide();
        closedHost_->deleteLater();
    }
    // A snapshot of the page below taken during the loan lacks the child, so it is taken again.
    if (auto* card = dynamic_cast<CardRoute*>(source_.data()); card && retakeSource) card->retakeSnapshot();
}

// Called from the opener's destructor, so nothing here calls back into it. Clearing closedInRoute_
// keeps a later returnClosedChild from acting, and the opener deletes the lent child itself.
void OpenContainerRoute::openerGone() {
    opener_ = nullptr;
    closedInRoute_ = false;
    if (auto* view = static_cast<OpenContainerView*>(view_.data())) view->setClosedPicture({});
}

void OpenContainerRoute::dispose() {
    // With the navigator the opener goes too: its child is not moved through a dying window.
    if (!navigator() || !navigator()->isTearingDown()) returnClosedChild(true);
    CardRouteMixin::dispose();
}

} // namespace vessa
