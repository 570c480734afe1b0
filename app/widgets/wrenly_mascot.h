// The animated mascot: a pre-drawn picture per expression, moved, lit and ringed procedurally, and
// its static variant.
#pragma once

#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/foundation/kit_accessible.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class QPainter;

namespace vessa {
class AnimationController;
struct ColorScheme;
} // namespace vessa

namespace orbelle {

enum class WrenlyMascotState { idle, connecting, connected, disconnected, failed };
enum class WrenlyMascotExpression {
    guest,
    free,
    paid,
    noPlan,
    expired,
    exhausted,
    disconnected,
    connecting,
    connected,
    failed
};
enum class WrenlyMascotTheme { light, dark };

// "assets/images/wrenly-expressions/<name>.webp"; noPlan's picture is "none".
QString imageAsset(WrenlyMascotExpression expression);
QColor colorOf(WrenlyMascotExpression expression, const vessa::ColorScheme& scheme);
// In the ambient colour scheme of `context`.
QColor colorOf(WrenlyMascotExpression expression, const QWidget* context);
// The badge glyph; none for free and disconnected.
vessa::GlyphPtr symbol(WrenlyMascotExpression expression);

// The frame's arithmetic, apart from the widget so it can be checked value by value.
namespace wrenly {

struct Pose {
    double dx = 0;
    double dy = 0;
    double rotateX = 0; // radians
    double rotateZ = 0; // radians
    double scaleX = 1;
    double scaleY = 1;
};

// The expression shown: the given one, else the state's own (idle and disconnected: disconnected).
WrenlyMascotExpression expressionOf(WrenlyMascotState state, std::optional<WrenlyMascotExpression> given);
// The character's pose at entry progress 0..1.
Pose samplePose(WrenlyMascotState state, double progress);
std::chrono::milliseconds loopDurationOf(WrenlyMascotState state);
std::chrono::milliseconds entryDurationOf(WrenlyMascotState state);
// Peak of the sway, in radians.
double swayAmplitudeOf(WrenlyMascotState state);
double glowOpacityOf(WrenlyMascotState state, WrenlyMascotTheme theme);

struct ShadowLook {
    double widthScale;
    double opacity;
    QColor color; // opaque base colour; painted at `opacity`
};
ShadowLook shadowOf(WrenlyMascotState state, WrenlyMascotTheme theme);

// One of the two ripples after a connected entry, or none while it is not drawn.
struct Ripple {
    double u;
    double radius; // in units of the ring radius R
    double strokeWidth;
    double alpha;
};
std::optional<Ripple> rippleOf(int index, double entry);

// The character's transform on the stage: perspective, position, tilt, sway and squash, about the
// stage centre, flattened to a projective 2-D transform.
QTransform actorTransform(const Pose& pose, double bob, double sway, bool swayAboutY, QPointF stageCentre);

// What one ring layer draws with, for one frame.
struct RingsInput {
    WrenlyMascotState state = WrenlyMascotState::idle;
    double spin = 0;
    double slowSpin = 0;
    double loop = 0;
    double entry = 1;
    double ambient = 1;
    double size = 0;
    QColor accent;
    QColor ringAccent;
    QColor error;
    QColor success;
    bool planRing = false;
    bool front = false;
    bool operator==(const RingsInput&) const = default;
};
// Paints a ring layer into `area` (the stage).
void paintRings(QPainter& painter, QSizeF area, const RingsInput& input);

} // namespace wrenly

// The glyph badge of the mascot and its icon: a glyph icon at a fractional place, optionally turned
// a quarter turn clockwise.
class WrenlyBadge : public QWidget {
    Q_OBJECT
public:
    explicit WrenlyBadge(QWidget* parent = nullptr);
    void setLook(vessa::GlyphPtr glyph, QColor color, bool quarterTurn);
    // The badge's square in the parent's coordinates.
    void place(const QRectF& square);

    const vessa::GlyphPtr& glyph() const { return glyph_; }
    QColor color() const { return color_; }
    bool isQuarterTurned() const { return quarterTurn_; }
    const QRectF& square() const { return square_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    vessa::GlyphPtr glyph_;
    QColor color_;
    bool quarterTurn_ = false;
    QRectF square_;
    // The glyph as last painted, kept while nothing about it changes (the stage repaints under it
    // every frame).
    QImage painted_;
};

struct WrenlyMascotConfig {
    WrenlyMascotState state = WrenlyMascotState::idle;
    double size = 132;
    WrenlyMascotTheme theme = WrenlyMascotTheme::light;
    std::optional<WrenlyMascotExpression> expression = std::nullopt;
    std::optional<QString> semanticLabel = std::nullopt;
    bool operator==(const WrenlyMascotConfig&) const = default;
};

// Decodes on a worker the picture a mascot of `state` (its own expression) and `size` shows at
// `devicePixelRatio`, for the first such mascot to find cached; off the GUI thread's path.
void precacheMascotPicture(WrenlyMascotState state, double size, double devicePixelRatio, QObject* context);

// A stage `size` wide and 1.02 × `size` high. Five drivers on the kit's frame clock move it; they
// stand still while the mascot is hidden, its page is inactive or animations are disabled.
class WrenlyMascot : public QWidget, public vessa::KitAccessible {
    Q_OBJECT
public:
    explicit WrenlyMascot(const WrenlyMascotConfig& config, QWidget* parent = nullptr);
    ~WrenlyMascot() override;

    const WrenlyMascotConfig& config() const { return config_; }
    // A new state, expression or theme replays the entry; size and label only repaint.
    void setConfig(const WrenlyMascotConfig& config);

    WrenlyMascotExpression currentExpression() const;
    bool isReducingMotion() const { return reduceMotion_; }
    // Whether any driver is running (holding a frame-clock ticker).
    bool isAnimating() const;
    double entryValue() const;
    double loopValue() const;
    // The pose of the current frame.
    wrenly::Pose currentPose() const;
    // The picture as drawn (decoded at ceil(0.76 × size × device pixel ratio), desaturated when the
    // expression follows an idle or disconnected state).
    const QImage& picture() const;
    bool isPictureDesaturated() const;
    // Paints one frame at `painter`'s origin (the widget's paint event and benchmarks); only `area`
    // (stage coordinates) when given, the part of the stage a repaint asked for. With an opaque
    // `ground` the frame is put together on that colour and covers all of `area`, which the
    // painter then needs nothing beneath.
    void paintStage(QPainter& painter, const std::optional<QRectF>& area = std::nullopt,
                    QColor ground = Qt::transparent);

    QSize sizeHint() const override;
    vessa::KitAccessibleInfo accessibleInfo() const override;

    // How far the painting reaches past the stage on every side (ripples, rings, glow).
    int overflowMargin() const;
    // What the current frame paints, in stage coordinates: what a frame repaints is this and the
    // previous frame's.
    QRectF stageBounds() const;
    // What may change from one frame to the next while the configuration stays (rings, glow,
    // character, in stage coordinates): what a frame of the running loop repaints is this and the
    // previous frame's. The floor shadow, still while the state stays, is left out.
    QRectF motionBounds() const;
    // Repaints asked for by frames of the running loop (not by changes of the configuration).
    int motionRepaintCount() const { return motionRepaints_; }
    // Where the stage's overflow is painted: an ancestor with room around the mascot (by default
    // the mascot's parent), so a parent as small as the stage does not cut the rings off. With
    // `onSurface`, the host's ground is plainly the ambient surface level's colour: the overflow
    // paints that colour itself and is opaque, so a frame repaints nothing beneath it.
    void setOverflowHost(QWidget* host, bool onSurface = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overflow;
    struct Frame;
    struct Layers;
    enum Driver { loop, entry, spin, slowSpin, ambient };
    // The current frame's values, kept until what they follow changes.
    Frame frame() const;
    Frame computeFrame() const;
    QRectF boundsOf(const Frame& frame) const;
    QRectF motionBoundsOf(const Frame& frame) const;
    // Everything the stage paints (a new configuration), or what moves (a frame of the loop).
    void repaintStage();
    void repaintMotion();
    // Repaints `bounds` and what the previous frame painted, on the overflow layer when there is one.
    void repaintArea(const QRectF& bounds);
    // A driver moved: inside a frame the repaint waits for the frame's end, so the five drivers of
    // one frame cost one.
    void driverMoved();
    void refreshColors();
    void followOverflow();
    void applyState(bool animate);
    // Starts or parks the drivers to match visibility, page activity and reduced motion.
    void syncDrivers();
    bool driversMayRun() const;
    void readMotionPreference();
    void refreshPicture();
    // Decodes the picture a hidden mascot put off; false when it was current.
    bool settlePicture() const;
    void refreshBadge();
    vessa::AnimationController& driver(Driver d) const { return *drivers_[d]; }

    WrenlyMascotConfig config_;
    std::array<vessa::AnimationController*, 5> drivers_{};
    bool reduceMotion_ = false;
    bool running_ = false;
    // Decoded when first needed: a hidden mascot's configuration can change several times (its
    // screen built, laid out, given its state) before it shows, and only the last one is drawn.
    mutable QImage picture_;
    mutable QString pictureAsset_;
    mutable bool desaturated_ = false;
    mutable bool picturePending_ = false;
    std::unique_ptr<Layers> layers_;
    // The stage rectangle the last repaint asked for.
    QRectF painted_;
    bool repaintPending_ = false;
    int motionRepaints_ = 0;
    // The scheme's colours the frames use, read when the theme or the expression changes.
    QColor accent_;
    QColor error_;
    QColor success_;
    WrenlyBadge* badge_ = nullptr;
    // With a parent, the stage is painted by this larger sibling right below the mascot, so what
    // reaches past the stage is not cut off.
    QPointer<Overflow> overflow_;
    QPointer<QWidget> overflowHost_;
    bool overflowOnSurface_ = false;
};

// The 112 px picture of an expression with its badge (33.6 px, reaching 8.96 px past the right
// edge, so the widget is that much wider), without motion.
class WrenlyExpressionIcon : public QWidget {
    Q_OBJECT
public:
    explicit WrenlyExpressionIcon(WrenlyMascotExpression expression, QWidget* parent = nullptr);
    WrenlyMascotExpression expression() const { return expression_; }
    const QImage& picture() const { return picture_; }
    WrenlyBadge* badge() const { return badge_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    WrenlyMascotExpression expression_;
    QImage picture_;
    WrenlyBadge* badge_ = nullptr;
};

} // namespace orbelle
