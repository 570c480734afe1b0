/*
 * Draws a popup card's body and keeps its content inside the same outline. Two free functions turn
 * progress and an optional origin row into a rectangle and a corner radius; the fill or glass, the
 * shadows, the veil and the content's mask all derive from these two, so they stay in step.
 * setParams and resizeEvent refresh the mask when the shape changes, and paintEvent draws the
 * rest. The shadows come from one cached blurred image, stretched to the card.
 */
#include "vessa_ui/overlays/popup_menu_card.h"

#include "vessa_ui/effects/liquid_glass_blur.h"
#include "vessa_ui/foundation/single_child.h"
#include "vessa_ui/theme/app_shape.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

double popupCardRadius(double progress, const std::optional<PopupCardOrigin>& origin) {
    if (!origin) return 24;
    // Progress may run outside 0 to 1: at 0.5 the radius is 20, at 1.1 it is 24.8, and at -3 the
    // sum is -8, which max lifts to 0.
    return std::max(0.0, 16 + (24 - 16) * progress);
}

QRectF popupCardRect(QSizeF box, double progress, const std::optional<PopupCardOrigin>& origin) {
    const QRectF whole(QPointF(0, 0), box);
    if (!origin) return whole;
    const QRectF row(8, origin->top, box.width() - 16, origin->height);
    // Each edge moves on its own. For a 200 by 300 box and a row at top 100 with height 40,
    // progress 0.5 gives left 4, top 50, right 196 and bottom 220.
    auto lerp = [progress](double a, double b) { return a + (b - a) * progress; };
    const double left = lerp(row.left(), whole.left()), top = lerp(row.top(), whole.top());
    const double right = lerp(row.right(), whole.right()), bottom = lerp(row.bottom(), whole.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void PopupShadowPainter::paint(QPainter* painter, const QRectF& rect, double radius,
                               const std::vector<BoxShadow>& shadows, double strength,
                               const QPainterPath* cutOut) {
    if (shadows.empty() || strength <= 0 || rect.isEmpty()) return;
    double reach = 0, shift = 0, alpha = 0;
    for (const BoxShadow& s : shadows) {
        reach = std::max(reach, 3 * s.blurSigma());
        shift = std::max({shift, std::abs(s.offset.x()), std::abs(s.offset.y())});
        alpha = std::max(alpha, double(s.color.alphaF()));
    }
    // Also guards the division by alpha below.
    if (alpha <= 0) return;
    reach = std::ceil(reach + shift);
    const QTransform& world = painter->worldTransform();
    // The image is made at the painter's own scale to stay sharp, and the clamp bounds its size.
    // Scale is part of the key, so a painter whose scale changes gets a new image.
    const double scale = std::clamp(std::max(std::abs(world.m11()), std::abs(world.m22())), 0.25, 4.0) *
                         (painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    // Keyed on the shape's corners only: the shadows of any size are one blurred small box drawn in
    // nine slices, and their strength is an opacity, so a growing card blurs nothing anew.
    const double r = std::round(std::max(0.0, radius) * 2) / 2;
    // The strongest shadow is brought to alpha 1 and the others keep their ratio to it: 0.2 and
    // 0.1 become 1 and 0.5. The 0.2 taken out returns as painter opacity below.
    std::vector<BoxShadow> normalized = shadows;
    for (BoxShadow& s : normalized)
        s.color.setAlphaF(float(s.color.alphaF() / alpha));
    Key key{QSizeF(), r, normalized, scale};
    const double corner = std::ceil(r + reach);
    if (!key_ || !(*key_ == key)) {
        key_ = key;
        // Just big enough for the corners and a 2-pixel strip between them. With r 24 and reach
        // 30, corner is 54, the box 110, the blurred area 170 and each corner slice 84, which
        // leaves 2 to stretch.
        const QRectF small(0, 0, 2 * corner + 2, 2 * corner + 2);
        const QRectF area = small.adjusted(-reach, -reach, reach, reach);
        const QSize size(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        addBlurredShadows(image_, scale, normalized, [&](QPainter& p, const BoxShadow& s) {
            p.translate(-area.topLeft());
            p.fillPath(roundedSuperellipsePath(small.translated(s.offset), BorderRadius::circular(r)),
                       s.color);
        });
        origin_ = area.topLeft();
    }
    painter->save();
    if (cutOut) {
        QPainterPath outside;
        // With the odd-even rule a point inside both the rectangle and the cut-out counts as
        // outside, so the clip keeps only the surroundings.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(
            cutOut->boundingRect().united(rect).adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1));
        outside.addPath(*cutOut);
        painter->setClipPath(outside, Qt::IntersectClip);
    }
    painter->setOpacity(painter->opacity() * std::min(1.0, strength * alpha));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Nine slices: corners as they are, edges and middle stretched.
    const double m = corner + reach; // logical size of a corner slice
    const double sm = m * scale;     // in image pixels
    const QRectF target = rect.adjusted(-reach, -reach, reach, reach);
    const double iw = image_.width(), ih = image_.height();
    const double xs[] = {0, sm, iw - sm, iw};
    const double ys[] = {0, sm, ih - sm, ih};
    const double midW = std::max(0.0, target.width() - 2 * m), midH = std::max(0.0, target.height() - 2 * m);
    // A target narrower than two corner slices has no middle, and its corners are squeezed. With
    // slices of 84 and reach 30, an 80-wide card has a 140-wide target, so each corner is drawn 70
    // wide.
    const double left = std::min(m, target.width() / 2), top = std::min(m, target.height() / 2);
    const double tx[] = {target.left(), target.left() + left, target.left() + left + midW, target.right()};
    const double ty[] = {target.top(), target.top() + top, target.top() + top + midH, target.bottom()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRectF dst(QPointF(tx[col], ty[row]), QPointF(tx[col + 1], ty[row + 1]));
            if (dst.width() <= 0 || dst.height() <= 0) continue;
            const QRectF src(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            painter->drawImage(dst, image_, src);
        }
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
    // A newly adopted child can land above the veil, which would leave it undimmed.
    veil_->raise();
    applyClip();
}

void PopupMenuCard::setParams(const PopupMenuCardParams& p) {
    // Every field takes part here: with one left out, a change to it alone would be dropped.
    const bool same = p.progress == params_.progress && p.origin == params_.origin &&
                      p.shadows == params_.shadows && p.fill == params_.fill && p.dim == params_.dim &&
                      p.glass == params_.glass && p.rim == params_.rim && p.bare == params_.bare;
    if (same) return;
    // Compared before params_ is overwritten; applyClip has to come after, as it reads the new
    // shape from params_.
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
        // Qt takes an empty region as no mask at all, so a one-pixel region is used and the child
        // is hidden.
        child_->setMask(QRegion(0, 0, 1, 1));
        child_->hide();
        return;
    }
    // Undoes the hide above, and with it any hiding of the child done elsewhere.
    child_->show();
    // The mask cuts the painting and the hits alike: outside the outline the content is not there.
    child_->setMask(
        QRegion(roundedSuperellipsePath(r, BorderRadius::circular(radius())).toFillPolygon().toPolygon()));
}

void PopupMenuCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The child gets the full widget size, not cardRect: a card growing from its row uncovers the
    // content and does not rescale it.
    if (child_) child_->setGeometry(rect());
    veil_->setGeometry(rect());
    applyClip();
}

// The card sets up no layout, so the size queries pass on the child's answers by hand. Without a
// child, the invalid QSize states no preference.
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
        // No cut-out is given, so the shadow also lies under the card; the fill drawn next covers
        // it as far as its alpha goes.
        shadows_.paint(&p, r, rad, params_.shadows, 1.0);
        p.fillPath(path, params_.fill);
        return;
    }
    // Reached only with glass set, so bare has no effect on an opaque card.
    if (params_.bare) {
        pane_.clear();
        return;
    }
    LiquidGlassPaintOptions options;
    options.hold = QRectF(rect());
    options.rim = params_.rim;
    options.shadows = params_.shadows;
    pane_.paint(&p, r, LiquidGlassCorners::circular(rad), *params_.glass, options);
    if (params_.rim) params_.rim->paintLine(&p, r, rad);
}

} // namespace vessa
