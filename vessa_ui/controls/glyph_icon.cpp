/*
 * Shows a glyph as a widget, taking size, fill and colour from its own settings or else from the
 * icon theme at the time of painting. The animated kind drives the same icon through two
 * animations, one for the fill and one for a short swell. Each of their changes goes through one
 * refresh, which writes the current fill and scale into the base widget and so repaints it.
 */
#include "vessa_ui/controls/glyph_icon.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"

#include <QEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace vessa {

GlyphIcon::GlyphIcon(GlyphPtr glyph, QWidget* parent) : QWidget(parent), glyph_(std::move(glyph)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlyphIcon::setGlyph(GlyphPtr glyph) {
    if (glyph == glyph_) return;
    glyph_ = std::move(glyph);
    update();
}

void GlyphIcon::setFill(std::optional<double> fill) {
    if (fill == fill_) return;
    fill_ = fill;
    update();
}

void GlyphIcon::setIconSize(std::optional<double> size) {
    if (size == size_) return;
    size_ = size;
    updateGeometry();
    update();
}

void GlyphIcon::setColor(std::optional<QColor> color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void GlyphIcon::setPaintScale(double scale) {
    if (scale == paintScale_) return;
    paintScale_ = scale;
    update();
}

double GlyphIcon::effectiveSize() const {
    return size_ ? *size_ : IconTheme::of(this).size.value_or(24.0);
}

double GlyphIcon::effectiveFill() const {
    return fill_ ? *fill_ : IconTheme::of(this).fill.value_or(0.0);
}

QColor GlyphIcon::effectiveColor() const {
    const IconThemeData theme = IconTheme::of(this);
    QColor color = color_ ? *color_ : theme.color.value_or(QColor(Qt::black));
    // The theme's opacity also applies to a colour set on the widget: alpha 0.5 under opacity 0.5
    // paints at 0.25.
    color.setAlphaF(color.alphaF() * theme.opacity.value_or(1.0));
    return color;
}

bool GlyphIcon::isMirrored() const {
    return glyph_ && glyph_->matchTextDirection && layoutDirection() == Qt::RightToLeft;
}

QSize GlyphIcon::sizeHint() const {
    const int side = int(std::ceil(effectiveSize()));
    return {side, side};
}

// The theme may supply the size, so a change of it can alter the size hint.
bool GlyphIcon::event(QEvent* event) {
    if (event->type() == IconTheme::changeEventType()) updateGeometry();
    return QWidget::event(event);
}

void GlyphIcon::paintEvent(QPaintEvent*) {
    if (!glyph_) return;
    const double side = effectiveSize();
    QPainter p(this);
    const QPointF centre = QRectF(rect()).center();
    // The origin goes to the centre first, so that mirroring and the extra scale leave the glyph
    // centred; the last translate then moves it to the glyph's top-left corner.
    p.translate(centre);
    if (isMirrored()) p.scale(-1, 1);
    if (paintScale_ != 1.0) p.scale(paintScale_, paintScale_);
    p.translate(-side / 2, -side / 2);
    GlyphPainter(glyph_, effectiveFill(), effectiveColor()).paint(&p, QSizeF(side, side));
}

AnimatedGlyph::AnimatedGlyph(GlyphPtr glyph, bool selected, QWidget* parent)
    : GlyphIcon(std::move(glyph), parent), selected_(selected) {
    const auto duration = motionDuration(this, std::chrono::milliseconds(350));
    // The fill starts at its end value, so a glyph created as selected shows filled at once,
    // without an animation.
    fill_ = new AnimationController({.duration = duration, .value = selected ? 1.0 : 0.0}, this);
    curvedFill_ = new CurvedAnimation(fill_, cubic(0.645, 0.045, 0.355, 1.0));
    pop_ = new AnimationController(duration, this);
    connect(curvedFill_, &Animation::valueChanged, this, &AnimatedGlyph::refresh);
    connect(pop_, &Animation::valueChanged, this, &AnimatedGlyph::refresh);
    // The scale depends on whether the pop is running as well as on its value, so a change of
    // status needs a refresh too.
    connect(pop_, &Animation::statusChanged, this, &AnimatedGlyph::refresh);
    refresh();
}

AnimatedGlyph::~AnimatedGlyph() = default;

void AnimatedGlyph::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    // The duration is looked up again at each change, since the motion setting may differ from the
    // one at construction.
    const auto duration = motionDuration(this, std::chrono::milliseconds(350));
    fill_->setDuration(duration);
    pop_->setDuration(duration);
    if (selected) {
        fill_->forward();
        // A pop still running from an earlier selection carries on, as restarting it would make
        // the scale jump.
        if (!pop_->isRunning()) pop_->forward(0.0);
    } else {
        fill_->reverse();
    }
    refresh();
}

double AnimatedGlyph::popScale() const {
    return pop_->isRunning() ? 1.0 + 0.1 * std::sin(std::numbers::pi * pop_->value()) : 1.0;
}

// This overwrites the base fill on each animation step, so a fill set from outside does not last.
void AnimatedGlyph::refresh() {
    setFill(curvedFill_->value());
    setPaintScale(popScale());
}

} // namespace vessa
