/*
 * Turns a widget's Qt size hints and limits into the size it gets under given constraints.
 */
#include "vessa_ui/foundation/box_constraints.h"

#include <QWidget>

#include <cmath>

namespace vessa {

QSizeF measureWidget(const QWidget* widget, const BoxConstraints& c) {
    if (!widget || widget->isHidden()) return c.constrain(QSizeF(0, 0));
    const QSize hint = widget->sizeHint()
                           .expandedTo(widget->minimumSizeHint())
                           .expandedTo(widget->minimumSize())
                           .boundedTo(widget->maximumSize())
                           .expandedTo(QSize(0, 0));
    const double w = c.constrainWidth(hint.width());
    double h = hint.height();
    if (widget->hasHeightForWidth()) {
        // heightForWidth() takes whole pixels, so a width of 100.7 asks for 100; a negative answer
        // keeps the hint's height.
        const int forWidth = widget->heightForWidth(int(std::floor(w)));
        if (forWidth >= 0) h = forWidth;
    }
    return {w, c.constrainHeight(h)};
}

} // namespace vessa
