/*
 * Draws one glyph into an image at the screen's pixel ratio and copies that image on later
 * repaints, until a changed look, square, widget size or ratio makes it stale.
 */
#include "app/widgets/wrenly_mascot.h"

#include <QPaintEvent>
#include <QPainter>

namespace orbelle {

WrenlyBadge::WrenlyBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void WrenlyBadge::setLook(vessa::GlyphPtr glyph, QColor color, bool quarterTurn) {
    if (glyph == glyph_ && color == color_ && quarterTurn == quarterTurn_) return;
    glyph_ = std::move(glyph);
    color_ = color;
    quarterTurn_ = quarterTurn;
    painted_ = QImage();
    update();
}

void WrenlyBadge::place(const QRectF& square) {
    if (square == square_) return;
    square_ = square;
    // The widget takes the whole-pixel box around the square: 10.4 to 30.6 becomes 10 to 31, while
    // square_ keeps the fractions for painting.
    setGeometry(square.toAlignedRect());
    painted_ = QImage();
    update();
}

void WrenlyBadge::paintEvent(QPaintEvent*) {
    if (!glyph_) return;
    const double dpr = devicePixelRatioF();
    // A size times the ratio rounds to whole pixels, here as in the allocation, so a fractional
    // ratio still matches.
    if (painted_.isNull() || painted_.devicePixelRatio() != dpr || painted_.size() != size() * dpr) {
        painted_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        painted_.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels.
        painted_.fill(Qt::transparent);
        QPainter p(&painted_);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = square_.width();
        // The square's fractional position inside this widget's whole-pixel box.
        p.translate(square_.topLeft() - QPointF(pos()));
        // Turning about the square's centre takes corner (0, 0) to (side, 0), so the glyph stays
        // inside its square.
        if (quarterTurn_) {
            p.translate(side / 2, side / 2);
            p.rotate(90);
            p.translate(-side / 2, -side / 2);
        }
        vessa::GlyphPainter(glyph_, 0.0, color_).paint(&p, QSizeF(side, side));
    }
    QPainter(this).drawImage(QPointF(0, 0), painted_);
}

} // namespace orbelle
