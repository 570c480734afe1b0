#include "app/widgets/wrenly_mascot.h"

#include "app/widgets/asset_image.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/wrenly_mascot_layers.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ticker_mode.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orbelle {

using namespace std::chrono_literals;

namespace {

// The picture fitted (contain) into `box`, aligned bottom-centre.
QRectF wrenlyBottomCentre(QSizeF picture, const QRectF& box) {
    const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {QPointF(box.center().x() - fitted.width() / 2, box.bottom() - fitted.height()), fitted};
}

} // namespace

// ---- mascot ----

// The values one frame is drawn from.
struct WrenlyMascot::Frame {
    wrenly::RingsInput rings;
    double glowAlpha = 0;
    // The character's rectangle and its transform (breathing, then the actor's).
    QRectF pictureTarget;
    QTransform pictureTransform;
};

// Everything a frame's values follow.
struct WrenlyFrameKey {
    WrenlyMascotState state;
    double size;
    WrenlyMascotTheme theme;
    std::optional<WrenlyMascotExpression> expression;
    bool reduceMotion;
    std::array<double, 5> drivers;
    QColor accent;
    QColor error;
    QColor success;
    QSize picture;
    bool operator==(const WrenlyFrameKey&) const = default;
};

struct WrenlyMascot::Layers {
    // The last frame's values: a frame of the loop works them out to ask for its repaint, and again
    // to paint.
    std::optional<WrenlyFrameKey> valuesKey;
    Frame values;
    wrenly::StageLayer glow;
    wrenly::StageLayer shadow;
    wrenly::CharacterLayer character;
    // The last frame as painted.
    wrenly::StageLayer frame;
};

class WrenlyMascot::Overflow final : public QWidget {
public:
    Overflow(WrenlyMascot* mascot, QWidget* host, bool onSurface)
        : QWidget(host), mascot_(mascot), onSurface_(onSurface) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        if (onSurface_)
            setAttribute(Qt::WA_OpaquePaintEvent);
        else
            setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        auto forget = [this] {
            ground_.reset();
            update();
        };
        vessa::watchScope<vessa::Theme>(this, forget);
        vessa::watchScope<vessa::SurfaceScope>(this, forget);
    }
    bool onSurface() const { return onSurface_; }
    void follow() {
        const int m = mascot_->overflowMargin();
        QWidget* host = parentWidget();
        setGeometry(QRect(mascot_->mapTo(host, QPoint(0, 0)), mascot_->size()).adjusted(-m, -m, m, m));
        // Right below the host's child that holds the mascot.
        QWidget* holder = mascot_;
        while (holder->parentWidget() != host)
            holder = holder->parentWidget();
        stackUnder(holder);
        setVisible(mascot_->isVisibleTo(host));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const int m = mascot_->overflowMargin();
        p.translate(m, m);
        // On an opaque surface the frame is put together on its colour and covers the whole repaint.
        const QColor ground = onSurface_ ? groundColor() : QColor(Qt::transparent);
        if (ground.alpha() > 0 && ground.alpha() < 255) p.fillRect(event->rect().translated(-m, -m), ground);
        mascot_->paintStage(p, QRectF(event->rect().translated(-m, -m)), ground);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ParentChange) ground_.reset();
    }

private:
    // Read once per theme and surface level, not at every frame.
    QColor groundColor() {
        if (!ground_) ground_ = vessa::colorOf(vessa::SurfaceScope::of(this), vessa::colorScheme(this));
        return *ground_;
    }

    WrenlyMascot* mascot_;
    bool onSurface_;
    std::optional<QColor> ground_;
};

WrenlyMascot::WrenlyMascot(const WrenlyMascotConfig& config, QWidget* parent)
    : QWidget(parent), config_(config), layers_(std::make_unique<Layers>()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    vessa::installKitAccessibility();
    setAccessibleName(config_.semanticLabel.value_or(QString()));
    drivers_[loop] = new vessa::AnimationController(vessa::AnimationController::Options{}, this);
    drivers_[entry] = new vessa::AnimationController(vessa::AnimationController::Options{}, this);
    drivers_[spin] = new vessa::AnimationController(3200ms, this);
    drivers_[slowSpin] = new vessa::AnimationController(12000ms, this);
    drivers_[ambient] = new vessa::AnimationController(4500ms, this);
    for (vessa::AnimationController* d : drivers_)
        connect(d, &vessa::Animation::valueChanged, this, &WrenlyMascot::driverMoved);
    badge_ = new WrenlyBadge(this);
    badge_->setObjectName(QStringLiteral("wrenly-mascot-symbol"));
    vessa::watchScope<vessa::MediaQuery>(this, [this] {
        readMotionPreference();
        refreshPicture();
    });
    vessa::watchScope<vessa::PageActivityScope>(this, [this] { syncDrivers(); });
    // A tab not shown or a page under another holds its tickers.
    connect(&vessa::TickerMode::notifier(), &vessa::TickerModeNotifier::changed, this,
            &WrenlyMascot::syncDrivers);
    vessa::watchScope<vessa::Theme>(this, [this] { refreshBadge(); });
    reduceMotion_ = vessa::MediaQuery::of(this).disableAnimations;
    resize(sizeHint());
    refreshPicture();
    refreshBadge();
    applyState(false);
}

WrenlyMascot::~WrenlyMascot() {
    delete overflow_.data();
}

int WrenlyMascot::overflowMargin() const {
    // The last ripple spreads to 1.9 times the ring radius (0.52 × size) about a point near the
    // stage's centre.
    return int(std::ceil(0.5 * config_.size));
}

void WrenlyMascot::driverMoved() {
    vessa::FrameClock& clock = vessa::FrameClock::instance();
    if (!clock.isInFrame()) {
        repaintMotion();
        return;
    }
    if (std::exchange(repaintPending_, true)) return;
    clock.whenFrameEnds([self = QPointer<WrenlyMascot>(this)] {
        if (!self) return;
        self->repaintPending_ = false;
        self->repaintMotion();
    });
}

void WrenlyMascot::repaintStage() {
    // The previous frame's pixels go as well as the new frame's arrive.
    repaintArea(stageBounds());
}

void WrenlyMascot::repaintMotion() {
    // The resting loop of an idle or disconnected mascot is what a visible, idle window shows all
    // day, and each frame costs about as much again in the repaint and the flush to the display as
    // in its own painting: its drivers take a frame at most every 60 ms (every fourth frame at 60 Hz
    // and every eighth at 120 Hz, 15 a second; the ring turns 2 degrees a frame, its rim steps about
    // 4 px at size 240), and the clock sleeps through the frames between.
    // The values still follow time. Set at a frame's end, after every driver took the frame, so the
    // five stay on the same frames.
    const bool resting =
        (config_.state == WrenlyMascotState::idle || config_.state == WrenlyMascotState::disconnected) &&
        driver(entry).value() >= 1.0;
    const std::chrono::microseconds pace = resting ? 60ms : 0ms;
    for (vessa::AnimationController* d : drivers_)
        d->setFrameInterval(pace);
    ++motionRepaints_;
    repaintArea(motionBounds());
}

void WrenlyMascot::repaintArea(const QRectF& bounds) {
    const QRect dirty = (bounds | painted_).toAlignedRect();
    painted_ = bounds;
    if (overflow_) {
        const int m = overflowMargin();
        overflow_->update(dirty.translated(m, m));
    } else {
        update(dirty);
    }
}

void WrenlyMascot::setOverflowHost(QWidget* host, bool onSurface) {
    overflowHost_ = host;
    overflowOnSurface_ = onSurface;
    followOverflow();
}

void WrenlyMascot::followOverflow() {
    if (!parentWidget()) {
        delete overflow_.data();
        update();
        return;
    }
    QWidget* host =
        overflowHost_ && overflowHost_->isAncestorOf(this) ? overflowHost_.data() : parentWidget();
    const bool onSurface = overflowOnSurface_ && host == overflowHost_;
    if (!overflow_ || overflow_->parentWidget() != host || overflow_->onSurface() != onSurface) {
        delete overflow_.data();
        overflow_ = new Overflow(this, host, onSurface);
    }
    // The widgets between the mascot and the host move it within the host.
    for (QWidget* w = parentWidget(); w != host; w = w->parentWidget())
        w->installEventFilter(this);
    overflow_->follow();
}

bool WrenlyMascot::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (overflow_ && watched != overflow_->parentWidget()) overflow_->follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WrenlyMascot::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (overflow_) overflow_->follow();
}

void WrenlyMascot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (overflow_) overflow_->follow();
}

void WrenlyMascot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) followOverflow();
}

QSize WrenlyMascot::sizeHint() const {
    return {int(std::ceil(config_.size)), int(std::ceil(config_.size * 1.02))};
}

vessa::KitAccessibleInfo WrenlyMascot::accessibleInfo() const {
    return {.role = QAccessible::Graphic};
}

void WrenlyMascot::setConfig(const WrenlyMascotConfig& next) {
    if (next == config_) return;
    const bool replay =
        next.state != config_.state || next.expression != config_.expression || next.theme != config_.theme;
    const bool resized = next.size != config_.size;
    config_ = next;
    setAccessibleName(config_.semanticLabel.value_or(QString()));
    if (resized) {
        updateGeometry();
        resize(sizeHint());
    }
    refreshPicture();
    refreshBadge();
    if (replay) applyState(true);
    repaintStage();
}

WrenlyMascotExpression WrenlyMascot::currentExpression() const {
    return wrenly::expressionOf(config_.state, config_.expression);
}

bool WrenlyMascot::isAnimating() const {
    return std::any_of(drivers_.begin(), drivers_.end(), [](auto* d) { return d->isRunning(); });
}

double WrenlyMascot::entryValue() const {
    return driver(entry).value();
}

double WrenlyMascot::loopValue() const {
    return driver(loop).value();
}

wrenly::Pose WrenlyMascot::currentPose() const {
    return wrenly::samplePose(config_.state, reduceMotion_ ? 1.0 : driver(entry).value());
}

void WrenlyMascot::readMotionPreference() {
    const bool reduce = vessa::MediaQuery::of(this).disableAnimations;
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    applyState(false);
}

void WrenlyMascot::applyState(bool animate) {
    for (vessa::AnimationController* d : drivers_)
        d->stop();
    running_ = false;
    if (reduceMotion_) {
        driver(loop).setValue(0.35);
        driver(spin).setValue(0);
        driver(slowSpin).setValue(0);
        driver(ambient).setValue(1);
        driver(entry).setValue(1);
        repaintStage();
        return;
    }
    driver(loop).setDuration(wrenly::loopDurationOf(config_.state));
    driver(entry).setDuration(wrenly::entryDurationOf(config_.state));
    driver(entry).setValue(animate ? 0.0 : 1.0);
    syncDrivers();
    repaintStage();
}

bool WrenlyMascot::driversMayRun() const {
    const bool pageActive = vessa::PageActivityScope::isActiveOf(this);
    return pageActive && !reduceMotion_ && isVisible() && vessa::TickerMode::of(this);
}

void WrenlyMascot::syncDrivers() {
    const bool run = driversMayRun();
    if (run == running_) return;
    running_ = run;
    if (!run) {
        // Parked where they are; they go on from there once shown again.
        for (vessa::AnimationController* d : drivers_)
            d->stop();
        return;
    }
    driver(spin).repeat();
    driver(slowSpin).repeat();
    driver(ambient).repeat();
    driver(loop).repeat();
    if (driver(entry).value() < 1.0) driver(entry).forward();
}

void WrenlyMascot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (picturePending_) refreshPicture();
    followOverflow();
    syncDrivers();
}

void WrenlyMascot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (overflow_ && !isVisibleTo(overflow_->parentWidget())) overflow_->hide();
    syncDrivers();
}

void WrenlyMascot::refreshPicture() {
    if (!isVisible()) {
        picturePending_ = true;
        return;
    }
    if (settlePicture()) repaintStage();
}

bool WrenlyMascot::settlePicture() const {
    picturePending_ = false;
    const QString asset = imageAsset(currentExpression());
    const int width = assetDecodeWidth(0.76 * config_.size, pictureDevicePixelRatio(this));
    // Only an expression derived from an idle or disconnected state is shown muted.
    const bool desaturate = !config_.expression && (config_.state == WrenlyMascotState::idle ||
                                                    config_.state == WrenlyMascotState::disconnected);
    if (asset == pictureAsset_ && desaturate == desaturated_ && !picture_.isNull() &&
        picture_.width() == width)
        return false;
    const QImage decoded = wrenly::mascotPicture(asset, width, desaturate);
    // The previous picture stays until the new one exists.
    if (decoded.isNull() && !picture_.isNull()) return false;
    picture_ = decoded;
    pictureAsset_ = asset;
    desaturated_ = desaturate;
    return true;
}

const QImage& WrenlyMascot::picture() const {
    if (picturePending_) settlePicture();
    return picture_;
}

bool WrenlyMascot::isPictureDesaturated() const {
    if (picturePending_) settlePicture();
    return desaturated_;
}

void WrenlyMascot::refreshColors() {
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    accent_ = colorOf(currentExpression(), scheme);
    error_ = scheme.error;
    success_ = vessa::success(scheme);
}

void WrenlyMascot::refreshBadge() {
    refreshColors();
    const WrenlyMascotExpression expression = currentExpression();
    vessa::GlyphPtr glyph = symbol(expression);
    badge_->setVisible(glyph != nullptr);
    badge_->setLook(glyph, colorOf(expression, this), expression == WrenlyMascotExpression::connecting);
    const double s = config_.size;
    badge_->place(QRectF(s - 0.03 * s - 0.15 * s, 0.1 * s, 0.15 * s, 0.15 * s));
}

void WrenlyMascot::paintEvent(QPaintEvent*) {
    if (overflow_) return;
    QPainter p(this);
    paintStage(p);
}

WrenlyMascot::Frame WrenlyMascot::frame() const {
    const WrenlyFrameKey key{.state = config_.state,
                             .size = config_.size,
                             .theme = config_.theme,
                             .expression = config_.expression,
                             .reduceMotion = reduceMotion_,
                             .drivers = {driver(loop).value(), driver(entry).value(), driver(spin).value(),
                                         driver(slowSpin).value(), driver(ambient).value()},
                             .accent = accent_,
                             .error = error_,
                             .success = success_,
                             .picture = picture_.size()};
    Layers& layers = *layers_;
    if (layers.valuesKey != key) {
        layers.values = computeFrame();
        layers.valuesKey = key;
    }
    return layers.values;
}

WrenlyMascot::Frame WrenlyMascot::computeFrame() const {
    const double size = config_.size;
    const QSizeF stage(size, size * 1.02);
    const QPointF centre(stage.width() / 2, stage.height() / 2);
    const WrenlyMascotState state = config_.state;
    const WrenlyMascotExpression expression = currentExpression();
    const double e = reduceMotion_ ? 1.0 : driver(entry).value();
    const double loopValue = driver(loop).value();
    const wrenly::Pose pose = wrenly::samplePose(state, e);
    const double w = 0.5 - 0.5 * std::cos(2 * kWrenlyPi * loopValue);
    const double bob = reduceMotion_ ? 0.0 : -7 * w;
    const double sway = -std::cos(2 * kWrenlyPi * loopValue) * wrenly::swayAmplitudeOf(state);
    const double breath = reduceMotion_ ? 1.0 : 1 + 0.014 * w;
    const double pulse = reduceMotion_ ? 1.0 : 0.82 + 0.18 * std::sin(2 * kWrenlyPi * loopValue);
    const QColor& accent = accent_;
    Frame f;
    f.rings = {.state = state,
               .spin = reduceMotion_ ? 0.0 : driver(spin).value(),
               .slowSpin = reduceMotion_ ? 0.0 : driver(slowSpin).value(),
               .loop = loopValue,
               .entry = e,
               .ambient = reduceMotion_ ? 1.0 : driver(ambient).value(),
               .size = size,
               .accent = accent,
               .ringAccent = accent,
               .error = error_,
               .success = success_,
               .planRing = expression == WrenlyMascotExpression::free ||
                           expression == WrenlyMascotExpression::paid ||
                           expression == WrenlyMascotExpression::expired,
               .front = false};
    f.glowAlpha = std::clamp(wrenly::glowOpacityOf(state, config_.theme) * pulse, 0.0, 1.0);
    if (!picture_.isNull()) {
        const QRectF padded(QPointF(0.12 * size, 0.04 * size),
                            QPointF(size - 0.12 * size, stage.height() - 0.05 * size));
        f.pictureTarget = wrenlyBottomCentre(QSizeF(picture_.width(), picture_.height()), padded);
        const QPointF breathAt(stage.width() / 2, stage.height() * 0.86);
        const QTransform breathing = QTransform::fromTranslate(-breathAt.x(), -breathAt.y()) *
                                     QTransform::fromScale(breath, breath) *
                                     QTransform::fromTranslate(breathAt.x(), breathAt.y());
        f.pictureTransform = breathing * wrenly::actorTransform(
                                             pose, bob, sway, state == WrenlyMascotState::connecting, centre);
    }
    return f;
}

QRectF WrenlyMascot::boundsOf(const Frame& f) const {
    const double size = config_.size;
    const QSizeF stage(size, size * 1.02);
    // The glow disc and the floor shadow lie inside the stage's width; the rings reach past it by
    // the comet's head, a ripple to 1.9 ring radii.
    double reach = 0.52 * size + 10;
    for (int i = 0; i < 2 && f.rings.state == WrenlyMascotState::connected; ++i)
        if (const std::optional<wrenly::Ripple> ripple = wrenly::rippleOf(i, f.rings.entry))
            reach = std::max(reach, 0.52 * size * ripple->radius + ripple->strokeWidth);
    const QPointF ringCentre(stage.width() / 2, stage.height() * 0.52);
    QRectF bounds = QRectF(QPointF(0, 0), stage).adjusted(-0.02 * size, 0, 0.02 * size, 0);
    bounds |= QRectF(ringCentre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    if (!f.pictureTarget.isEmpty()) bounds |= f.pictureTransform.mapRect(f.pictureTarget);
    // Antialiased edges.
    return bounds.adjusted(-2, -2, 2, 2);
}

QRectF WrenlyMascot::motionBoundsOf(const Frame& f) const {
    const double size = config_.size;
    const QSizeF stage(size, size * 1.02);
    const double r = 0.52 * size;
    // How far each state's moving rings reach from the ring centre, before the 18° tilt squashes
    // them vertically: the pen's half width, the comet's head, a ripple's spread. Once the entry is
    // over, the ripple left drawn stands still: repainting its 1.9 radii each frame would repaint
    // the status badge and the cards beside the stage as well.
    double reach = r + 1.5;
    if (f.rings.state == WrenlyMascotState::connecting) reach = r + 9;
    for (int i = 0; i < 2 && f.rings.state == WrenlyMascotState::connected && f.rings.entry < 1; ++i)
        if (const std::optional<wrenly::Ripple> ripple = wrenly::rippleOf(i, f.rings.entry))
            reach = std::max(reach, r * ripple->radius + ripple->strokeWidth);
    const QPointF ringCentre(stage.width() / 2, stage.height() * 0.52);
    const double tilted = reach * std::cos(kWrenlyPi / 10);
    QRectF bounds(ringCentre - QPointF(reach, tilted), QSizeF(2 * reach, 2 * tilted));
    // The glow disc is clear from 66 % of its radius.
    const double glow = 0.66 * 1.04 * size / 2 + 1;
    bounds |=
        QRectF(QPointF(stage.width() / 2 - glow, stage.height() / 2 - glow), QSizeF(2 * glow, 2 * glow));
    if (!f.pictureTarget.isEmpty()) bounds |= f.pictureTransform.mapRect(f.pictureTarget);
    // Antialiased edges.
    return bounds.adjusted(-2, -2, 2, 2);
}

QRectF WrenlyMascot::stageBounds() const {
    return boundsOf(frame());
}

QRectF WrenlyMascot::motionBounds() const {
    return motionBoundsOf(frame());
}

void WrenlyMascot::paintStage(QPainter& p, const std::optional<QRectF>& area, QColor ground) {
    if (picturePending_) settlePicture(); // drawn while hidden (a grab, a benchmark)
    const Frame f = frame();
    const double size = config_.size;
    const QSizeF stage(size, size * 1.02);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    Layers& layers = *layers_;
    wrenly::paintShadowLayer(layers.shadow, wrenly::shadowOf(config_.state, config_.theme), size, dpr);
    wrenly::paintGlowLayer(layers.glow, f.rings.accent, size, QPointF(stage.width() / 2, stage.height() / 2),
                           dpr);
    const bool opaque = ground.alpha() == 255;
    const QRectF bounds = opaque && area ? *area : area ? boundsOf(f) & *area : boundsOf(f);
    if (bounds.isEmpty()) return;
    const QImage& picture = picture_;
    auto compose = [&](QPainter& c) {
        if (!picture.isNull())
            wrenly::paintCharacterLayer(layers.character, picture, f.pictureTarget, f.pictureTransform, dpr);
        c.setRenderHint(QPainter::Antialiasing);
        c.setRenderHint(QPainter::SmoothPixmapTransform);
        // Floor shadow and glow: drawn once, then copied (the glow at the pulse's opacity).
        wrenly::drawStageLayer(c, layers.shadow);
        wrenly::drawStageLayer(c, layers.glow, f.glowAlpha);
        wrenly::RingsInput rings = f.rings;
        wrenly::paintRings(c, stage, rings);
        if (!picture.isNull()) wrenly::drawStageLayer(c, layers.character);
        rings.front = true;
        wrenly::paintRings(c, stage, rings);
    };
    // The dashed ring is small fills and the layers are copied in bands, none of which the raster
    // engine splits: that frame is put together right here, sparing two thread hand-overs. The
    // other rings are tall strokes, which it would split fill by fill: their frames go to a pool
    // thread whole.
    const bool smallFills =
        (f.rings.state == WrenlyMascotState::idle || f.rings.state == WrenlyMascotState::disconnected) &&
        !f.rings.planRing;
    if (smallFills && opaque && area && wrenly::paintsOnPixelGrid(p, bounds)) {
        // Put together straight in the painter's pixels (the window's backing store on screen): on an
        // opaque ground the frame covers all it repaints, so nothing beneath needs keeping.
        p.save();
        p.fillRect(bounds, ground);
        compose(p);
        p.restore();
        return;
    }
    // Else the frame is put together in an image of its own, away from the widget, then copied.
    wrenly::clearStageLayer(layers.frame, bounds, dpr, opaque ? ground : QColor(Qt::transparent));
    auto composeFrame = [&] {
        QPainter c(&layers.frame.image);
        c.translate(-layers.frame.rect.topLeft());
        compose(c);
    };
    if (smallFills)
        composeFrame();
    else
        wrenly::paintInOneGo(composeFrame);
    wrenly::drawStageLayer(p, layers.frame);
}

// ---- static icon ----

namespace {
constexpr double kWrenlyIconSize = 112;
constexpr double kWrenlyIconBadge = 33.6;
constexpr double kWrenlyIconOverhang = 8.96;
} // namespace

WrenlyExpressionIcon::WrenlyExpressionIcon(WrenlyMascotExpression expression, QWidget* parent)
    : QWidget(parent), expression_(expression) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    badge_ = new WrenlyBadge(this);
    badge_->setObjectName(QStringLiteral("wrenly-mascot-symbol"));
    vessa::watchScope<vessa::MediaQuery>(this, [this] { refresh(); });
    vessa::watchScope<vessa::Theme>(this, [this] { refresh(); });
    resize(sizeHint());
    refresh();
}

QSize WrenlyExpressionIcon::sizeHint() const {
    return {int(std::ceil(kWrenlyIconSize + kWrenlyIconOverhang)), int(kWrenlyIconSize)};
}

void WrenlyExpressionIcon::refresh() {
    const int width = assetDecodeWidth(kWrenlyIconSize, pictureDevicePixelRatio(this));
    if (picture_.isNull() || picture_.width() != width) {
        const QImage decoded = assetImage(imageAsset(expression_), width);
        if (!decoded.isNull() || picture_.isNull()) picture_ = decoded;
    }
    vessa::GlyphPtr glyph = symbol(expression_);
    badge_->setVisible(glyph != nullptr);
    badge_->setLook(glyph, colorOf(expression_, this), expression_ == WrenlyMascotExpression::connecting);
    badge_->place(QRectF(kWrenlyIconSize + kWrenlyIconOverhang - kWrenlyIconBadge, 0, kWrenlyIconBadge,
                         kWrenlyIconBadge));
    update();
}

void WrenlyExpressionIcon::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) refresh();
}

void WrenlyExpressionIcon::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, kWrenlyIconSize, kWrenlyIconSize);
    const QSizeF fitted = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture_);
}

void precacheMascotPicture(WrenlyMascotState state, double size, double devicePixelRatio, QObject* context) {
    const QString asset = imageAsset(wrenly::expressionOf(state, std::nullopt));
    precacheAssetImageInBackground(asset, assetDecodeWidth(0.76 * size, devicePixelRatio), context);
}

} // namespace orbelle
