/*
 * Turns a configuration into a laid-out, painted and hoverable box around one child. A pure
 * geometry struct does the arithmetic; the widget feeds it constraints derived from its own size,
 * and relayout() stores the resulting surface rectangle that painting, child clipping and the
 * border overlay read. setConfig() compares old and new values and picks between a relayout and a
 * plain repaint, while animation ticks re-read the animation values and repaint. A border that
 * would be cut off at the widget's edge is drawn by an overlay widget placed in an ancestor, and
 * while that overlay is visible the surface leaves the border to it.
 */
#include "vessa_ui/controls/card_surface.h"

#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/press_sparkles.h"
#include "vessa_ui/foundation/animation.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>

#include <cmath>
#include <vector>

namespace vessa {

// ---- geometry ----

CardSurfaceGeometry::Result CardSurfaceGeometry::layout(const BoxConstraints& incoming,
                                                        const ChildLayout& child) const {
    // Works from the inside out: child, padding, surface, tap target. With loose incoming limits,
    // no minimum, a 100x20 child, padding of 16 at the sides and 8 above and below, and a 48x48
    // tap target, the surface is 132x36, the widget 132x48, the surface starts at y = 6 and the
    // child at (16, 14).
    const BoxConstraints surface = minimum.enforce(incoming);
    const BoxConstraints inner = surface.deflate(padding);
    // An empty child function counts as a 0x0 child. Unless the child has to fill, it gets
    // loosened limits, so it may stay smaller than the minimum and is centred below.
    const QSizeF childSize = child ? child(childFills ? inner : inner.loosen()) : QSizeF(0, 0);
    const QSizeF placed = inner.constrain(childSize);
    const double h = padding.left() + padding.right(), v = padding.top() + padding.bottom();
    const QSizeF surfaceSize = surface.constrain(QSizeF(placed.width() + h, placed.height() + v));
    // The tap target enlarges only the widget, never the painted surface; the difference becomes
    // an unpainted margin split evenly around it.
    const QSizeF own = incoming.constrain(QSizeF(std::max(surfaceSize.width(), tapTarget.width()),
                                                 std::max(surfaceSize.height(), tapTarget.height())));
    Result r;
    r.size = own;
    r.surfaceRect =
        QRectF(QPointF((own.width() - surfaceSize.width()) / 2, (own.height() - surfaceSize.height()) / 2),
               surfaceSize);
    r.childSize = childSize;
    // Half of the slack between the space kept for the child and the child's real size goes on
    // each side. A 20 high child in a 40 high space without padding sits at y = 10.
    r.childOffset =
        r.surfaceRect.topLeft() + QPointF(padding.left(), padding.top()) +
        QPointF((placed.width() - childSize.width()) / 2, (placed.height() - childSize.height()) / 2);
    return r;
}

double CardSurfaceGeometry::intrinsicWidth(double height, const ChildIntrinsic& child) const {
    // Padding is taken off before the child is asked, and the clamp keeps a height smaller than
    // the padding from reaching the child as a negative extent.
    const double cross = std::max(0.0, height - padding.top() - padding.bottom());
    const double inner = child ? child(cross) : 0.0;
    return std::max({inner + padding.left() + padding.right(), minimum.minWidth, tapTarget.width()});
}

double CardSurfaceGeometry::intrinsicHeight(double width, const ChildIntrinsic& child) const {
    const double cross = std::max(0.0, width - padding.left() - padding.right());
    const double inner = child ? child(cross) : 0.0;
    // The three limits compete rather than add up: a child of 20 with 8 + 8 padding needs 36, and
    // a minimum of 40 and a tap target of 48 raise that to 48.
    return std::max({inner + padding.top() + padding.bottom(), minimum.minHeight, tapTarget.height()});
}

std::optional<double> CardSurfaceGeometry::dryBaseline(const BoxConstraints& incoming,
                                                       const ChildLayout& child,
                                                       const ChildBaseline& baseline) const {
    if (!child || !baseline) return std::nullopt;
    const BoxConstraints inner = minimum.enforce(incoming).deflate(padding);
    // These have to be the same constraints layout() hands to the child, or the baseline would
    // belong to a different child size than the offset added below.
    const std::optional<double> b = baseline(childFills ? inner : inner.loosen());
    if (!b) return std::nullopt;
    // The child measures its baseline from its own top, so the offset adds padding, centring and
    // the tap-target margin in one step.
    return *b + layout(incoming, child).childOffset.y();
}

// ---- tint ----

namespace {
// Light schemes fade the pressed surface to 75 %; dark ones lighten it (child included) by up to
// 20 % towards white, which is white at alpha 0.2 p painted source-atop.
class CardTintEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setTint(Brightness brightness, double press) {
        // An unchanged tint must not schedule another redraw of the whole composited subtree.
        if (brightness == brightness_ && press == press_) return;
        brightness_ = brightness;
        press_ = press;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        // A source that is not a plain pixmap is grabbed in device pixels, so it is not resampled
        // under a scaled painter. The offset is then in device coordinates too, which is why the
        // world transform is reset before drawing.
        const Qt::CoordinateSystem system = sourceIsPixmap() ? Qt::LogicalCoordinates : Qt::DeviceCoordinates;
        QPixmap pixmap = sourcePixmap(system, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        painter->save();
        if (system == Qt::DeviceCoordinates) painter->setWorldTransform(QTransform());
        if (brightness_ == Brightness::dark) {
            QPainter lighten(&pixmap);
            // Source-atop keeps the alpha already in the pixmap, so the transparent area around
            // the rounded shape stays transparent instead of turning into a white rectangle.
            lighten.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            lighten.fillRect(QRect(QPoint(0, 0), pixmap.size()),
                             QColor::fromRgbF(1, 1, 1, float(0.2 * press_)));
            // Painting on the pixmap has to be finished before the pixmap is itself drawn.
            lighten.end();
        } else {
            // Surface and child are already flattened into one pixmap, so they fade as one: a
            // press of 0.5 gives an opacity of 0.875, a full press 0.75.
            painter->setOpacity(1.0 - 0.25 * press_);
        }
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    Brightness brightness_ = Brightness::light;
    double press_ = 0;
};
} // namespace

// ---- the outline that stands off the edge ----

// A border that reaches outside the widget is painted by this widget, a little larger than the
// surface, on the nearest box that has room for it (a button's own box is often just as large as its
// surface, and would cut the ring off). It never goes beyond a swollen press transform, whose swell
// paints what is inside it, nor beyond a page or a scroll view.
class CardSurface::Outline final : public QWidget {
public:
    Outline(CardSurface* surface, QWidget* host) : QWidget(host), surface_(surface) {
        // The overlay lies above the surface, so without this it would take the presses meant for
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // The boxes between the surface and the host can move it without the surface moving in its
        // own parent.
        for (QWidget* w = surface->parentWidget(); w && w != host; w = w->parentWidget()) {
            // The host itself needs no filter: the overlay is its child and moves along with it.
            w->installEventFilter(this);
            path_.emplace_back(w);
        }
    }
    // The host can go first (its children are deleted in order); the surface then has none.
    ~Outline() override {
        // The guarded pointers turn null when a box on the way is destroyed before the overlay.
        for (const QPointer<QWidget>& w : path_)
            if (w) w->removeEventFilter(this);
        // Keeps the surface from hiding or deleting an overlay that is already gone. surface_ is
        // still valid here, because the surface's destructor deletes its overlay first.
        if (surface_->outline_ == this) surface_->outline_ = nullptr;
    }

    // Climbs from the parent until a box contains the surface grown by the margin, or until a box
    // that must not be left is reached. In the second case the ring may still be clipped by that
    // box. Null comes back only for a surface without a parent.
    static QWidget* hostFor(const CardSurface* surface, int margin) {
        QWidget* host = surface->parentWidget();
        while (host) {
            const QRect reach = QRect(surface->mapTo(host, QPoint()), surface->size())
                                    .adjusted(-margin, -margin, margin, margin);
            QWidget* up = host->parentWidget();
            auto* press = qobject_cast<PressTransform*>(host);
            if (host->rect().contains(reach) || !up || host->isWindow() || (press && press->isDeformed()) ||
                host->inherits("vessa::Scrollable") || up->inherits("vessa::Overlay") ||
                up->inherits("QAbstractScrollArea"))
                return host;
            host = up;
        }
        return nullptr;
    }

    void follow(double overhang) {
        // One pixel of slack on top of the rounded-up overhang: 1.5 gives a margin of 3.
        // updateOutline() passes the same sum to hostFor(), and the two have to agree, or the
        // chosen host could be too small for the overlay.
        const int m = int(std::ceil(overhang)) + 1;
        margin_ = m;
        QWidget* host = parentWidget();
        setGeometry(QRect(surface_->mapTo(host, QPoint()), surface_->size()).adjusted(-m, -m, m, m));
        // Right above the surface (or the box on the way to it) in the host's stacking order.
        QWidget* branch = surface_;
        // Stacking order exists only among siblings, so the overlay is placed relative to the
        // host's direct child that holds the surface.
        while (branch->parentWidget() && branch->parentWidget() != host)
            branch = branch->parentWidget();
        QWidget* above = nullptr;
        const QObjectList& siblings = host->children();
        const qsizetype at = siblings.indexOf(branch);
        // Children are listed from bottom to top. With [A, branch, B, overlay] the first other
        // widget after the branch is B, and the overlay goes right under it; with none left it is
        // raised to the top.
        for (qsizetype i = at + 1; at >= 0 && i < siblings.size(); ++i) {
            auto* w = qobject_cast<QWidget*>(siblings[i]);
            if (w && w != this) {
                above = w;
                break;
            }
        }
        above ? stackUnder(above) : raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The overlay's origin lies one margin up and left of the surface's origin, so the border
        // is shifted back by that much.
        surface_->paintBorder(p, QPointF(margin_, margin_));
    }
    // Only the position is refreshed here; host and stacking stay as updateOutline() last chose
    // them. Returning false lets the watched box still handle its own event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            setGeometry(QRect(surface_->mapTo(parentWidget(), QPoint()), surface_->size())
                            .adjusted(-margin_, -margin_, margin_, margin_));
        return false;
    }

private:
    CardSurface* surface_;
    int margin_ = 0;
    std::vector<QPointer<QWidget>> path_;
};

// ---- the widget ----

CardSurface::CardSurface(QWidget* parent) : QWidget(parent) {
    attachPointerParticipant(this, this);
    installKitAccessibility();
    setAttribute(Qt::WA_NoSystemBackground);
    updateCursor();
}

CardSurface::~CardSurface() {
    // The overlay is a child of the host, not of this widget, so Qt would not delete it along with
    // the surface and it would keep a dangling pointer.
    delete outline_;
}

void CardSurface::setChild(QWidget* child) {
    // Setting the same child again must stop here, or the next line would delete the widget about
    // to be adopted.
    if (child == child_) return;
    delete child_.data();
    child_ = child;
    if (child_) {
        child_->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown again explicitly.
        child_->show();
    }
    updateGeometry();
    relayout();
}

CardSurfaceGeometry CardSurface::geometryInputs() const {
    return {config_.minimum, config_.padding, config_.tapTarget, config_.childFills};
}

BoxConstraints CardSurface::constraintsFor(QSizeF size) const {
    auto tight = [](QSizePolicy::Policy p) {
        // Ignored does not contain the expand flag and needs its own test. For a 200x48 widget
        // that expands only horizontally, the width becomes exactly 200 and the height anything
        // from 0 to 48.
        return (p & QSizePolicy::ExpandFlag) || p == QSizePolicy::Ignored;
    };
    const QSizePolicy policy = sizePolicy();
    BoxConstraints c = BoxConstraints::loose(size);
    if (tight(policy.horizontalPolicy())) c.minWidth = size.width();
    if (tight(policy.verticalPolicy())) c.minHeight = size.height();
    return c;
}

namespace {
CardSurfaceGeometry::ChildLayout childLayoutOf(const QWidget* child) {
    // A hidden child takes no space: the empty function makes layout() treat it as 0x0. The
    // returned function holds a plain pointer, so it should be used at once and not stored.
    if (!child || child->isHidden()) return {};
    return [child](const BoxConstraints& c) { return measureWidget(child, c); };
}
} // namespace

QSize CardSurface::sizeHint() const {
    const QSizeF size = geometryInputs().layout(BoxConstraints{}, childLayoutOf(child_)).size;
    // Rounded up, since rounding down could cut off part of a fractional size.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize CardSurface::minimumSizeHint() const {
    const CardSurfaceGeometry g = geometryInputs();
    QSizeF inner(0, 0);
    // Qt reports -1x-1 for a widget without a minimum size hint; the expansion to 0x0 keeps that
    // from eating into the padding.
    if (child_ && !child_->isHidden()) inner = QSizeF(child_->minimumSizeHint().expandedTo(QSize(0, 0)));
    const double w = std::max(
        {inner.width() + g.padding.left() + g.padding.right(), g.minimum.minWidth, g.tapTarget.width()});
    const double h = std::max(
        {inner.height() + g.padding.top() + g.padding.bottom(), g.minimum.minHeight, g.tapTarget.height()});
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

bool CardSurface::hasHeightForWidth() const {
    return child_ && !child_->isHidden() && child_->hasHeightForWidth();
}

int CardSurface::heightForWidth(int width) const {
    BoxConstraints c = constraintsFor(QSizeF(width, BoxConstraints::infinity));
    // The height is unbounded here, so a vertically expanding policy has just set the minimum
    // height to infinity. It is reset to let the content decide.
    c.minHeight = 0;
    return int(std::ceil(geometryInputs().layout(c, childLayoutOf(child_)).size.height()));
}

void CardSurface::relayout() {
    const auto r = geometryInputs().layout(constraintsFor(QSizeF(size())), childLayoutOf(child_));
    // Stored before the outline and the paint request at the end, since both work from this
    // rectangle.
    surfaceRect_ = r.surfaceRect;
    if (child_) {
        const QRect placed(
            QPoint(int(std::lround(r.childOffset.x())), int(std::lround(r.childOffset.y()))),
            QSize(int(std::lround(r.childSize.width())), int(std::lround(r.childSize.height()))));
        child_->setGeometry(placed);
        // A mask uses the child's own coordinates, so the outline is moved by the child's
        // position: a surface at (0, 6) and a child at (16, 14) put the shape at (-16, -8). Being
        // a whole-pixel region, the mask has no smoothed edge.
        if (config_.clipsChild)
            child_->setMask(QRegion(config_.shape.outerPath(surfaceRect_.translated(-placed.topLeft()))
                                        .toFillPolygon()
                                        .toPolygon()));
        else
            child_->clearMask();
    }
    updateOutline();
    update();
}

void CardSurface::watch(Animation* before, Animation* after, void (CardSurface::*slot)()) {
    if (before == after) return;
    // A null slot removes every connection from this signal to the surface, so no slot has to be
    // remembered.
    if (before) disconnect(before, &Animation::valueChanged, this, nullptr);
    if (after) connect(after, &Animation::valueChanged, this, slot);
}

void CardSurface::setConfig(const Config& next) {
    // The helpers called below read config_, so it must hold the new values before any of them
    // runs. The animations and sparkles are plain pointers: they have to stay alive while
    // configured, and the old ones still have to exist here to be disconnected.
    Config old = std::move(config_);
    config_ = next;
    watch(old.transition, next.transition, &CardSurface::transitionTick);
    watch(old.pressed, next.pressed, &CardSurface::pressTick);
    if (old.sparkles != next.sparkles) {
        if (old.sparkles) disconnect(old.sparkles, nullptr, this, nullptr);
        if (next.sparkles) connect(next.sparkles, &PressSparkles::changed, this, [this] { update(); });
    }
    bool repaint =
        old.transition != next.transition || old.pressed != next.pressed || old.sparkles != next.sparkles;
    repaint = repaint || !(old.shape == next.shape) || old.fill != next.fill ||
              old.previousFill != next.previousFill || !(old.side == next.side) ||
              !(old.previousSide == next.previousSide) || old.inkColor != next.inkColor ||
              old.brightness != next.brightness || old.clipsChild != next.clipsChild ||
              old.look != next.look || old.interactive != next.interactive;
    // The hover colour shows only under the pointer, so a change elsewhere needs no repaint.
    if (old.hover != next.hover && hovered_) repaint = true;
    // Clipping counts as layout because the child's mask is built in relayout(); a new shape
    // therefore matters here only while the child is clipped.
    const bool layout = !(old.padding == next.padding) || !(old.minimum == next.minimum) ||
                        old.tapTarget != next.tapTarget || old.childFills != next.childFills ||
                        old.clipsChild != next.clipsChild || (next.clipsChild && !(old.shape == next.shape));
    if (old.look != next.look || old.pressed != next.pressed || old.brightness != next.brightness)
        updateTint();
    if (old.interactive != next.interactive) updateCursor();
    // relayout() ends by refreshing the outline and repainting, so the cheaper branch is needed
    // only when the layout stays the same. Callbacks are not compared: storing them is enough for
    // them to take effect.
    if (layout) {
        updateGeometry();
        relayout();
    } else if (repaint) {
        updateOutline();
        update();
    }
    if ((old.interactive != next.interactive || old.selected != next.selected) && QAccessible::isActive()) {
        // These flags name the states that may have changed, not their new values.
        QAccessible::State changed;
        changed.disabled = true;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

double CardSurface::pressValue() const {
    return config_.pressed ? config_.pressed->value() : 0.0;
}

double CardSurface::transitionValue() const {
    return config_.transition ? config_.transition->value() : 1.0;
}

void CardSurface::pressTick() {
    // Serves both looks: this call adjusts or drops the tint effect, and the repaint after it
    // redraws the ink.
    updateTint();
    update();
}

void CardSurface::transitionTick() {
    // The border may change width on the way, so on each tick it can start or stop needing the
    // overlay.
    updateOutline();
    update();
}

void CardSurface::updateTint() {
    const double p = pressValue();
    const bool tinting = config_.look == PressLook::tint && p > 0;
    if (tinting != tinting_) {
        tinting_ = tinting;
        // The effect exists only while a tint shows: a resting surface paints without a layer.
        setGraphicsEffect(tinting ? new CardTintEffect(this) : nullptr);
    }
    // The cast relies on tinting_ matching the installed effect, so nothing else may set a
    // graphics effect on this widget. Qt deletes the old effect whenever it is replaced or
    // cleared.
    if (tinting_) static_cast<CardTintEffect*>(graphicsEffect())->setTint(config_.brightness, p);
}

void CardSurface::updateCursor() {
    setCursor(config_.interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

BorderSide CardSurface::currentSide() const {
    return BorderSide::lerp(config_.previousSide, config_.side, transitionValue());
}

double CardSurface::sideOverhang() const {
    const BorderSide side = currentSide();
    if (side.isNone()) return 0;
    // A border 2 wide reaches out by 0 at alignment -1, by 1 at 0 and by 2 at 1; the clamp keeps
    // lower alignments from giving a negative overhang.
    return std::max(0.0, side.width * (side.strokeAlign + 1.0) / 2.0);
}

void CardSurface::updateOutline() {
    const double overhang = sideOverhang();
    const QRectF reach = surfaceRect_.adjusted(-overhang, -overhang, overhang, overhang);
    // A tap-target margin often leaves enough room: a 36 high surface in a 48 high widget has 6
    // above and below, so a ring reaching out by 2 needs no overlay there.
    const bool outside = overhang > 0 && !QRectF(rect()).contains(reach) && parentWidget() && isVisible();
    if (!outside) {
        if (outline_) outline_->hide();
        return;
    }
    QWidget* host = Outline::hostFor(this, int(std::ceil(overhang)) + 1);
    if (!host) return;
    // A new host needs a new overlay, because the boxes it watches are collected once, in its
    // constructor.
    if (!outline_ || outline_->parentWidget() != host) {
        delete outline_;
        outline_ = new Outline(this, host);
    }
    // Positioned before it is shown, so that it does not appear at a stale place.
    outline_->follow(overhang);
    outline_->show();
}

void CardSurface::paintBorder(QPainter& painter, QPointF shift) const {
    const BorderSide side = currentSide();
    if (side.style == BorderStyle::none || side.width <= 0) return;
    config_.shape.withSide(side).paint(&painter, surfaceRect_.translated(shift));
}

QColor CardSurface::currentFill() const {
    // The layers go on in a fixed order, hover over the blended look and ink over both. Ink of
    // alpha 0.12 at a press of 0.5 is laid on at 0.06. The tint look adds nothing here, since its
    // effect works on the finished picture.
    QColor fill = lerpColor(config_.previousFill, config_.fill, transitionValue());
    if (hovered_ && config_.interactive && config_.hover.alpha() > 0) fill = alphaBlend(config_.hover, fill);
    const double press = pressValue();
    if (press > 0 && config_.look == PressLook::ink) {
        QColor ink = config_.inkColor;
        ink.setAlphaF(float(ink.alphaF() * press));
        fill = alphaBlend(ink, fill);
    }
    return fill;
}

void CardSurface::paintSurface(QPainter& p) const {
    const QRectF r = surfaceRect_;
    if (r.isEmpty()) return;
    const QColor fill = currentFill();
    const bool sparkles = config_.sparkles && !config_.sparkles->isEmpty();
    if (fill.alpha() > 0 || sparkles) {
        const QPainterPath outer = config_.shape.outerPath(r);
        if (fill.alpha() > 0) p.fillPath(outer, fill);
        if (sparkles) {
            p.save();
            // Keeps sparkles inside the rounded outline; the save and restore around it stop the
            // clip from reaching the border.
            p.setClipPath(outer);
            config_.sparkles->paint(&p, r, QPointF(0, 0), config_.inkColor);
            p.restore();
        }
    }
    // Painting the border here as well would double a translucent ring.
    if (!outline_ || !outline_->isVisible()) paintBorder(p, QPointF(0, 0));
}

void CardSurface::paintEvent(QPaintEvent*) {
    // A clear surface without a border paints nothing: a child repainting every frame (an
    // animation inside a press target) then costs it no painter.
    const BorderSide side = currentSide();
    // Has to match the conditions in paintSurface() and paintBorder(); a stricter test here would
    // skip something they would have drawn.
    const bool border =
        (!outline_ || !outline_->isVisible()) && side.style != BorderStyle::none && side.width > 0;
    if (surfaceRect_.isEmpty() ||
        (currentFill().alpha() == 0 && !border && !(config_.sparkles && !config_.sparkles->isEmpty())))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSurface(p);
}

bool CardSurface::event(QEvent* event) {
    // Arrives when the child's size hint or visibility changes. The surface passes the news up to
    // its own parent and places the child anew in its current size.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

void CardSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void CardSurface::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The overlay lives in another widget and does not move along. A full update is needed,
    // because the new position may also call for another host.
    if (outline_ && outline_->isVisible()) updateOutline();
}

void CardSurface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // updateOutline() does nothing but hide the overlay while the surface is invisible, so a
    // relayout done before showing has to be caught up here.
    updateOutline();
}

void CardSurface::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Not being a child of the surface, the overlay would otherwise stay on screen alone.
    if (outline_) outline_->hide();
}

void CardSurface::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Repeated enters are dropped, so onHover reports strict changes. The state is tracked even
    // when not interactive, and currentFill() decides whether it shows.
    if (hovered_) return;
    hovered_ = true;
    if (config_.hover.alpha() > 0) update();
    if (config_.onHover) config_.onHover(true);
}

void CardSurface::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!hovered_) return;
    hovered_ = false;
    if (config_.hover.alpha() > 0) update();
    if (config_.onHover) config_.onHover(false);
}

void CardSurface::handlePointerEvent(const PointerEvent& event, const PointerHit& hit) {
    if (event.isDown()) {
        // Only the down is withheld when a descendant claims it. Ends are passed on regardless, so
        // onPointerEnd must cope with an end whose down it never saw.
        if (!hit.descendantClaims && config_.onPointerDown) config_.onPointerDown(event);
    } else if (event.isUp() || event.isCancel()) {
        if (config_.onPointerEnd) config_.onPointerEnd(event);
    }
}

KitAccessibleInfo CardSurface::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::Button;
    info.enabled = config_.interactive;
    info.selected = config_.selected;
    // Uses the same two conditions as accessiblePress(), so a press is announced only when it
    // would do something.
    info.hasPress = config_.interactive && bool(config_.onActivate);
    info.focusable = focusPolicy() != Qt::NoFocus;
    return info;
}

void CardSurface::accessiblePress() {
    if (config_.interactive && config_.onActivate) config_.onActivate();
}

} // namespace vessa
