#include "app/widgets/wrenly_mascot_fill.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbelle::wrenly {

namespace {

// The part of `polygon` inside the half-plane where `inside` holds, with `cross` giving the point
// where an edge crosses its border (one step of Sutherland and Hodgman's clip).
template <typename Inside, typename Cross>
QPolygonF wrenlyClipEdge(const QPolygonF& polygon, Inside inside, Cross cross) {
    QPolygonF out;
    out.reserve(polygon.size() + 4);
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        const bool inA = inside(a);
        const bool inB = inside(b);
        if (inA) out << a;
        if (inA != inB) out << cross(a, b);
    }
    return out;
}

QPolygonF wrenlyClipToRect(QPolygonF polygon, const QRectF& clip) {
    auto atX = [](QPointF a, QPointF b, double x) {
        return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
    };
    auto atY = [](QPointF a, QPointF b, double y) {
        return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
    };
    const double l = clip.left(), r = clip.right(), t = clip.top(), b = clip.bottom();
    polygon = wrenlyClipEdge(
        polygon, [&](QPointF q) { return q.x() >= l; }, [&](QPointF a, QPointF c) { return atX(a, c, l); });
    polygon = wrenlyClipEdge(
        polygon, [&](QPointF q) { return q.x() <= r; }, [&](QPointF a, QPointF c) { return atX(a, c, r); });
    polygon = wrenlyClipEdge(
        polygon, [&](QPointF q) { return q.y() >= t; }, [&](QPointF a, QPointF c) { return atY(a, c, t); });
    polygon = wrenlyClipEdge(
        polygon, [&](QPointF q) { return q.y() <= b; }, [&](QPointF a, QPointF c) { return atY(a, c, b); });
    return polygon;
}

// Whole-number bounds without a call into the maths library (the build's baseline instruction set
// has no rounding instruction); the values here are small.
inline int wrenlyFloor(double v) {
    const int i = int(v);
    return i - int(double(i) > v);
}
inline int wrenlyCeil(double v) {
    const int i = int(v);
    return i + int(double(i) < v);
}

// Adds the signed area edge `p0`→`p1` contributes to each cell of the `width`-wide buffer `cells`:
// summed along a row from the left, the cells give each pixel's covered share. The edge lies inside
// the buffer's rows and its columns 0..width − 2.
void wrenlyAccumulateEdge(std::vector<float>& cells, int width, QPointF p0, QPointF p1) {
    if (p0.y() == p1.y()) return;
    double dir = 1;
    if (p0.y() > p1.y()) {
        std::swap(p0, p1);
        dir = -1;
    }
    const double dxdy = (p1.x() - p0.x()) / (p1.y() - p0.y());
    double x = p0.x();
    const int rowEnd = wrenlyCeil(p1.y());
    for (int y = wrenlyFloor(p0.y()); y < rowEnd; ++y) {
        const double dy = std::min(double(y + 1), p1.y()) - std::max(double(y), p0.y());
        const double xNext = x + dxdy * dy;
        const double d = dy * dir;
        const double x0 = std::min(x, xNext);
        const double x1 = std::max(x, xNext);
        float* row = cells.data() + std::size_t(y) * std::size_t(width);
        const int x0i = wrenlyFloor(x0);
        const double x0Floor = x0i;
        const int x1i = wrenlyCeil(x1);
        const double x1Ceil = x1i;
        if (x1i <= x0i + 1) {
            // Within one column: the part right of the edge's mid point is the next column's.
            const double mid = 0.5 * (x + xNext) - x0Floor;
            row[x0i] += float(d - d * mid);
            row[x0i + 1] += float(d * mid);
        } else {
            const double s = 1.0 / (x1 - x0);
            const double x0f = x0 - x0Floor;
            const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
            const double x1f = x1 - x1Ceil + 1;
            const double am = 0.5 * s * x1f * x1f;
            row[x0i] += float(d * a0);
            if (x1i == x0i + 2) {
                row[x0i + 1] += float(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - x0f);
                row[x0i + 1] += float(d * (a1 - a0));
                for (int xi = x0i + 2; xi < x1i - 1; ++xi)
                    row[xi] += float(d * s);
                const double a2 = a1 + (x1i - x0i - 3) * s;
                row[x1i - 1] += float(d * (1 - a2 - am));
            }
            row[x1i] += float(d * am);
        }
        x = xNext;
    }
}

// x × a / 255, rounded, as the raster engine scales a channel.
inline uint wrenlyFadeChannel(uint x, uint a) {
    const uint t = x * a + 0x80;
    return (t + (t >> 8)) >> 8;
}

inline QRgb wrenlyFadePixel(QRgb p, uint a) {
    return qRgba(int(wrenlyFadeChannel(uint(qRed(p)), a)), int(wrenlyFadeChannel(uint(qGreen(p)), a)),
                 int(wrenlyFadeChannel(uint(qBlue(p)), a)), int(wrenlyFadeChannel(uint(qAlpha(p)), a)));
}

} // namespace

QImage* directFillImage(const QPainter& painter, QRectF& clip) {
    // The painter's own device, or the image a widget's paint event is redirected to (the backing
    // store), whose engine then clips to the part being repainted.
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    // A shared image would be copied by the first write, away from the painter's pixels.
    const bool plain =
        (image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32) &&
        image->isDetached() && !painter.hasClipping() &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1.0 &&
        painter.testRenderHint(QPainter::Antialiasing) &&
        painter.deviceTransform().type() <= QTransform::TxShear;
    if (!plain) return nullptr;
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() != 1) return nullptr;
        clip &= QRectF(system.boundingRect());
    }
    return image;
}

namespace {

void wrenlyFillPoints(QImage& image, const QPointF* points, qsizetype count, QRgb color, const QRectF& clip) {
    const QRectF bounds = clip & QRectF(0, 0, image.width(), image.height());
    if (bounds.isEmpty() || count < 3 || qAlpha(color) == 0) return;
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (qsizetype i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x());
        maxX = std::max(maxX, points[i].x());
        minY = std::min(minY, points[i].y());
        maxY = std::max(maxY, points[i].y());
    }
    QRectF box(QPointF(minX, minY), QPointF(maxX, maxY));
    if (!box.intersects(bounds)) return;
    // Most polygons lie wholly inside: only the others are clipped.
    QPolygonF clipped;
    if (!bounds.contains(box)) {
        clipped = wrenlyClipToRect(QPolygonF(QList<QPointF>(points, points + count)), bounds);
        if (clipped.size() < 3) return;
        points = clipped.constData();
        count = clipped.size();
        box = clipped.boundingRect();
    }
    const int left = wrenlyFloor(box.left());
    const int top = wrenlyFloor(box.top());
    const int columns = wrenlyCeil(box.right()) - left;
    const int rows = std::max(1, wrenlyCeil(box.bottom()) - top);
    // Two columns of room: an edge on the last column's right border adds to the one past it.
    const int width = columns + 2;
    thread_local std::vector<float> cells;
    cells.assign(std::size_t(width) * std::size_t(rows), 0.0f);
    const QPointF origin(left, top);
    for (qsizetype i = 0; i < count; ++i)
        wrenlyAccumulateEdge(cells, width, points[i] - origin, points[i + 1 < count ? i + 1 : 0] - origin);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int lastColumn = std::min(width, image.width() - left);
    for (int y = 0; y < rows; ++y) {
        const int py = top + y;
        if (py < 0 || py >= image.height()) continue;
        auto* line = reinterpret_cast<QRgb*>(bits + py * stride) + left;
        const float* row = cells.data() + std::size_t(y) * std::size_t(width);
        float sum = 0;
        for (int x = 0; x < lastColumn; ++x) {
            sum += row[x];
            const uint coverage = uint(std::min(1.0f, std::abs(sum)) * 255.0f + 0.5f);
            if (coverage == 0) continue;
            const QRgb source = coverage == 255 ? color : wrenlyFadePixel(color, coverage);
            const QRgb kept = wrenlyFadePixel(line[x], 255 - uint(qAlpha(source)));
            // Premultiplied channels never carry past 255: each is at most its alpha.
            line[x] = source + kept;
        }
    }
}

} // namespace

void fillCoveredPolygon(QImage& image, const QPolygonF& devicePolygon, QRgb color, const QRectF& clip) {
    wrenlyFillPoints(image, devicePolygon.constData(), devicePolygon.size(), color, clip);
}

void fillCoveredPolygon(QImage& image, const QPolygonF& polygon, const QTransform& toDevice, QRgb color,
                        const QRectF& clip) {
    // The dashes have a dozen corners or so: mapped on the stack, without the transform's calls.
    constexpr qsizetype kOnStack = 32;
    if (polygon.size() > kOnStack || toDevice.type() > QTransform::TxShear) {
        fillCoveredPolygon(image, toDevice.map(polygon), color, clip);
        return;
    }
    QPointF mapped[kOnStack];
    const double m11 = toDevice.m11(), m12 = toDevice.m12(), m21 = toDevice.m21(), m22 = toDevice.m22();
    const double dx = toDevice.dx(), dy = toDevice.dy();
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& q = polygon[i];
        mapped[i] = QPointF(m11 * q.x() + m21 * q.y() + dx, m12 * q.x() + m22 * q.y() + dy);
    }
    wrenlyFillPoints(image, mapped, polygon.size(), color, clip);
}

} // namespace orbelle::wrenly
