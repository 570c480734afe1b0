// What the mascot paints the same way frame after frame, drawn once and kept: the picture (muted or
// not), the glow disc at full strength and the floor shadow, in the device pixels they are shown at.
// Each frame then only places, fades or transforms them.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <numbers>

class QPainter;

namespace orbelle {

inline constexpr double kWrenlyPi = std::numbers::pi;

inline double wrenlyRadians(double degrees) {
    return degrees * kWrenlyPi / 180.0;
}

// `color` at `alpha` (clamped to 0..1), its red, green and blue kept.
inline QColor wrenlyAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

namespace wrenly {

struct ShadowLook;

// The expression picture `asset` decoded `width` pixels wide, through the muting colour matrix when
// `desaturated`. One copy per key for the process: every mascot showing it shares it.
QImage mascotPicture(const QString& asset, int width, bool desaturated);
// The muting colour matrix applied to `source` (premultiplied ARGB).
QImage desaturatedPicture(const QImage& source);

// One image in device pixels with the logical rectangle it covers; its top left lies on the device
// pixel grid of the stage, so drawing it at an unscaled, whole-pixel position copies it as painted.
struct StageLayer {
    QImage image;
    QRectF rect;
    // What it was painted for.
    QRgb key = 0;
    double size = 0;
    double devicePixelRatio = 0;
    int variant = -1;
};

// The character as last drawn: the picture through a transform. A frame whose transform moves no
// corner of the picture by more than half a device pixel from the kept one reuses it: the loop's
// bob, sway and breath move it by less than that in most frames, and a projective draw costs the
// raster engine far more than a copy.
struct CharacterLayer : StageLayer {
    QTransform transform;
    QRectF target;
    qint64 pictureKey = 0;
    // The part of the picture that is not clear, with a few clear pixels around it (in picture
    // pixels; past the picture's border where its opaque pixels reach it), and a copy of it: only
    // that part is drawn, since the clear margins of the pictures (about a third of them) add
    // nothing but the projective draw's cost, and its clear border lets the draw go without an
    // antialiased edge.
    QRect pictureSource;
    QImage part;
};
// The smallest rectangle of `picture` holding every pixel that is not clear, grown by `margin`
// pixels on every side (within the picture).
QRect opaqueSourceOf(const QImage& picture, int margin);
void paintCharacterLayer(CharacterLayer& layer, const QImage& picture, const QRectF& target,
                         const QTransform& transform, double devicePixelRatio);
// Whether paintCharacterLayer would keep `layer` as it is for these.
bool characterLayerHolds(const CharacterLayer& layer, const QImage& picture, const QRectF& target,
                         const QTransform& transform, double devicePixelRatio);

// The glow disc of a stage `size` wide at full strength (`accent` opaque in the middle, clear from
// 66 % of the radius), centred at `centre`; drawn each frame at the pulse's opacity.
void paintGlowLayer(StageLayer& layer, QColor accent, double size, QPointF centre, double devicePixelRatio);
// The floor shadow of `look` for a stage `size` wide, as it is drawn every frame.
void paintShadowLayer(StageLayer& layer, const ShadowLook& look, double size, double devicePixelRatio);
// Draws `layer` at `opacity`: copied pixel for pixel when the painter only moves by whole device
// pixels, else through the painter's transform.
void drawStageLayer(QPainter& painter, const StageLayer& layer, double opacity = 1.0);
// Whether `painter` (a raster one without a clip of its own) maps logical pixels to whole device
// pixels at its device's pixel ratio, `rect` to whole device pixels included: layers drawn through
// it are then copied as painted.
bool paintsOnPixelGrid(const QPainter& painter, const QRectF& rect);
// A clear layer covering `rect` (grown to whole device pixels) to paint a frame into, reusing its
// image while that holds the rectangle with a little room to spare. With an opaque `ground` the
// layer is that colour and has no alpha channel, so drawing it is a plain copy.
void clearStageLayer(StageLayer& layer, const QRectF& rect, double devicePixelRatio,
                     QColor ground = Qt::transparent);

// Runs `paint` (painting on images only) on a thread of the global pool and waits for it. Qt's raster
// engine splits every fill of more than a few dozen spans across that pool and waits for the parts,
// a hand-over per fill that costs a small stage more than the fill itself; from a pool thread it
// fills in one go.
void paintInOneGo(const std::function<void()>& paint);

} // namespace wrenly

} // namespace orbelle
