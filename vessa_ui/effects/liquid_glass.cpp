/*
 * Paints glass panes, and a widget that shows its child on one. LiquidGlassPane copies the
 * geometry and options of each screen paint into a layer made on first use, lets the layer draw,
 * and adds shadows from a cached image. LiquidGlass turns setPressed into a tween whose value,
 * with the last pointer position, forms the glow that paintEvent hands to the pane. Pointer events
 * arrive directly or through a filter on the child; they only place the glow, and setPressed is
 * what starts and ends it.
 */
#include "vessa_ui/effects/liquid_glass.h"

#include "vessa_ui/effects/liquid_glass_blur.h"
#include "vessa_ui/effects/liquid_glass_layer.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/theme/context.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

namespace {

// Shared by all panes and raised before use, so the first recorded paint gets 1 and a later paint
// a higher number, whichever pane it belongs to.
quint64 glassPaintSerial = 0;

// Limits each corner to half the shorter side: a radius of 30 on a 40 by 100 rectangle becomes 20.
// The inner max keeps the upper bound at 0 or more, as std::clamp needs a bound no lower than its
// minimum.
BorderRadius glassCappedRadii(const BorderRadius& r, const QRectF& rect) {
    const double cap = std::min(rect.width(), rect.height()) / 2;
    auto c = [cap](double v) { return std::clamp(v, 0.0, std::max(0.0, cap)); };
    return {c(r.topLeft), c(r.topRight), c(r.bottomRight), c(r.bottomLeft)};
}

const CurvePtr& glassPressCurve() {
    static const CurvePtr curve = cubic(0, 0, 0.58, 1);
    return curve;
}

} // namespace

LiquidGlassPane::LiquidGlassPane(QWidget* owner) : owner_(owner) {}

// Defaulted here rather than in the header, where LiquidGlassLayer is only declared: unique_ptr
// needs the full type to delete it.
LiquidGlassPane::~LiquidGlassPane() = default;

// Only the layer goes. The shadow image and its key stay, so a later paint of the same shape can
// reuse them.
void LiquidGlassPane::clear() {
    layer_.reset();
}

void LiquidGlassPane::paint(QPainter* painter, const QRectF& rect, const LiquidGlassShape& shape,
                            const LiquidGlassStyle& style, const LiquidGlassPaintOptions& options) {
    const bool replaying = liquidGlassActiveReplay() != nullptr;
    // A pane the owner never painted on screen is not part of any capture yet.
    if (!layer_ && replaying) return;
    if (!layer_) layer_ = std::make_unique<LiquidGlassLayer>(owner_);
    const auto* corners = std::get_if<LiquidGlassCorners>(&shape);
    const BorderRadius radii = corners ? glassCappedRadii(corners->radii, rect) : BorderRadius();
    const bool hasShadows = !options.shadows.empty();
    // A pane without a hold gets its shadows before the glass; a held one gets them after the
    // layer has painted.
    if (corners && !options.hold && hasShadows) paintShadows(painter, rect, radii, options.shadows);
    // A replay draws with what the last screen paint recorded. Writing here during a replay would
    // replace those bounds and that transform with the replay painter's and use up a serial.
    if (!replaying) {
        LiquidGlassLayer& l = *layer_;
        l.bounds = rect;
        l.paintTransform = painter->worldTransform();
        l.radii = radii;
        // The pane may switch shape between paints, so the corner case also wipes the goo left by
        // an earlier one.
        if (corners) {
            l.gooPath.reset();
            l.gooValues = {};
        } else {
            const auto& goo = std::get<LiquidGlassGoo>(shape);
            // The goo path is given relative to the pane's top left corner, while the layer's
            // bounds are in paint coordinates.
            l.gooPath = goo.path.translated(rect.topLeft());
            l.gooValues = liquidGlassGooValues(goo);
        }
        l.style = style;
        l.glow = options.glow;
        l.hold = options.hold;
        l.holdFrost = options.holdFrost;
        l.steadyFrost = options.steadyFrost;
        l.rim = options.rim;
        l.group = options.group;
        l.paintSerial = ++glassPaintSerial;
    }
    layer_->paint(painter);
    if (options.hold && hasShadows) paintShadows(painter, rect, radii, options.shadows);
}

void LiquidGlassPane::paintShadows(QPainter* painter, const QRectF& rect, const BorderRadius& radii,
                                   std::span<const BoxShadow> shadows) {
    // Suppression hides the shadows along with the glass, except while a replay is active.
    if (liquidGlassSuppression() > 0 && !liquidGlassActiveReplay()) return;
    double reach = 0;
    for (const BoxShadow& s : shadows)
        reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + s.spreadRadius + 2 * s.blurRadius);
    const QTransform& world = painter->worldTransform();
    // Image pixels per painter unit, taken from the larger axis scale. The floor keeps it above 0,
    // since the final draw divides by it.
    const double scale =
        owner_->devicePixelRatioF() * std::max(1e-3, std::max(std::abs(world.m11()), std::abs(world.m22())));
    // The position is left out, so a pane that only moves keeps its image. The shadows are copied
    // because the span does not own them.
    ShadowKey key{rect.size(), radii, std::vector<BoxShadow>(shadows.begin(), shadows.end()), scale};
    if (!shadowKey_ || !(*shadowKey_ == key)) {
        shadowKey_ = std::move(key);
        // Drawn once per shape and shadow list: the painter has no blur mask of its own.
        const QRectF area(-reach, -reach, rect.width() + 2 * reach, rect.height() + 2 * reach);
        const QSize size(std::max(1, int(std::ceil(area.width() * scale))),
                         std::max(1, int(std::ceil(area.height() * scale))));
        shadowImage_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        shadowImage_.fill(Qt::transparent);
        const QRectF local(QPointF(0, 0), rect.size());
        addBlurredShadows(shadowImage_, scale, shadows, [&](QPainter& p, const BoxShadow& s) {
            // The painter is already scaled, so this shift is in unscaled units. It puts the
            // pane's corner at (reach, reach) in the image.
            p.translate(-area.topLeft());
            const QRectF box = local.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius,
                                                                   s.spreadRadius, s.spreadRadius);
            p.fillPath(roundedSuperellipsePath(box, radii.inflated(s.spreadRadius)), s.color);
        });
        // Everything around the pane, never under it.
        QPainter p(&shadowImage_);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        // DestinationOut erases by the source's alpha, so the black fill is only an opaque cutter
        // and leaves no colour.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(roundedSuperellipsePath(local, radii), Qt::black);
        // Kept with the image, because the area is not worked out again when the key matches.
        shadowOrigin_ = area.topLeft();
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The size comes from the image itself, whose pixels were rounded up, so it is not stretched:
    // 300 pixels at scale 2 cover 150 units.
    painter->drawImage(
        QRectF(rect.topLeft() + shadowOrigin_, QSizeF(shadowImage_.size()) / shadowKey_->scale),
        shadowImage_);
    painter->restore();
}

LiquidGlassGroup::LiquidGlassGroup(QWidget* host) : Scope(host, scopeKind()) {}

const void* LiquidGlassGroup::of(const QWidget* context) {
    return Scope::nearest(context, scopeKind());
}

LiquidGlass::LiquidGlass(const LiquidGlassStyle& style, QWidget* parent)
    : QWidget(parent), pane_(this), style_(style) {}

// Drops the layer first, while the other members still exist.
LiquidGlass::~LiquidGlass() {
    pane_.dispose();
}

// Takes ownership: the previous child is deleted, and null just removes it. The early return
// matters, since setting the same child again would otherwise delete it.
void LiquidGlass::setChild(QWidget* child) {
    if (child == child_) return;
    if (child_) child_->removeEventFilter(this);
    delete child_;
    child_ = child;
    if (child_) {
        child_->setParent(this);
        child_->setGeometry(contentsRect());
        child_->installEventFilter(this);
        // setParent hides a widget, so the child has to be shown again.
        child_->show();
    }
}

QSize LiquidGlass::sizeHint() const {
    if (!child_) return QWidget::sizeHint();
    const QMargins m = contentsMargins();
    return child_->sizeHint().grownBy(m);
}

QSize LiquidGlass::minimumSizeHint() const {
    if (!child_) return QWidget::minimumSizeHint();
    return child_->minimumSizeHint().grownBy(contentsMargins());
}

void LiquidGlass::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(contentsRect());
    // Qt does not paint an empty widget, so the pane is cleared here.
    if (contentsRect().isEmpty()) pane_.clear();
}

void LiquidGlass::setGlassStyle(const LiquidGlassStyle& style) {
    if (style == style_) return;
    style_ = style;
    update();
}

// The area is relative to the contents rectangle; paintEvent moves it into widget coordinates.
void LiquidGlass::setHold(const std::optional<QRectF>& hold) {
    if (hold == hold_) return;
    hold_ = hold;
    update();
}

void LiquidGlass::setSteadyFrost(bool steady) {
    if (steady == steadyFrost_) return;
    steadyFrost_ = steady;
    update();
}

void LiquidGlass::setBorderRadius(const std::optional<BorderRadius>& radius) {
    if (radius == borderRadius_) return;
    borderRadius_ = radius;
    update();
}

void LiquidGlass::setShadows(std::vector<BoxShadow> shadows) {
    if (shadows == shadows_) return;
    shadows_ = std::move(shadows);
    update();
}

void LiquidGlass::setGlow(const std::optional<LiquidGlassGlow>& glow) {
    if (glow == glow_) return;
    glow_ = glow;
    update();
}

void LiquidGlass::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    animatePress();
}

// Blends from pressFrom_ to pressTo_ by the curved controller value. Before a controller exists
// the press simply rests at its target. An explicit glow makes it 0, whatever the tween is doing.
double LiquidGlass::press() const {
    if (glow_) return 0;
    if (!controller_) return pressTo_;
    return pressFrom_ + (pressTo_ - pressFrom_) * glassPressCurve()->transform(controller_->value());
}

void LiquidGlass::animatePress() {
    const double target = pressed_ ? 1.0 : 0.0;
    const auto duration = motionDuration(this, std::chrono::milliseconds(pressed_ ? 120 : 360));
    // Must be read before the two ends change, since press() is computed from them. A release
    // halfway through a press thus fades from the value on screen instead of jumping to 1.
    const double from = press();
    pressFrom_ = from;
    pressTo_ = target;
    if (duration.count() <= 0) {
        // With no time to animate, the controller goes straight to its end, where press() gives
        // the new target.
        if (controller_) controller_->setValue(1.0);
        if (target == 0) pressPoint_.reset();
        update();
        return;
    }
    if (!controller_) {
        controller_ = new AnimationController(duration, this);
        connect(controller_, &Animation::valueChanged, this, [this] {
            // Once the glow has faded its point is dropped, so a press without a pointer position
            // glows from the middle.
            if (press() <= 0) pressPoint_.reset();
            update();
        });
    }
    // The one controller serves both directions, so its duration is set anew for each run.
    controller_->setDuration(duration);
    controller_->forward(0.0);
}

LiquidGlassGlow LiquidGlass::currentGlow() const {
    if (glow_) return *glow_;
    const QRectF r = contentsRect();
    const double p = press();
    const bool fading = !pressed_;
    LiquidGlassGlow glow;
    glow.center = pressPoint_.value_or(QPointF(r.width() / 2, r.height() / 2));
    // While fading, the radius grows from one to four times its base. For a height of 40 the base
    // is about 28.3; at p = 0.5 it is 2.5 times that, about 70.7, with a strength of 0.08.
    glow.radius = r.height() / std::numbers::sqrt2 * (1 + (fading ? 3 * (1 - p) : 0));
    glow.strength = p * 0.16;
    glow.bias = 0;
    return glow;
}

BorderRadius LiquidGlass::paneRadii() const {
    const QRectF r = contentsRect();
    return borderRadius_.value_or(BorderRadius::circular(std::min(r.width(), r.height()) / 2));
}

void LiquidGlass::paintEvent(QPaintEvent*) {
    const QRectF r = contentsRect();
    if (r.width() <= 0 || r.height() <= 0) {
        pane_.clear();
        return;
    }
    QPainter painter(this);
    LiquidGlassPaintOptions options;
    options.glow = currentGlow();
    options.group = LiquidGlassGroup::of(this);
    if (hold_) options.hold = hold_->translated(r.topLeft());
    options.shadows = shadows_;
    options.steadyFrost = steadyFrost_;
    pane_.paint(&painter, r, LiquidGlassCorners{paneRadii()}, style_, options);
}

// Stores the point relative to the contents rectangle, as currentGlow expects, and repaints only
// if a glow is showing.
void LiquidGlass::pointerAt(const QPointF& position) {
    pressPoint_ = position - QPointF(contentsRect().topLeft());
    if (press() > 0) update();
}

// While the glow is still fading the point stays, so it fades where the press was; the
// controller's callback drops it at the end.
void LiquidGlass::pointerOther() {
    if (press() <= 0) pressPoint_.reset();
}

// Only observes: each event still goes on to QWidget.
bool LiquidGlass::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        pointerAt(static_cast<QMouseEvent*>(event)->position());
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
        pointerOther();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool LiquidGlass::eventFilter(QObject* watched, QEvent* event) {
    if (watched == child_) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The child reports positions in its own coordinates. The event is not consumed, so
            // the child handles it as usual.
            pointerAt(child_->mapTo(this, mouse->position()));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pointerOther();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LiquidGlass::withoutPanes(const std::function<void()>& paint) {
    struct Suppress {
        Suppress() { raiseLiquidGlassSuppression(); }
        // Lowering in the destructor ends the suppression even if paint throws.
        ~Suppress() { lowerLiquidGlassSuppression(); }
    } suppress;
    paint();
}

} // namespace vessa
