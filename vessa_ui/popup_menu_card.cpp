/*
 * Draws a popup card whose outline can grow from a strip inside the box to the whole box. New
 * parameters and resizes run applyClip(), which masks the child to the outline, while paintEvent()
 * draws either shadows and a fill or the glass pane beneath it. A veil kept above the child lays
 * the dim colour over the same outline. Mask, veil and background each read cardRect() and
 * radius(), so a change to the outline has to refresh all three.
 */
#include "vessa_ui/popup_menu_card.h"

#include "vessa_ui/app_shape.h"
#include "vessa_ui/liquid_glass_blur.h"
#include "vessa_ui/single_child.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

// With an origin the radius runs from 16 to 24, so progress 0.5 gives 20. Progress is not clamped:
// 1.1 gives 24.8, and only the lower end is held at 0.
double popupCardRadius(double progress, const std::optional<PopupCardOrigin>& origin) {
    if (!origin) return 24;
    return std::max(0.0, 16 + (24 - 16) * progress);
}

// Each edge moves on its own. For a 200 by 300 box with origin top 40 and height 48, the strip
// spans 8 to 192 across and 40 to 88 down; at progress 0.5 the card spans 4 to 196 and 20 to 194.
// Progress above 1 reaches beyond the box.
QRectF popupCardRect(QSizeF box, double progress, const std::optional<PopupCardOrigin>& origin) {
    const QRectF whole(QPointF(0, 0), box);
    if (!origin) return whole;
    const QRectF row(8, origin->top, box.width() - 16, origin->height);
    auto lerp = [progress](double a, double b) { return a + (b - a) * progress; };
    const double left = lerp(row.left(), whole.left()), top = lerp(row.top(), whole.top());
    const double right = lerp(row.right(), whole.right()), bottom = lerp(row.bottom(), whole.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Blurring is costly, so the finished image is kept and rebuilt only when size, radius, shadows or
// scale change. Position and strength are not in the key: moving or fading the card reuses the
// image.
void PopupShadowPainter::paint(QPainter* painter, const QRectF& rect, double radius,
                               const std::vector<BoxShadow>& shadows, double strength, const QPainterPath* cutOut) {
    if (shadows.empty() || strength <= 0 || rect.isEmpty()) return;
    // Margin around the card that holds the blur: three sigmas plus the larger offset, so sigma 10
    // with an offset of 8 needs 38.
    double reach = 0;
    for (const BoxShadow& s : shadows)
        reach = std::max(reach, 3 * s.blurSigma() + std::max(std::abs(s.offset.x()), std::abs(s.offset.y())));
    const QTransform& world = painter->worldTransform();
    // Renders at device resolution, with the painter's zoom limited to 0.25 to 4 so that an
    // extreme transform cannot blow up the image.
    const double scale = std::clamp(std::max(std::abs(world.m11()), std::abs(world.m22())), 0.25, 4.0) *
                         (painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    Key key{rect.size(), radius, shadows, scale};
    if (!key_ || !(*key_ == key)) {
        key_ = key;
        const QRectF area(-reach, -reach, rect.width() + 2 * reach, rect.height() + 2 * reach);
        const QSize size(std::max(1, int(std::ceil(area.width() * scale))),
                         std::max(1, int(std::ceil(area.height() * scale))));
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        const QRectF local(QPointF(0, 0), rect.size());
        for (const BoxShadow& s : shadows) {
            // Each shadow gets its own layer, as blurring a shared one would smear the shadows
            // drawn before it. The inner scope ends the painter before the blur works on the
            // pixels.
            QImage layer(size, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter p(&layer);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(scale, scale);
                p.translate(-area.topLeft());
                p.fillPath(roundedSuperellipsePath(local.translated(s.offset), BorderRadius::circular(radius)),
                           s.color);
            }
            if (s.blurSigma() > 0) liquidGlassBlur(layer, layer.rect(), s.blurSigma() * scale);
            QPainter p(&image_);
            p.drawImage(0, 0, layer);
        }
        // Negative by the margin, so the image is later drawn starting that far above and to the
        // left of the card.
        origin_ = area.topLeft();
    }
    painter->save();
    if (cutOut) {
        QPainterPath outside;
        // Under the odd-even rule the cut-out lies inside both shapes and drops out of the clip.
        // The rectangle has to enclose the whole cut-out, or the part sticking out would be
        // painted instead.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(cutOut->boundingRect().adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1)
                            .united(rect.adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1)));
        outside.addPath(*cutOut);
        painter->setClipPath(outside, Qt::IntersectClip);
    }
    // Strength scales the painter's existing opacity and is capped at 1, so it can fade a shadow
    // but not darken it.
    painter->setOpacity(painter->opacity() * std::min(1.0, strength));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(rect.topLeft() + origin_, QSizeF(image_.size()) / scale), image_);
    painter->restore();
}

// The dim veil over the content, inside the outline; lets every press through.
class PopupMenuCard::Veil : public QWidget {
public:
    explicit Veil(PopupMenuCard* card) : QWidget(card), card_(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor dim = card_->params().dim;
        if (dim.alpha() == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedSuperellipsePath(card_->cardRect(), BorderRadius::circular(card_->radius())), dim);
    }

private:
    PopupMenuCard* card_;
};

PopupMenuCard::PopupMenuCard(QWidget* parent) : QWidget(parent), pane_(this) {
    setObjectName("popup-menu-card");
    veil_ = new Veil(this);
}

PopupMenuCard::~PopupMenuCard() {
    pane_.dispose();
}

void PopupMenuCard::setChild(QWidget* child) {
    adoptFillingChild(this, child_, child);
    // A newly parented child is stacked on top, so the veil is raised again; the mask belongs to
    // the child and has to be set anew.
    veil_->raise();
    applyClip();
}

// Equal parameters cause no repaint. The mask is rebuilt only when progress or origin changes,
// while any difference repaints the card itself.
void PopupMenuCard::setParams(const PopupMenuCardParams& p) {
    const bool same = p.progress == params_.progress && p.origin == params_.origin && p.shadows == params_.shadows &&
                      p.fill == params_.fill && p.dim == params_.dim && p.glass == params_.glass &&
                      p.rim == params_.rim && p.bare == params_.bare;
    if (same) return;
    const bool reshaped = p.progress != params_.progress || p.origin != params_.origin;
    const bool dimmed = p.dim != params_.dim;
    params_ = p;
    if (reshaped) applyClip();
    if (dimmed || reshaped) veil_->update();
    update();
}

void PopupMenuCard::applyClip() {
    if (!child_) return;
    const QRectF r = cardRect();
    if (r.isEmpty()) {
        // Setting an empty region would remove the mask in Qt, so a single pixel stands for
        // nothing visible.
        child_->setMask(QRegion(0, 0, 1, 1));
        child_->hide();
        return;
    }
    child_->show();
    // The mask cuts the painting and the hits alike: outside the outline the content is not there.
    child_->setMask(QRegion(roundedSuperellipsePath(r, BorderRadius::circular(radius())).toFillPolygon().toPolygon()));
}

void PopupMenuCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Child and veil take the new size before the clip is computed for it.
    if (child_) child_->setGeometry(rect());
    veil_->setGeometry(rect());
    applyClip();
}

QSize PopupMenuCard::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize();
}

QSize PopupMenuCard::minimumSizeHint() const {
    return child_ ? child_->minimumSizeHint() : QSize();
}

bool PopupMenuCard::hasHeightForWidth() const {
    return child_ && child_->hasHeightForWidth();
}

int PopupMenuCard::heightForWidth(int width) const {
    return child_ ? child_->heightForWidth(width) : 0;
}

// Every branch that does not paint the glass pane clears it, so switching from glass to a fill, to
// bare or to an empty outline goes through clear().
void PopupMenuCard::paintEvent(QPaintEvent*) {
    const QRectF r = cardRect();
    if (!child_ || r.isEmpty()) {
        pane_.clear();
        return;
    }
    const double rad = radius();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = roundedSuperellipsePath(r, BorderRadius::circular(rad));
    if (!params_.glass) {
        pane_.clear();
        shadows_.paint(&p, r, rad, params_.shadows, 1.0);
        p.fillPath(path, params_.fill);
        return;
    }
    if (params_.bare) {
        pane_.clear();
        return;
    }
    LiquidGlassPaintOptions options;
    options.hold = QRectF(rect());
    options.rim = params_.rim;
    options.shadows = params_.shadows;
    // The pane receives the shadows through its options, so shadows_ is used only for the plain
    // fill. The rim line comes last, on top of the glass.
    pane_.paint(&p, r, LiquidGlassCorners::circular(rad), *params_.glass, options);
    if (params_.rim) params_.rim->paintLine(&p, r, rad);
}

} // namespace vessa
