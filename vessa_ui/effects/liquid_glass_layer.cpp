/*
 * Renders a glass pane with QPainter out of images: the captured backdrop slot, an optional haze
 * slot over it, the veil colour, a frost picture and the press glow, all clipped to the pane's
 * shape. A capture hands its result to captureFrom, which stamps the layer with a generation and
 * renders; paint later compares that stamp with the host's last generation to choose between the
 * captured picture and plain frost. While a replay is active, paint serves the capture instead of
 * the screen. The generation, suppression count, active replay and lists of live layers and
 * wrappers are unlocked globals shared by all panes, so this code belongs on one thread.
 */
#include "vessa_ui/effects/liquid_glass_layer.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

namespace {

int glassGeneration = 0;
int glassSuppression = 0;
LiquidGlassReplay* glassReplay = nullptr;

// The list is a function-local static, so it exists as soon as the first layer registers, whatever
// the order of static initialisation. Layers are appended, which keeps it sorted oldest first.
std::vector<LiquidGlassLayer*>& glassLayers() {
    static std::vector<LiquidGlassLayer*> layers;
    return layers;
}

std::vector<QWidget*>& glassWrappers() {
    static std::vector<QWidget*> wrappers;
    return wrappers;
}

// The clamp keeps computed strengths usable, since an alpha outside 0..1 gives an invalid colour.
QColor glassWhite(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(std::clamp(alpha, 0.0, 1.0)));
}

QRectF glassDeflated(const QRectF& r, double d) {
    return r.adjusted(d, d, -d, -d);
}

// Applies the saturation and exposure matrix to premultiplied pixels; with no offset column the
// matrix works on premultiplied values directly.
void glassApplyColorMatrix(QImage& image, double saturation, double exposure) {
    if (saturation == 1.0 && exposure == 1.0) return;
    const auto m = liquidGlassColorMatrix(saturation, exposure);
    const int fixed = 1 << 12;
    // The coefficients become 12-bit fixed point so the pixel loop needs integers alone: 1.0 turns
    // into 4096 and 2.08 into 8520. The source matrix has five entries per row, and the first
    // three are taken.
    int k[9];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            k[row * 3 + col] = int(std::lround(m[std::size_t(row * 5 + col)] * fixed));
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        // Reading a line as QRgb needs a 32-bit image format, here premultiplied ARGB.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 0) continue;
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            auto channel = [&](int row) {
                // Adding half of 4096 before the shift rounds to the nearest value. The clamp to
                // the pixel's alpha keeps the premultiplied rule that no channel exceeds alpha: at
                // alpha 128, a boosted 200 is stored as 128.
                const int v = (k[row * 3] * r + k[row * 3 + 1] * g + k[row * 3 + 2] * b + fixed / 2) >> 12;
                return std::clamp(v, 0, a);
            };
            line[x] = qRgba(channel(0), channel(1), channel(2), a);
        }
    }
}

// The coverage of `shape` (logical coordinates at `scale`) in an image of `size`, soft-edged.
QImage glassShapeMask(const QSize& size, const QPainterPath& shape, double scale) {
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.scale(scale, scale);
    m.fillPath(shape, Qt::black);
    return mask;
}

// Keeps only what the mask covers. Composition applies only where something is drawn, so the mask
// covers the whole image.
void glassClipToMask(QImage& image, const QImage& mask) {
    QPainter p(&image);
    // DestinationIn multiplies each pixel by the mask's alpha, so edge pixels fade in proportion
    // to their coverage.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
}

} // namespace

int liquidGlassGeneration() {
    return glassGeneration;
}

int advanceLiquidGlassGeneration() {
    return ++glassGeneration;
}

int liquidGlassSuppression() {
    return glassSuppression;
}

void raiseLiquidGlassSuppression() {
    ++glassSuppression;
}

void lowerLiquidGlassSuppression() {
    // The floor at zero keeps an extra lower from going negative, where it would swallow the next
    // raise and let panes paint while they should be suppressed.
    glassSuppression = std::max(0, glassSuppression - 1);
}

LiquidGlassReplay* liquidGlassActiveReplay() {
    return glassReplay;
}

// The pointer is neither owned nor copied. While it is set, every layer's paint follows the replay
// route, so it has to be set back to null before the replay object goes away.
void setLiquidGlassActiveReplay(LiquidGlassReplay* replay) {
    glassReplay = replay;
}

void registerLiquidGlassWrapper(QWidget* wrapper) {
    glassWrappers().push_back(wrapper);
}

void unregisterLiquidGlassWrapper(QWidget* wrapper) {
    auto& list = glassWrappers();
    list.erase(std::remove(list.begin(), list.end(), wrapper), list.end());
}

const std::vector<QWidget*>& liquidGlassWrappers() {
    return glassWrappers();
}

LiquidGlassStyle liquidGlassEffectiveStyle(const LiquidGlassStyle& style, LiquidGlassQuality quality,
                                           bool steadyFrost, double scale) {
    LiquidGlassStyle s = style;
    // Standard quality folds two blurs into one. The pill style with blur 0, haze 0.72 and haze
    // blur 15.6 comes out with blur 15.6 and no haze; a style with spread but no haze keeps its
    // own blur and just loses the spread.
    if (quality == LiquidGlassQuality::standard && (s.haze != 0 || s.spread != 0)) {
        if (s.haze > 0) s.blur = s.hazeBlur;
        s.haze = 0;
        s.hazeBlur = 0;
        s.spread = 0;
    }
    // Blur sizes are later multiplied by the scale, so dividing here cancels that: blur 12 at
    // scale 0.5 becomes 24, which is 12 again on screen. A scale of zero is skipped because it
    // can't be divided by.
    if (steadyFrost && scale > 0) {
        s.blur /= scale;
        s.hazeBlur /= scale;
    }
    return s;
}

LiquidGlassLayer::LiquidGlassLayer(QWidget* owner) : owner_(owner) {
    // The list holds raw pointers, so the destructor must take this one out again or a walk over
    // all() would reach a dead layer.
    glassLayers().push_back(this);
}

LiquidGlassLayer::~LiquidGlassLayer() {
    auto& list = glassLayers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<LiquidGlassLayer*>& LiquidGlassLayer::all() {
    return glassLayers();
}

QTransform LiquidGlassLayer::transformTo(const QWidget* host) const {
    // The owner has to be the host itself or a widget below it, as mapTo requires. In the product
    // the left transform applies first: pane to owner, then owner to host.
    const QPoint at = owner_ == host ? QPoint() : owner_->mapTo(host, QPoint(0, 0));
    return paintTransform * QTransform::fromTranslate(at.x(), at.y());
}

LiquidGlassCaptureValues LiquidGlassLayer::captureValues(const QTransform& toHost) const {
    // The slots of the array are fixed: 0 to 7 sample the clear slot, 8 is the pane-space length
    // of one device pixel, 9 the capture blur, 10 to 17 sample the haze slot, 18 is the haze
    // strength and 19 to 22 the veil. With nothing published all of them stay zero.
    LiquidGlassCaptureValues v{};
    if (!published) return v;
    const LiquidGlassPublished& p = *published;
    const auto clear = liquidGlassSampling(toHost, p.placement.q, p.slot, p.placement.rect, bounds);
    std::copy(clear.begin(), clear.end(), v.begin());
    const double s = liquidGlassScaleOf(toHost);
    // At a device pixel ratio of 2 and a scale of 0.5, one captured pixel spans 1 / (2 * 0.5) = 1
    // pane unit.
    v[8] = s > 0 ? 1 / (p.devicePixelRatio * s) : 0;
    v[9] = p.placement.captureBlur;
    const auto haze =
        p.haze ? liquidGlassSampling(toHost, p.hazePlacement.q, p.hazeSlot, p.hazePlacement.rect, bounds)
               : kLiquidGlassNoSampling;
    std::copy(haze.begin(), haze.end(), v.begin() + 10);
    v[18] = p.haze ? p.style.haze : 0;
    v[19] = p.veil.redF();
    v[20] = p.veil.greenF();
    v[21] = p.veil.blueF();
    v[22] = p.veil.alphaF();
    return v;
}

LiquidGlassFloats LiquidGlassLayer::floats(const QTransform& toHost) const {
    LiquidGlassFloatInput in;
    in.atlasSize = published ? QSizeF(published->atlas.size()) : QSizeF();
    in.bounds = bounds;
    in.capture = captureValues(toHost);
    in.radii = radii;
    in.goo = gooPath.has_value();
    in.gooValues = &gooValues;
    // The published style wins over the one painted last, because it holds the quality and
    // steady-frost changes the backdrop was captured with. The resulting list also serves as part
    // of the key in renderPicture.
    in.style = published ? published->style : style;
    in.glow = glow;
    in.rim = rim;
    return liquidGlassFloats(in);
}

void LiquidGlassLayer::dropCaptured() {
    holdPicture(nullptr);
    // Clearing the key as well as the picture forces a full render at the next capture, even if
    // its values match the old ones.
    hasKey_ = false;
    published.reset();
}

bool LiquidGlassLayer::captureFrom(const LiquidGlassPublished& p, int generation, const QTransform& toHost) {
    // The stamp is set even when the render below is skipped, since paint relies on it to tell
    // that the pane took part in this capture.
    stamp = generation;
    published = p;
    return renderPicture(toHost);
}

QPainterPath LiquidGlassLayer::shapePath() const {
    if (gooPath) return *gooPath;
    return roundedSuperellipsePath(bounds, radii);
}

const QImage& LiquidGlassLayer::filteredSlot(bool haze) {
    Filtered& f = filtered_[haze ? 1 : 0];
    const LiquidGlassPublished& p = *published;
    const QRect slot = haze ? p.hazeSlot : p.slot;
    // The cache key of an image changes when its pixels do, so an unchanged atlas, slot and colour
    // setting can reuse the filtered copy. Clear and haze have an entry each and don't evict one
    // another.
    const qint64 atlas = p.atlas.cacheKey();
    if (!f.image.isNull() && f.atlas == atlas && f.slot == slot && f.saturation == p.style.saturation &&
        f.exposure == p.style.exposure)
        return f.image;
    // The copy is needed because the colour matrix works in place and the atlas is shared with
    // other panes.
    f.image = p.atlas.copy(slot);
    glassApplyColorMatrix(f.image, p.style.saturation, p.style.exposure);
    f.atlas = atlas;
    f.slot = slot;
    f.saturation = p.style.saturation;
    f.exposure = p.style.exposure;
    return f.image;
}

const QImage& LiquidGlassLayer::frostImage(bool overCapture, double scale) {
    const LiquidGlassStyle& s = published && overCapture ? published->style : style;
    // The goo path is stored relative to the pane's top left corner, so a pane that merely moves
    // finds its frost again.
    FrostKey key{bounds.size(),
                 radii,
                 gooPath ? std::optional<QPainterPath>(gooPath->translated(-bounds.topLeft())) : std::nullopt,
                 s,
                 rim,
                 overCapture,
                 scale};
    if (frostKey_ && *frostKey_ == key) return frost_;
    ++frostRenders_;
    frostKey_ = key;
    // Rounding up covers a partly filled last pixel, as 100.5 units at scale 1.5 need 151 pixels.
    // The minimum of 1 avoids a null image for an empty pane.
    const QSize size(std::max(1, int(std::ceil(bounds.width() * scale))),
                     std::max(1, int(std::ceil(bounds.height() * scale))));
    frost_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    frost_.fill(Qt::transparent);
    QPainter p(&frost_);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF local(QPointF(0, 0), bounds.size());
    QColor fill = s.tint;
    // Frost without a captured backdrop has nothing blurred beneath it, so its tint is made 0.2
    // more opaque: 0.54 becomes 0.74, and anything above 0.8 ends at 1.
    if (!overCapture) fill.setAlphaF(float(std::min(1.0, fill.alphaF() + 0.2)));
    QLinearGradient sheenGradient(local.topLeft(), local.bottomRight());
    sheenGradient.setColorAt(0, glassWhite(s.sheen));
    sheenGradient.setColorAt(0.5, glassWhite(s.sheen * 0.15));
    sheenGradient.setColorAt(1, glassWhite(s.sheen * 0.5));
    // The flat edge line stands for the mean of both edge shades at 30 percent: 0.25 and 0.75 give
    // black at 0.5 * 0.3 = 0.15.
    const QColor edge = withOpacity(
        QColor(0, 0, 0), std::clamp((s.edgeShade + s.effectiveEdgeShadeEnd()) / 2 * 0.3, 0.0, 1.0));
    QPainterPath shape;
    if (key.goo) {
        shape = *key.goo;
        p.fillPath(shape, fill);
        // A free path can't simply be deflated, so both strokes are centred on the outline at
        // double width. The mask at the end cuts off the outer half and leaves the same widths as
        // in the rounded case.
        p.strokePath(shape, QPen(QBrush(sheenGradient), 2 * s.rimWidth));
        p.strokePath(shape, QPen(edge, 1.34));
    } else {
        shape = roundedSuperellipsePath(local, radii);
        p.fillPath(shape, fill);
        // Moving the outline in by half the pen width puts the whole stroke inside the shape,
        // where the mask won't trim it.
        const double half = s.rimWidth / 2;
        p.strokePath(roundedSuperellipsePath(glassDeflated(local, half), radii.inflated(-half)),
                     QPen(QBrush(sheenGradient), s.rimWidth));
        p.strokePath(roundedSuperellipsePath(glassDeflated(local, 0.335), radii.inflated(-0.335)),
                     QPen(edge, 0.67));
        if (rim && rim->shine > 0) {
            const double shortest = std::min(local.width(), local.height());
            const double round = std::clamp(radii.topLeft, 0.0, shortest / 2);
            const auto turns = liquidGlassRimTurns(local.size(), round);
            // Sweep stops, brightest at the top and bottom centres; Qt's sweep runs the other way.
            std::vector<std::pair<double, double>> stops;
            const double pi = std::numbers::pi;
            // Four runs of stops go round the circle, mirrored about 0.25 and 0.75. Each later run
            // leaves out the index at which it joins the one before, so a joint gets one stop, 8 +
            // 7 + 7 + 7 = 29 in all.
            for (int i = 7; i >= 0; --i)
                stops.push_back(
                    {(pi / 2 - turns[std::size_t(i)].angle) / (2 * pi), turns[std::size_t(i)].weight});
            for (int i = 1; i < 8; ++i)
                stops.push_back(
                    {(pi / 2 + turns[std::size_t(i)].angle) / (2 * pi), turns[std::size_t(i)].weight});
            for (int i = 6; i >= 0; --i)
                stops.push_back(
                    {(3 * pi / 2 - turns[std::size_t(i)].angle) / (2 * pi), turns[std::size_t(i)].weight});
            for (int i = 1; i < 8; ++i)
                stops.push_back(
                    {(3 * pi / 2 + turns[std::size_t(i)].angle) / (2 * pi), turns[std::size_t(i)].weight});
            // Plus adds the shine to the strokes already there, so overlapping bands grow brighter
            // instead of covering each other.
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            for (const LiquidGlassRimBand& band : liquidGlassRimBands()) {
                // Mirroring with 1 - at turns the clockwise positions into Qt's counter-clockwise
                // ones: the bottom centre at 0.25 is set at 0.75.
                QConicalGradient sweep(local.center(), 0);
                for (const auto& [at, weight] : stops)
                    sweep.setColorAt(std::clamp(1 - at, 0.0, 1.0),
                                     glassWhite(weight * band.strength * rim->shine));
                // With the odd-even rule the inner outline cuts a hole into the outer one, which
                // leaves a ring as wide as the band.
                QPainterPath ring;
                ring.setFillRule(Qt::OddEvenFill);
                auto inset = [&](double d) {
                    return roundedSuperellipsePath(glassDeflated(local, d),
                                                   BorderRadius::circular(std::max(0.0, round - d)));
                };
                ring.addPath(inset(band.start));
                ring.addPath(inset(band.start + band.width));
                p.fillPath(ring, sweep);
            }
        }
    }
    // The painter has to end first, because the mask step opens another painter on the same image.
    p.end();
    // The frost is always clipped to the shape.
    glassClipToMask(frost_, glassShapeMask(frost_.size(), shape, scale));
    return frost_;
}

bool LiquidGlassLayer::renderPicture(const QTransform& toHost) {
    if (!published) return false;
    const LiquidGlassPublished& pub = *published;
    const double scale = pub.devicePixelRatio * std::max(liquidGlassScaleOf(paintTransform), 1e-3);
    const LiquidGlassFloats f = floats(toHost);
    const qint64 atlasKey = pub.atlas.cacheKey();
    // A render is skipped when atlas, goo path, blend, scale and float list all match the last
    // one. The null check matters because holdPicture drops the image but leaves the key in place.
    if (hasKey_ && !picture_.isNull() && keyAtlas_ == atlasKey && keyGoo_ == gooPath &&
        keyBlend_ == pub.blend && keyScale_ == scale && keyFloats_ == f)
        return false;
    hasKey_ = true;
    keyAtlas_ = atlasKey;
    keyGoo_ = gooPath;
    keyBlend_ = pub.blend;
    keyScale_ = scale;
    keyFloats_ = f;
    ++renders_;

    const QSize size(std::max(1, int(std::ceil(bounds.width() * scale))),
                     std::max(1, int(std::ceil(bounds.height() * scale))));
    picture_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    picture_.fill(Qt::transparent);
    pictureScale_ = scale;
    QPainter p(&picture_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    const QRectF local(QPointF(0, 0), bounds.size());
    // The 23 capture values start at index 6 of the float list, so v uses the same indices as
    // captureValues.
    const double* v = f.data() + 6;
    // A sampling maps atlas to pane as x * s[2] + s[0], and this inverts it. With s[0] = -20, s[2]
    // = 0.5 and a slot at x = 32, pane x 0 lies at atlas x 40, which is 8 inside the cropped slot;
    // a pane 100 wide reads 200 pixels.
    auto sourceOf = [&](const double* s, const QRect& slot) {
        return QRectF(-s[0] / s[2] - slot.x(), -s[1] / s[3] - slot.y(), local.width() / s[2],
                      local.height() / s[3]);
    };
    if (!pub.atlas.isNull()) {
        p.drawImage(local, filteredSlot(false), sourceOf(v, pub.slot));
        // The haze is laid over the clear backdrop at its strength, so an opaque haze of 0.72
        // leaves 28 percent of the clear picture showing.
        if (v[18] > 0 && pub.haze) {
            p.setOpacity(v[18]);
            p.drawImage(local, filteredSlot(true), sourceOf(v + 10, pub.hazeSlot));
            p.setOpacity(1);
        }
    }
    // The veil tints the backdrop before the frost goes on, so tint, sheen and edge lines keep
    // their own colours.
    if (v[22] > 0)
        p.fillRect(local, QColor::fromRgbF(float(v[19]), float(v[20]), float(v[21]), float(v[22])));
    const QImage& frost = frostImage(true, scale);
    // Dividing the rounded-up pixel size by the scale, rather than using the bounds, maps frost
    // pixels one to one and avoids resampling.
    p.drawImage(QRectF(local.topLeft(), QSizeF(frost.size()) / scale), frost);
    // Without a shader the press glow is a soft white spot laid over the frost.
    if (glow.strength > 0 && glow.radius > 0) {
        QRadialGradient spot(glow.center, glow.radius);
        spot.setColorAt(0, glassWhite(glow.strength));
        spot.setColorAt(1, glassWhite(0));
        p.fillRect(local, spot);
    }
    p.end();
    glassClipToMask(picture_, shapeMask(size, scale));
    return true;
}

const QImage& LiquidGlassLayer::shapeMask(const QSize& size, double scale) {
    // Both the pixel size and the exact bounds are in the key, since rounding up can give two
    // different bounds the same pixel size.
    MaskKey key{size, bounds.size(), radii,
                gooPath ? std::optional<QPainterPath>(gooPath->translated(-bounds.topLeft())) : std::nullopt,
                scale};
    if (maskKey_ && *maskKey_ == key) return mask_;
    const QRectF local(QPointF(0, 0), bounds.size());
    mask_ = glassShapeMask(size, key.goo ? *key.goo : roundedSuperellipsePath(local, radii), scale);
    maskKey_ = std::move(key);
    return mask_;
}

void LiquidGlassLayer::drawPicture(QPainter* painter) const {
    if (picture_.isNull()) return;
    const QRectF target(bounds.topLeft(), QSizeF(picture_.size()) / pictureScale_);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode also writes transparent pixels, so without the clip the corners outside the
    // shape would erase what lies there.
    if (pictureBlend() == QPainter::CompositionMode_Source) {
        // The pane replaces what lies beneath it inside its offscreen root, within its shape only.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(shapePath(), Qt::IntersectClip);
        painter->setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter->drawImage(target, picture_);
    painter->restore();
}

bool LiquidGlassLayer::isCurrentFor(const LiquidGlassHost* host, const QTransform& toHost) const {
    const double s = liquidGlassScaleOf(toHost);
    const LiquidGlassStyle effective = liquidGlassEffectiveStyle(style, host->lastQuality(), steadyFrost, s);
    if (!published) return false;
    if (!(effective == published->style)) return false;
    // Negative refraction and spread both reach outside the pane, so they widen the area of
    // backdrop it needs; positive refraction adds nothing.
    const double e = std::max(0.0, -effective.refraction) + effective.spread;
    // Three times the blur and softness covers nearly all of a Gaussian's reach, and 2 is slack.
    // The lens style at scale 1 needs 3 * 1.5 + (4.3 + 6.5) + 2 = 17.3 units on each side.
    const double margin = (3.0 * (effective.blur + effective.softness) + e + 2.0) * s;
    const QRectF device = toHost.mapRect(bounds);
    // The part beyond the host is cut away first, otherwise a pane near its border would ask for a
    // new capture on every paint.
    const QRectF needed = device.adjusted(-margin, -margin, margin, margin).intersected(QRectF(host->rect()));
    const QRectF have = published->placement.rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
    return needed.isEmpty() || have.contains(needed);
}

void LiquidGlassLayer::paint(QPainter* painter) {
    if (LiquidGlassReplay* replay = glassReplay) {
        // When the walk reaches the target, the scratch image holds exactly what was painted
        // before it, which is its backdrop. It is copied along with the veil pending at that
        // moment, and the pane itself draws nothing.
        if (replay->target == this) {
            if (!replay->stopped) {
                replay->snapshot = replay->scratch->copy();
                replay->veilAtStop = replay->pending;
                replay->stopped = true;
            }
            return;
        }
        // Panes met before the target add their picture if it was made in this same generation, so
        // glass shows through glass. After the stop nothing more is drawn.
        if (!replay->stopped && stamp == replay->generation) drawPicture(painter);
        return;
    }
    if (glassSuppression > 0) return;
    LiquidGlassHost* host = LiquidGlassHost::of(owner_);
    if (host) {
        // Layer and host both start at -1, so before a first capture a pane also comes through
        // here with nothing published.
        if (stamp == host->lastGeneration()) {
            const QTransform toHost = transformTo(host);
            if (!published) {
                // Not placed by the last capture: nothing this frame, unless it has come into view.
                if (toHost.mapRect(bounds).intersects(QRectF(host->rect())) && liquidGlassScaleOf(toHost) > 0)
                    host->requestCapture(owner_);
                return;
            }
            // The pane may have moved since the capture, so it is rendered again from the same
            // atlas at its present place. It is shown at once, and a new capture is requested if
            // the old area or style no longer fits.
            renderPicture(toHost);
            drawPicture(painter);
            if (!isCurrentFor(host, toHost)) host->requestCapture(owner_);
            return;
        }
        // The stamp is out of date, so the pane shows frost for this frame and asks to be included
        // in the next capture. Without a host, frost is all it gets.
        host->requestCapture(owner_);
    }
    const double scale = owner_->devicePixelRatioF() * std::max(liquidGlassScaleOf(paintTransform), 1e-3);
    const QImage& frost = frostImage(false, scale);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(bounds.topLeft(), QSizeF(frost.size()) / scale), frost);
    painter->restore();
}

} // namespace vessa
