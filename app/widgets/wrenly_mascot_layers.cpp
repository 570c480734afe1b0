#include "app/widgets/wrenly_mascot_layers.h"

#include "app/widgets/asset_image.h"
#include "app/widgets/wrenly_mascot.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <map>
#include <tuple>

namespace orbelle::wrenly {

namespace {

// The colour matrix of a picture whose expression follows an idle or disconnected state:
// 0.96 × (0.78 × identity + 0.22 × the Rec. 709 luma projection).
constexpr double kWrenlyDesaturate[3][3] = {
    {0.79370112, 0.15105024, 0.01524864},
    {0.04490112, 0.89985024, 0.01524864},
    {0.04490112, 0.15105024, 0.76404864},
};

// Muted pictures kept for the process, by (asset, width). Few keys ever exist (one per expression
// and mascot size shown); the bound only guards against a size that keeps changing.
constexpr std::size_t kWrenlyMutedPictures = 24;

// The logical rectangle `rect` grown to whole device pixels.
QRectF wrenlyDeviceAligned(const QRectF& rect, double dpr) {
    const double left = std::floor(rect.left() * dpr) / dpr;
    const double top = std::floor(rect.top() * dpr) / dpr;
    const double right = std::ceil(rect.right() * dpr) / dpr;
    const double bottom = std::ceil(rect.bottom() * dpr) / dpr;
    return {QPointF(left, top), QPointF(right, bottom)};
}

// A clear image covering `rect` (whole device pixels) at `dpr`.
QImage wrenlyLayerImage(const QRectF& rect, double dpr) {
    QImage image(int(std::lround(rect.width() * dpr)), int(std::lround(rect.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Makes `layer.image` a clear image that holds `rect` (whole device pixels) at `dpr` in its top left.
// The image of a layer that follows a moving frame changes size by a pixel now and then: it keeps
// some room, so a frame reuses it instead of allocating and faulting in a fresh one.
void wrenlyClearToFit(StageLayer& layer, const QRectF& rect, double dpr, QColor ground = Qt::transparent) {
    constexpr int kRoom = 16;
    const QImage::Format format =
        ground.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QSize pixels(int(std::lround(rect.width() * dpr)), int(std::lround(rect.height() * dpr)));
    const QSize have = layer.image.size();
    const bool fits = layer.image.devicePixelRatio() == dpr && layer.image.format() == format &&
                      have.width() >= pixels.width() && have.height() >= pixels.height() &&
                      have.width() <= pixels.width() + 2 * kRoom &&
                      have.height() <= pixels.height() + 2 * kRoom;
    if (!fits) {
        layer.image = QImage(pixels.width() + kRoom, pixels.height() + kRoom, format);
        layer.image.setDevicePixelRatio(dpr);
    }
    layer.image.fill(format == QImage::Format_RGB32 ? ground : QColor(Qt::transparent));
}

} // namespace

QImage desaturatedPicture(const QImage& source) {
    // Premultiplied channels transform the same way: the matrix is linear and keeps alpha.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const double c[3] = {double(qRed(px)), double(qGreen(px)), double(qBlue(px))};
            int out[3];
            for (int k = 0; k < 3; ++k) {
                const double v = kWrenlyDesaturate[k][0] * c[0] + kWrenlyDesaturate[k][1] * c[1] +
                                 kWrenlyDesaturate[k][2] * c[2];
                out[k] = std::clamp(int(std::lround(v)), 0, qAlpha(px));
            }
            line[x] = qRgba(out[0], out[1], out[2], qAlpha(px));
        }
    }
    return image;
}

QImage mascotPicture(const QString& asset, int width, bool desaturated) {
    const QImage decoded = assetImage(asset, width);
    if (!desaturated || decoded.isNull()) return decoded;
    static std::map<std::pair<QString, int>, QImage> muted;
    const auto key = std::make_pair(asset, width);
    if (auto it = muted.find(key); it != muted.end()) return it->second;
    if (muted.size() >= kWrenlyMutedPictures) muted.clear();
    return muted.emplace(key, desaturatedPicture(decoded)).first->second;
}

QRect opaqueSourceOf(const QImage& picture, int margin) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom))
        .adjusted(-margin, -margin, margin, margin)
        .intersected(image.rect());
}

bool characterLayerHolds(const CharacterLayer& layer, const QImage& picture, const QRectF& target,
                         const QTransform& transform, double dpr) {
    constexpr double kStillWithin = 0.5; // device pixels
    if (layer.image.isNull() || layer.pictureKey != picture.cacheKey() || layer.target != target ||
        layer.devicePixelRatio != dpr)
        return false;
    const QPointF corners[] = {target.topLeft(), target.topRight(), target.bottomLeft(),
                               target.bottomRight()};
    return std::all_of(std::begin(corners), std::end(corners), [&](QPointF c) {
        const QPointF moved = (transform.map(c) - layer.transform.map(c)) * dpr;
        return std::hypot(moved.x(), moved.y()) <= kStillWithin;
    });
}

void paintCharacterLayer(CharacterLayer& layer, const QImage& picture, const QRectF& target,
                         const QTransform& transform, double dpr) {
    if (characterLayerHolds(layer, picture, target, transform, dpr)) return;
    if (layer.pictureKey != picture.cacheKey()) {
        // Clear pixels around the drawn part: the bilinear taps at its border then meet only clear
        // pixels, as they do across the whole picture's margins, and where the picture's opaque
        // pixels reach its border they fade out over a pixel as an antialiased edge would.
        constexpr int kClearRoom = 3;
        const QRect opaque = opaqueSourceOf(picture, 0);
        layer.pictureSource =
            opaque.isEmpty() ? QRect() : opaque.adjusted(-kClearRoom, -kClearRoom, kClearRoom, kClearRoom);
        layer.part = QImage();
        if (!opaque.isEmpty()) {
            layer.part = QImage(layer.pictureSource.size(), QImage::Format_ARGB32_Premultiplied);
            layer.part.fill(Qt::transparent);
            QPainter copy(&layer.part);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            copy.drawImage(opaque.topLeft() - layer.pictureSource.topLeft(), picture, opaque);
        }
    }
    const QRect& source = layer.pictureSource;
    const double sx = target.width() / picture.width();
    const double sy = target.height() / picture.height();
    const QRectF drawn(target.x() + source.x() * sx, target.y() + source.y() * sy, source.width() * sx,
                       source.height() * sy);
    // Only the drawn part, with a device pixel of room for the antialiased edges: the layer is blended
    // onto the stage at every frame, and the picture's clear margins would add a third to its pixels.
    layer.rect = wrenlyDeviceAligned(transform.mapRect(layer.part.isNull() ? target : drawn), dpr)
                     .adjusted(-1 / dpr, -1 / dpr, 1 / dpr, 1 / dpr);
    wrenlyClearToFit(layer, layer.rect, dpr);
    if (!layer.part.isNull()) {
        // The part's edge falls on clear pixels, so an aliased edge is the same as an antialiased one:
        // one span a row. Drawn in bands of rows, each fill stays under the count of spans the raster
        // engine splits across its thread pool (waking threads and waiting for them), so the whole
        // draw runs here in one go.
        constexpr int kBandRows = 40;
        const int rows = std::min(layer.image.height(), int(std::lround(layer.rect.height() * dpr)));
        // Painted through a view of the layer's pixels at ratio 1, so that the bands' edges are whole
        // device rows (at a fractional ratio a band in logical pixels could round either way, leaving
        // a row out or blending one twice).
        QImage pixels(layer.image.bits(), layer.image.width(), layer.image.height(),
                      layer.image.bytesPerLine(), layer.image.format());
        const QTransform placed = transform * QTransform::fromTranslate(-layer.rect.x(), -layer.rect.y()) *
                                  QTransform::fromScale(dpr, dpr);
        QPainter p(&pixels);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int y = 0; y < rows; y += kBandRows) {
            p.setWorldTransform(QTransform());
            p.setClipRect(QRect(0, y, pixels.width(), std::min(kBandRows, rows - y)));
            p.setWorldTransform(placed);
            p.drawImage(drawn, layer.part);
        }
    }
    layer.transform = transform;
    layer.target = target;
    layer.pictureKey = picture.cacheKey();
    layer.devicePixelRatio = dpr;
}

void paintGlowLayer(StageLayer& layer, QColor accent, double size, QPointF centre, double dpr) {
    if (layer.key == accent.rgba() && layer.size == size && layer.devicePixelRatio == dpr &&
        !layer.image.isNull())
        return;
    const double radius = 1.04 * size / 2;
    // The gradient is clear from 66 % of the radius outwards: only that disc needs pixels.
    const double reach = 0.66 * radius + 1;
    layer.rect =
        wrenlyDeviceAligned(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach), dpr);
    layer.image = wrenlyLayerImage(layer.rect, dpr);
    QPainter p(&layer.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-layer.rect.topLeft());
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, wrenlyAlpha(accent, 1));
    gradient.setColorAt(0.66, wrenlyAlpha(accent, 0));
    gradient.setColorAt(1.0, wrenlyAlpha(accent, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, radius, radius);
    layer.key = accent.rgba();
    layer.size = size;
    layer.devicePixelRatio = dpr;
}

void paintShadowLayer(StageLayer& layer, const ShadowLook& look, double size, double dpr) {
    const int variant =
        int(std::lround(look.widthScale * 1000)) * 1000 + int(std::lround(look.opacity * 1000));
    if (layer.key == look.color.rgba() && layer.variant == variant && layer.size == size &&
        layer.devicePixelRatio == dpr && !layer.image.isNull())
        return;
    const double height = size * 1.02;
    const QRectF box(QPointF(0.23 * size, height - 0.07 * size - 0.085 * size),
                     QPointF(size - 0.23 * size, height - 0.07 * size));
    const QSizeF half(box.width() / 2 * look.widthScale, box.height() / 2 * look.widthScale);
    layer.rect = wrenlyDeviceAligned(
        QRectF(box.center() - QPointF(half.width(), half.height()), 2 * half).adjusted(-1, -1, 1, 1), dpr);
    layer.image = wrenlyLayerImage(layer.rect, dpr);
    QPainter p(&layer.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-layer.rect.topLeft());
    p.translate(box.center());
    p.scale(look.widthScale, look.widthScale);
    // The gradient spans the box in both directions.
    p.scale(box.width() / 2, box.height() / 2);
    QRadialGradient gradient(QPointF(0, 0), 1.0);
    gradient.setColorAt(0, wrenlyAlpha(look.color, look.opacity));
    gradient.setColorAt(0.55, wrenlyAlpha(look.color, look.opacity * 0.42));
    gradient.setColorAt(0.78, wrenlyAlpha(look.color, 0));
    gradient.setColorAt(1.0, wrenlyAlpha(look.color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(QPointF(0, 0), 1.0, 1.0);
    layer.key = look.color.rgba();
    layer.variant = variant;
    layer.size = size;
    layer.devicePixelRatio = dpr;
}

void drawStageLayer(QPainter& p, const StageLayer& layer, double opacity) {
    if (layer.image.isNull() || opacity <= 0) return;
    const double previous = p.opacity();
    p.setOpacity(previous * opacity);
    // An image at the painter's pixel ratio placed at a point is copied, not resampled, whenever
    // the painter only translates. In bands of a few dozen rows: the raster engine hands a taller
    // blend to the pool's threads in parts and waits for them, which costs more than the blend.
    constexpr int kBandRows = 60;
    const QImage& image = layer.image;
    const double dpr = image.devicePixelRatio();
    // Only the part that covers the layer's rectangle: the image may keep room past it.
    const int width = std::min(image.width(), int(std::lround(layer.rect.width() * dpr)));
    const int height = std::min(image.height(), int(std::lround(layer.rect.height() * dpr)));
    if (!image.hasAlphaChannel() && p.opacity() >= 1) {
        // An opaque layer at full opacity is a plain copy, which the raster engine does in one go.
        const QPainter::CompositionMode mode = p.compositionMode();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(layer.rect.topLeft(), image, QRect(0, 0, width, height));
        p.setCompositionMode(mode);
    } else {
        for (int y = 0; y < height; y += kBandRows)
            p.drawImage(layer.rect.topLeft() + QPointF(0, y / dpr), image,
                        QRect(0, y, width, std::min(kBandRows, height - y)));
    }
    p.setOpacity(previous);
}

bool paintsOnPixelGrid(const QPainter& painter, const QRectF& rect) {
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping()) return false;
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != device.m22()) return false;
    const double dpr = device.m11();
    auto whole = [](double v) { return v == std::floor(v); };
    const QRectF mapped = device.mapRect(rect);
    return dpr > 0 && dpr == painter.device()->devicePixelRatioF() && whole(device.dx()) &&
           whole(device.dy()) && whole(mapped.left()) && whole(mapped.top()) && whole(mapped.right()) &&
           whole(mapped.bottom());
}

void clearStageLayer(StageLayer& layer, const QRectF& rect, double dpr, QColor ground) {
    layer.rect = wrenlyDeviceAligned(rect, dpr);
    wrenlyClearToFit(layer, layer.rect, dpr, ground);
}

void paintInOneGo(const std::function<void()>& paint) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool || pool->contains(QThread::currentThread())) {
        paint();
        return;
    }
    // A reserved thread starts at once, however busy the pool is with background work.
    QSemaphore done;
    pool->reserveThread();
    pool->startOnReservedThread([&] {
        paint();
        done.release();
    });
    done.acquire();
}

} // namespace orbelle::wrenly
