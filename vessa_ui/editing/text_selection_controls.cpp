/*
 * Draws and places the touch selection handles, and runs the loupe that magnifies the text under a
 * dragging finger. `placeSelectionHandles` creates the two handles as children of the owner,
 * colours them and sets them at the carets; their mouse events come back through the `onDrag` and
 * `onDragEnd` callbacks. `followWithTextLoupe` creates the loupe over the owner's window and feeds
 * it positions in window coordinates. Each new position passes through `setInfo` to `follow`, and
 * two animations, growth and horizontal position, yield the frame that `paintEvent` draws.
 * Dragging on calls for `followWithTextLoupe` again, and ending it for `TextLoupe::hide`, which
 * shrinks the loupe before the widget goes.
 */
#include "vessa_ui/editing/text_selection_controls.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/simulation.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vessa {

using namespace std::chrono_literals;

namespace {

// Shared by the anchors and the painting: the knob and the stem are centred on x = 8.25, so both
// must use the same value or the stem leaves the caret.
constexpr double kHandleRadius = 8.25;

class PointerSelectionControls final : public TextSelectionControls {
public:
    bool showsHandles() const override { return false; }
    QSizeF handleSize(double) const override { return QSizeF(0, 0); }
    QPointF handleAnchor(TextSelectionHandleType, double) const override { return QPointF(0, 0); }
};

// A handle is as tall as the line plus 13.5 for the part of the knob that sticks out past it. The
// anchor is the point of the handle that lands on the caret's bottom: the very bottom for the left
// one, so its knob rises above the line, and 13.5 higher for the right one, so its knob hangs
// below.
class TouchSelectionControls final : public TextSelectionControls {
public:
    bool showsHandles() const override { return true; }
    QSizeF handleSize(double h) const override { return QSizeF(2 * kHandleRadius, h + 13.5); }
    QPointF handleAnchor(TextSelectionHandleType type, double h) const override {
        switch (type) {
        case TextSelectionHandleType::left:
            return QPointF(kHandleRadius, h + 13.5);
        case TextSelectionHandleType::right:
            return QPointF(kHandleRadius, h);
        case TextSelectionHandleType::collapsed:
            break;
        }
        return QPointF(kHandleRadius, h + 6.75);
    }
};

} // namespace

// The returned object is a shared static without state: callers must not delete it. The null
// return is reached by a value outside the enumerators listed.
const TextSelectionControls* textSelectionControlsFor(TargetPlatform platform) {
    static const PointerSelectionControls pointer;
    static const TouchSelectionControls touch;
    switch (platform) {
    case TargetPlatform::android:
    case TargetPlatform::iOS:
    case TargetPlatform::fuchsia:
        return &touch;
    case TargetPlatform::macOS:
    case TargetPlatform::linux:
    case TargetPlatform::windows:
        return &pointer;
    }
    return nullptr;
}

// Paints the upright form, knob at the top and stem running down; the end handle turns the painter
// before calling. The size sets just the stem's length, as the knob has a fixed radius.
void paintSelectionHandle(QPainter* painter, QSizeF size, const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A soft shadow under the knob: a few widening rings approximate the blur.
    QColor shadow(0, 0, 0, 0x4D);
    // The rings overlap, each at a quarter of the shadow's alpha, so the shade is deepest near the
    // knob and thins outwards: the radii run from 10.65 (i = 4) down to 8.85 (i = 1).
    for (int i = 4; i >= 1; --i) {
        QColor ring = shadow;
        ring.setAlphaF(shadow.alphaF() * 0.25);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ring);
        painter->drawEllipse(QPointF(kHandleRadius, 10.25), kHandleRadius + i * 0.6, kHandleRadius + i * 0.6);
    }
    QPen stem(color, 2, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(stem);
    painter->drawLine(QPointF(kHandleRadius, kHandleRadius), QPointF(kHandleRadius, size.height() - 1));
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(QPointF(kHandleRadius, kHandleRadius), kHandleRadius, kHandleRadius);
    painter->restore();
}

SelectionHandle::SelectionHandle(TextSelectionHandleType type, QWidget* parent)
    : QWidget(parent), type_(type) {
    setObjectName(type == TextSelectionHandleType::left ? "selection-handle-start" : "selection-handle-end");
    setAttribute(Qt::WA_NoSystemBackground);
}

void SelectionHandle::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

// `endPoint` is the caret's bottom in the parent's coordinates. With a 20 high line ending at
// (100, 50), the left handle starts at (91.75, 16.5) and ends at y = 50, while the right one runs
// from y = 30 to 63.5.
void SelectionHandle::place(QPointF endPoint, double lineHeight) {
    // Asks for the touch geometry whatever the platform, since the pointer controls give an empty
    // size.
    const TextSelectionControls* controls = textSelectionControlsFor(TargetPlatform::android);
    const QSizeF size = controls->handleSize(lineHeight);
    const QPointF anchor = controls->handleAnchor(type_, lineHeight);
    const QPointF topLeft = endPoint - anchor;
    // Rounds outwards to whole pixels, so the widget may be slightly larger than the handle but
    // does not cut it off.
    setGeometry(QRectF(topLeft, size).toAlignedRect());
}

void SelectionHandle::paintEvent(QPaintEvent*) {
    if (type_ == TextSelectionHandleType::collapsed) return;
    QPainter p(this);
    if (type_ == TextSelectionHandleType::right) {
        // Turned half round about the centre: the knob hangs below the line.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(180);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    paintSelectionHandle(&p, QSizeF(size()), color_);
}

// Accepting keeps the press from going on to the field underneath, and makes this widget the one
// that receives the moves and the release, even outside its bounds.
void SelectionHandle::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

// Reports the global position because the handle itself moves during the drag, which would shift
// local coordinates under a resting finger.
void SelectionHandle::mouseMoveEvent(QMouseEvent* event) {
    if (onDrag) onDrag(event->globalPosition());
}

void SelectionHandle::mouseReleaseEvent(QMouseEvent*) {
    if (onDragEnd) onDragEnd();
}

// ---- loupe ----

namespace {
constexpr double kLoupeEdge = 65.5;
constexpr double kLoupeWidth = 115;
constexpr double kLoupeHeight = 85;
constexpr double kLoupeLift = 75;
constexpr double kLoupeMagnification = 1.25;
} // namespace

double textLoupeTargetX(double gestureX, double screenWidth) {
    return std::clamp(gestureX, kLoupeEdge, std::max(kLoupeEdge, screenWidth - kLoupeEdge));
}

// Grows the loupe out of the caret: at t = 0 the rectangle is the caret itself, at t = 1 it is 115
// by 85 with its centre 75 above the caret's and at `x`. Past 1 the size goes on growing while
// lift and position stay capped: for a 2 by 20 caret, t = 1.2 gives 137.6 by 98, still lifted 75.
// Opacity is already full at t = 0.5.
TextLoupeFrame textLoupeFrame(double t, const QRectF& caret, double x) {
    TextLoupeFrame f;
    const double c = std::min(t, 1.0);
    const double width = caret.width() + (kLoupeWidth - caret.width()) * t;
    const double height = caret.height() + (kLoupeHeight - caret.height()) * t;
    f.lift = kLoupeLift * c;
    const double centreX = caret.center().x() + (x - caret.center().x()) * c;
    f.rect = QRectF(centreX - width / 2, caret.center().y() - f.lift - height / 2, width, height);
    f.opacity = std::min(2 * t, 1.0);
    f.focalPoint = caret.center();
    return f;
}

// The growth may run to 1.2 so that the spring can overshoot its target of 1. The position has no
// bounds because it holds pixels.
TextLoupe::TextLoupe(QWidget* source, QWidget* parent)
    : QWidget(parent), source_(source),
      grow_(new AnimationController(
          AnimationController::Options{.reverseDuration = 276ms, .lowerBound = 0, .upperBound = 1.2}, this)),
      x_(new AnimationController(
          AnimationController::Options{.duration = 1ms,
                                       .lowerBound = -std::numeric_limits<double>::infinity(),
                                       .upperBound = std::numeric_limits<double>::infinity(),
                                       .value = 0.0},
          this)) {
    setObjectName("text-loupe");
    // The loupe covers its whole parent, so without this it would swallow the mouse events meant
    // for the widgets below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(grow_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(x_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(grow_, &Animation::statusChanged, this, [this](AnimationStatus status) {
        // Qualified because `TextLoupe::hide` would start the shrinking again; the flag limits
        // this to a shrink that `hide` began.
        if (hiding_ && status == AnimationStatus::dismissed) QWidget::hide();
    });
    // Filling the parent from its origin makes the parent's coordinates the loupe's own, which the
    // painting relies on.
    if (parent) setGeometry(parent->rect());
    growIn();
}

TextLoupe::~TextLoupe() = default;

double TextLoupe::growValue() const {
    return grow_->value();
}

double TextLoupe::xValue() const {
    return x_->value();
}

// Starts from the present value and velocity, so a loupe caught while shrinking turns round
// without a jump.
void TextLoupe::growIn() {
    hiding_ = false;
    grow_->animateWith(std::make_shared<SpringSimulation>(SpringDescription{1, 70, 10}, grow_->value(), 1.0,
                                                          grow_->velocity()));
}

void TextLoupe::follow() {
    const double screen = MediaQuery::of(this).size.width() > 0
                              ? MediaQuery::of(this).size.width()
                              : (parentWidget() ? parentWidget()->width() : 0);
    const double target = textLoupeTargetX(info_.globalGesturePosition.x(), screen);
    // The first target is taken at once, so the loupe does not slide in from 0. Later ones are
    // sprung to, and an unchanged target leaves a running spring alone.
    if (!lastTarget_)
        x_->setValue(target);
    else if (target != *lastTarget_)
        x_->animateWith(std::make_shared<SpringSimulation>(SpringDescription{1, 506, 37.8}, x_->value(),
                                                           target, x_->velocity()));
    lastTarget_ = target;
}

void TextLoupe::setInfo(const MagnifierInfo& info) {
    // The first info must get through even if it equals the default-constructed one, or the loupe
    // would never be placed.
    const bool first = !hasInfo_;
    hasInfo_ = true;
    if (!first && info == info_) return;
    info_ = info;
    if (hiding_) {
        QWidget::show();
        growIn();
    }
    // Reads `info_`, so it has to come after the assignment above.
    follow();
    update();
}

// Not virtual in QWidget: a call through a `QWidget` pointer skips the shrinking and hides at
// once.
void TextLoupe::hide() {
    if (hiding_) return;
    hiding_ = true;
    grow_->animateBack(0, std::nullopt, nullptr);
}

TextLoupeFrame TextLoupe::frame() const {
    return textLoupeFrame(grow_->value(), info_.caretRect, x_->value());
}

void TextLoupe::paintEvent(QPaintEvent*) {
    if (!hasInfo_) return;
    const TextLoupeFrame f = frame();
    if (f.opacity <= 0 || f.rect.width() <= 0 || f.rect.height() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(f.opacity);
    const QPainterPath shape = roundedSuperellipsePath(f.rect, BorderRadius::circular(1000));
    // Shadow: black at 15/255, blurred 12, outside the shape.
    for (int i = 6; i >= 1; --i) {
        // The fills are nested and each has alpha 5, so six add up right at the edge and one is
        // left 6 pixels out.
        QColor ring(0, 0, 0, 15 / 3);
        p.fillPath(roundedSuperellipsePath(f.rect.adjusted(-i, -i, i, i), BorderRadius::circular(1000)),
                   ring);
    }
    p.save();
    p.setClipPath(shape);
    p.fillPath(shape, colorOf(source_ ? SurfaceScope::of(source_) : SurfaceLevel::page, colorScheme(this)));
    if (source_) {
        // The source around the focal point, 1.25 times larger, centred in the loupe.
        const QSizeF seen(f.rect.width() / kLoupeMagnification, f.rect.height() / kLoupeMagnification);
        // A full-grown loupe shows 92 by 68 of the source (115 and 85 divided by 1.25).
        const QPointF focalInSource = source_->mapFrom(parentWidget(), f.focalPoint.toPoint());
        const QRectF from(focalInSource - QPointF(seen.width() / 2, seen.height() / 2), seen);
        // Near the source's edge just the part inside can be rendered, and the target rectangle
        // below shifts to match: if the wanted area starts 10 left of the source, the picture
        // starts 12.5 into the loupe.
        const QRect inside = from.toAlignedRect().intersected(source_->rect());
        if (!inside.isEmpty()) {
            // Without the widget's own window background: the text over the loupe's surface.
            QPixmap picture(inside.size() * devicePixelRatioF());
            picture.setDevicePixelRatio(devicePixelRatioF());
            picture.fill(Qt::transparent);
            source_->render(&picture, QPoint(), QRegion(inside), QWidget::DrawChildren);
            // Where the part inside the source lands in the loupe.
            const QRectF target(f.rect.left() + (inside.left() - from.left()) * kLoupeMagnification,
                                f.rect.top() + (inside.top() - from.top()) * kLoupeMagnification,
                                inside.width() * kLoupeMagnification, inside.height() * kLoupeMagnification);
            p.drawPixmap(target, picture, QRectF(picture.rect()));
        }
    }
    p.fillPath(shape, QColor(255, 255, 255, 10));
    // Drops the clip but not the opacity, which was set before the save, so the border fades with
    // the rest.
    p.restore();
    BorderSide side{withOpacity(colorScheme(this).onSurface, 0.08), 1, BorderStyle::solid,
                    BorderSide::strokeAlignInside};
    paintBorderSide(&p, f.rect, BorderRadius::circular(1000), side);
}

// The caret rectangles are in the owner's coordinates. Callbacks are copied into a handle when it
// is made, so those passed for an existing handle are not used. `onDrag` must not be empty, as the
// wrapper calls it unchecked; `onDragEnd` may be.
void placeSelectionHandles(QWidget* owner, QPointer<SelectionHandle>& start, QPointer<SelectionHandle>& end,
                           const QRectF& startCaret, const QRectF& endCaret,
                           const std::function<void(bool start, QPointF global)>& onDrag,
                           const std::function<void()>& onDragEnd) {
    const auto make = [&](QPointer<SelectionHandle>& slot, TextSelectionHandleType type) {
        // The slot empties itself when its handle is destroyed, and the next call then makes a new
        // one.
        if (slot) return;
        slot = new SelectionHandle(type, owner);
        slot->onDrag = [onDrag, isStart = type == TextSelectionHandleType::left](QPointF global) {
            onDrag(isStart, global);
        };
        slot->onDragEnd = onDragEnd;
    };
    make(start, TextSelectionHandleType::left);
    make(end, TextSelectionHandleType::right);
    const QColor color = colorScheme(owner).primary;
    start->setColor(color);
    end->setColor(color);
    start->place(startCaret.bottomLeft(), startCaret.height());
    end->place(endCaret.bottomLeft(), endCaret.height());
    // The end handle is raised last, so it lies on top and takes the press where the two overlap.
    for (SelectionHandle* handle : {start.data(), end.data()}) {
        handle->show();
        handle->raise();
    }
}

void followWithTextLoupe(QWidget* owner, QPointer<TextLoupe>& loupe, QPointF global, const QRectF& caret) {
    QWidget* host = owner->window();
    if (!host) return;
    if (!loupe) {
        // A child of the window, not of the owner, because a child is clipped to its parent and
        // the loupe floats above the text.
        loupe = new TextLoupe(owner, host);
        loupe->setGeometry(host->rect());
        loupe->show();
    }
    loupe->raise();
    const QPointF topLeft(owner->mapTo(host, caret.topLeft().toPoint()));
    // A 2 wide bar centred on the caret's left edge: an edge at 40 gives 39 to 41, and so a focal
    // point at x = 40.
    const QRectF caretRect(topLeft - QPointF(1, 0), QSizeF(2, caret.height()));
    const QRectF area(QPointF(owner->mapTo(host, QPoint(0, 0))), QSizeF(owner->size()));
    // The gesture position is converted to the window's coordinates as well, to match the width it
    // is clamped against.
    loupe->setInfo({QPointF(host->mapFromGlobal(global.toPoint())), caretRect, area,
                    QRectF(area.left(), caretRect.top(), area.width(), caretRect.height())});
}

} // namespace vessa
