/*
 * Paints one horizontal line across the widget's width, centred in its height, with the colour
 * looked up from the theme at each paint. It takes no mouse input, so clicks go to what lies
 * beneath.
 */
#include "vessa_ui/controls/divider.h"

#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QPainter>

#include <cmath>

namespace vessa {

Divider::Divider(double height, double thickness, QWidget* parent)
    : QWidget(parent), height_(height), thickness_(thickness) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::setLineHeight(double height) {
    if (height == height_) return;
    height_ = height;
    updateGeometry();
    update();
}

// Only the line height feeds the size hint, so a new thickness needs a repaint but no new layout.
void Divider::setThickness(double thickness) {
    if (thickness == thickness_) return;
    thickness_ = thickness;
    update();
}

QColor Divider::colorOf(const QWidget* context) {
    return withOpacity(colorScheme(context).onSurface, 0.14);
}

BorderSide Divider::createBorderSide(const QWidget* context) {
    return BorderSide{colorOf(context), 0.0, BorderStyle::solid, BorderSide::strokeAlignInside};
}

QSize Divider::sizeHint() const {
    return {0, int(std::ceil(height_))};
}

void Divider::paintEvent(QPaintEvent*) {
    if (thickness_ <= 0) return;
    QPainter painter(this);
    // A box 16 high with a line of 1 gives (16 - 1) / 2 = 7.5.
    const double top = (height() - thickness_) / 2;
    painter.fillRect(QRectF(0, top, width(), thickness_), colorOf(this));
}

} // namespace vessa
