/*
 * Draws a widget's background, either an ellipse filling its rectangle or a rounded rectangle in
 * the colour its callback gives at that paint.
 */
#include "app/widgets/rounded_fill.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orbelle {

RoundedFill::RoundedFill(double radius, Color color, QWidget* parent)
    : QWidget(parent), radius_(radius), color_(std::move(color)) {}

void paintDisc(QWidget* widget, const QColor& color) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(widget->rect()));
}

void RoundedFill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Taken from the current size at each paint: radius -1 on a 100 by 40 widget gives 20.
    const double radius = radius_ < 0 ? std::min(width(), height()) / 2.0 : radius_;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, color_(this));
}

} // namespace orbelle
