/*
 * Decodes the mark for the pixel ratio in force and paints it inside a square of the given logical
 * size. The constructor, the media query watch and the change events all go through
 * refreshPicture(), which decides whether another decode is needed. Painting only draws what that
 * left in image_.
 */
#include "app/widgets/brand_logo.h"

#include "app/widgets/asset_image.h"

#include "vessa_ui/theme/media_query.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace orbelle {

double pictureDevicePixelRatio(const QWidget* widget) {
    if (vessa::nearestScope<vessa::MediaQuery>(widget)) return vessa::MediaQuery::of(widget).devicePixelRatio;
    return widget->devicePixelRatioF();
}

BrandLogo::BrandLogo(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Decorative: nothing for a screen reader to announce.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    vessa::watchScope<vessa::MediaQuery>(this, [this] { refreshPicture(); });
    refreshPicture();
}

QSize BrandLogo::sizeHint() const {
    // Rounded up so that a fractional size is not cut off: 23.5 gives 24.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void BrandLogo::refreshPicture() {
    // A size of 24 at a ratio of 2 asks for 48 pixels. If the held picture has that width, nothing
    // is fetched or repainted.
    const int width = assetDecodeWidth(size_, pictureDevicePixelRatio(this));
    if (!image_.isNull() && image_.width() == width) return;
    QImage next = assetImage(kBrandLogoAsset, width);
    // Keep what is shown until a picture at the new width exists.
    if (next.isNull() && !image_.isNull()) return;
    image_ = std::move(next);
    update();
}

void BrandLogo::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::ParentChange)
        refreshPicture();
}

void BrandLogo::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Contain: the whole mark inside the square, centred.
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size_, size_), Qt::KeepAspectRatio);
    const QRectF box(QPointF(0, 0), QSizeF(size_, size_));
    // In a box of 24, a 48 × 32 picture is fitted to 24 × 16 and drawn from (0, 4).
    const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    p.drawImage(target, image_);
}

} // namespace orbelle
