/*
 * Paints three progress displays and computes their motion. The functions in activity_rules turn a
 * time or loop value into angles, alphas and fractions without touching a widget, and the paint
 * methods scale the results to their size. The spinner stores no phase: its ticker runs from show
 * to hide and asks for repaints, and each paint reads the frame clock. The loading bar has two
 * controllers, one for how far it has grown and one for its looping segments, which runs on until
 * the first has shrunk to nothing. The determinate bar repaints when its fraction or track colour
 * changes.
 */
#include "vessa_ui/shell/activity_indicator.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/shell/null_status.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace vessa {

using namespace std::chrono_literals;

namespace {
constexpr double kActivityTau = 2.0 * M_PI;

const Cubic& relayHopCurve() {
    static const Cubic curve(0.3, 0.0, 0.3, 1.0);
    return curve;
}

// Walks 96 points around the centre, with the index deciding the radius at each angle: 0 keeps it
// at 1, 1 makes twelve lobes of 8 points each between 0.945 and 1.055, 2 gives a squircle.
QPainterPath relayOutline(int index) {
    QPainterPath path;
    constexpr int points = 96;
    for (int n = 0; n < points; ++n) {
        const double theta = kActivityTau * n / points;
        double rho = 1;
        if (index == 1) rho = 1 + 0.055 * std::cos(12 * theta);
        // The exponent 2/9 is 1/4.5, the root matching the powers inside. The radius is 0.92 on
        // the axes and about 1.115 at 45 degrees. Without abs() a negative base with a fractional
        // exponent would give not-a-number.
        if (index == 2)
            rho = 0.92 / std::pow(std::pow(std::abs(std::cos(theta)), 4.5) +
                                      std::pow(std::abs(std::sin(theta)), 4.5),
                                  2.0 / 9.0);
        const QPointF p(rho * std::cos(theta), rho * std::sin(theta));
        if (n == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

bool activityAnimationsDisabled(const QWidget* context) {
    return MediaQuery::of(context).disableAnimations;
}
} // namespace

namespace activity_rules {
double phaseAt(std::chrono::microseconds time, std::chrono::milliseconds period) {
    const auto p = std::chrono::duration_cast<std::chrono::microseconds>(period).count();
    if (p <= 0) return 0;
    // The remainder keeps the sign of a negative time, so p is added and the remainder taken
    // again: -800 ms in a 3200 ms period becomes 2400 ms, phase 0.75. Whole microseconds up to the
    // division keep large times exact.
    const auto t = ((time.count() % p) + p) % p;
    return double(t) / double(p);
}

double arcStrokeWidth(double side) {
    return std::clamp(side / 9.0, 1.5, 4.0);
}
// The radius runs to the middle of the stroke, so the ring's outer edge spans 5/6 of the side: for
// 24, (20 - 2.67) / 2 is about 8.67.
double arcRadius(double side) {
    return (side * 0.8333333333333334 - arcStrokeWidth(side)) / 2.0;
}

// v swings from 0 to 1 and back twice per period. At p = 0.25 it is 1, giving start 0.89 and sweep
// 0.62. At p = 0 the sweep is 0.1, and at p = 1 it is the same three whole turns on, so the loop
// closes without a jump.
ArcPose arcPose(double p) {
    const double v = (1 - std::cos(4 * M_PI * p)) / 2;
    return {3 * p + 0.14 * v, 0.1 + 0.52 * v};
}

double arcPulse(double p) {
    return 0.3 + 0.5 * (1 - std::cos(4 * M_PI * p)) / 2;
}

double relayVisibility(double rise, std::optional<double> presence) {
    return std::min(rise, presence.value_or(1.0));
}

// The two branches meet at 1 when q = 0.25, and the shape rests for the second half of its cycle:
// 300 ms up, 300 ms down and 600 ms still in the relay's period.
double relayLift(double q) {
    if (q < 0.25) return relayHopCurve().transform(q / 0.25);
    if (q < 0.5) return 1 - relayHopCurve().transform(q / 0.25 - 1);
    return 0;
}

double relayShapePhase(double p, int index) {
    const double q = std::fmod(p - index / 6.0, 1.0);
    // fmod() keeps the sign, so a shape whose turn has not come yet is negative: p = 0.1 with
    // index 2 gives -0.233, wrapped to 0.767.
    return q < 0 ? q + 1 : q;
}

double riseAt(std::chrono::microseconds elapsed) {
    const double t = double(elapsed.count()) / 1000.0 / double(risePeriod.count());
    if (t >= 1) return 1;
    return Curves::easeOutCubic()->transform(std::max(0.0, t));
}

const std::array<QPainterPath, 3>& relayShapes() {
    static const std::array<QPainterPath, 3> shapes = {relayOutline(0), relayOutline(1), relayOutline(2)};
    return shapes;
}

// Each segment has its own window in the loop, 0 to 0.6 and 0.45 to 1, so the two can overlap.
// Start and end follow the same eased e at different rates, which makes the segment stretch and
// shrink. Both are empty at L = 0 and L = 1, so the loop repeats without a jump.
std::optional<BarSegment> loadingBarSegment(int index, double L) {
    double start = 0, end = 0;
    if (index == 0) {
        static const Cubic curve(0.65, 0.8, 0.35, 0.95);
        const double e = curve.transform(std::clamp(L / 0.6, 0.0, 1.0));
        // e = 0.5 gives 0.325 to 0.95. At e = 0 both ends clamp to 0 and at e = 1 both clamp to 1,
        // which is an empty segment.
        start = -0.35 + 1.35 * e;
        end = 1.9 * e;
    } else {
        static const Cubic curve(0.15, 0.55, 0.5, 1.0);
        const double e = curve.transform(std::clamp((L - 0.45) / 0.55, 0.0, 1.0));
        start = -2 + 3.07 * e;
        end = 1.08 * e;
    }
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    if (!(start < end)) return std::nullopt;
    return BarSegment{start, end};
}

double progressFraction(double value) {
    // Not-a-number fails the comparisons in clamp() and would come out unchanged, so it is caught
    // first.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

// Rounds to the nearest whole percent, so 0.996 already reads 100%.
QString progressText(double value) {
    return QString::number(std::lround(progressFraction(value) * 100)) + QStringLiteral("%");
}
} // namespace activity_rules

// ---- presence ----

ActivityPresence::ActivityPresence(Animation* presence, QWidget* host)
    : Scope(host, scopeKind()), presence_(presence) {}

void ActivityPresence::setPresence(Animation* presence) {
    if (presence == presence_) return;
    presence_ = presence;
    notifyDependents(changeEventType());
}

Animation* ActivityPresence::maybeOf(const QWidget* context) {
    auto* scope = nearestScope<ActivityPresence>(context);
    return scope ? scope->presence() : nullptr;
}

// ---- spinner ----

ActivityIndicator::ActivityIndicator(const Params& params, QWidget* parent)
    : QWidget(parent), params_(params) {
    setObjectName(params.relay ? "activity-indicator-relay" : "activity-indicator");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ActivityIndicator::~ActivityIndicator() = default;

// A relay ignores params_.size; an arc without one falls back to the icon theme's size and then to
// 24.
double ActivityIndicator::side() const {
    if (params_.relay) return 0.8 * emptyIllustrationDimensionOf(this);
    if (params_.size) return *params_.size;
    return IconTheme::of(this).size.value_or(24.0);
}

QSize ActivityIndicator::sizeHint() const {
    const int s = int(std::ceil(side()));
    return {s, s};
}

double ActivityIndicator::phase() const {
    return activity_rules::phaseAt(FrameClock::instance().now(),
                                   params_.relay ? activity_rules::relayPeriod : activity_rules::arcPeriod);
}

// Only a relay gets a riseStart_, so for an arc this stays 0 while animations are enabled;
// paintArc() does not read it.
double ActivityIndicator::rise() const {
    if (activityAnimationsDisabled(this) || riseDone_) return 1;
    if (!riseStart_) return 0;
    return activity_rules::riseAt(FrameClock::instance().now() - *riseStart_);
}

double ActivityIndicator::visibility() const {
    std::optional<double> presence;
    if (presence_) presence = presence_->value();
    return activity_rules::relayVisibility(rise(), presence);
}

bool ActivityIndicator::isTicking() const {
    return ticker_ && ticker_->isActive();
}

// The ticker is made on the first show and reused after. riseStart_ is set once and kept over
// hiding, so a relay shown again does not grow in anew.
void ActivityIndicator::startTicking() {
    if (!ticker_) {
        ticker_ = std::make_unique<Ticker>([this](std::chrono::microseconds) {
            // With animations disabled rise() is 1, so the first tick ends the grow-in, and
            // enabling them later does not start it.
            if (params_.relay && !riseDone_ && rise() >= 1) riseDone_ = true;
            update();
        });
        ticker_->setContext(this);
    }
    if (params_.relay && !riseStart_) riseStart_ = FrameClock::instance().now();
    if (!ticker_->isActive()) ticker_->start();
}

void ActivityIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followPresence();
    startTicking();
}

void ActivityIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (ticker_) ticker_->stop();
}

void ActivityIndicator::followPresence() {
    Animation* presence = ActivityPresence::maybeOf(this);
    if (presence == presence_) return;
    // Otherwise the old animation would go on repainting this widget. On the first call the
    // connection is empty and disconnect() does nothing.
    disconnect(presenceConnection_);
    presence_ = presence;
    if (presence)
        presenceConnection_ =
            connect(presence, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
}

bool ActivityIndicator::event(QEvent* event) {
    if (event->type() == ActivityPresence::changeEventType() || event->type() == QEvent::ParentChange)
        followPresence();
    // The icon theme can change side() and the media query can switch animations off, so both the
    // size hint and the picture are refreshed.
    if (event->type() == IconTheme::changeEventType() || event->type() == MediaQuery::changeEventType()) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = colorScheme(this).primary;
    const bool reduced = activityAnimationsDisabled(this);
    if (params_.relay)
        paintRelay(painter, color, reduced);
    else
        paintArc(painter, color, reduced);
}

void ActivityIndicator::paintArc(QPainter& painter, const QColor& color, bool reduced) const {
    const double s = std::min(width(), height());
    const double w = activity_rules::arcStrokeWidth(s);
    const double r = activity_rules::arcRadius(s);
    if (r <= 0) return;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF circle(centre - QPointF(r, r), QSizeF(2 * r, 2 * r));
    QColor track = color;
    track.setAlphaF(color.alphaF() * 0.2);
    painter.setPen(QPen(track, w));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    const double p = phase();
    if (reduced) {
        QColor pulse = color;
        pulse.setAlphaF(color.alphaF() * activity_rules::arcPulse(p));
        painter.setPen(QPen(pulse, w));
        painter.drawEllipse(circle);
        return;
    }
    const activity_rules::ArcPose pose = activity_rules::arcPose(p);
    QPen pen(color, w);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt turns counter-clockwise in sixteenths of a degree; the arc turns clockwise from 3 o'clock.
    const double startDeg = std::fmod(pose.start, 1.0) * 360.0;
    const double sweepDeg = pose.sweep * 360.0;
    painter.drawArc(circle, int(std::lround(-startDeg * 16)), int(std::lround(-sweepDeg * 16)));
}

void ActivityIndicator::paintRelay(QPainter& painter, const QColor& color, bool reduced) const {
    const double vis = visibility();
    const double s = std::min(width(), height());
    if (vis <= 0 || s <= 0) return;
    const double k = std::min(3 * vis, 1.0);
    painter.translate(width() / 2.0, height() / 2.0);
    // The drawing below uses a 160-unit square centred on the origin. At side 96 and visibility
    // 0.5 the scale is 0.3, so a shape of radius 20 comes out at 6 pixels.
    painter.scale(s / 160.0 * vis, s / 160.0 * vis);
    painter.setPen(Qt::NoPen);
    const double p = phase();
    for (int i = 0; i < 3; ++i) {
        const double x = (i - 1) * 52.0;
        const double q = activity_rules::relayShapePhase(p, i);
        QColor ground = color;
        ground.setAlphaF(color.alphaF() * 0.4 * k);
        painter.setBrush(ground);
        painter.drawPath(roundedSuperellipsePath(QRectF(QPointF(x - 22, 38), QPointF(x + 22, 44)),
                                                 BorderRadius::circular(3)));
        const double lift = reduced ? 0 : activity_rules::relayLift(q);
        double alpha = color.alphaF() * k;
        // Each shape fades between 0.4 at its phase 0 and 1 at 0.5, so the pulse still runs from
        // shape to shape.
        if (reduced) alpha *= 0.4 + 0.6 * (1 - std::cos(kActivityTau * q)) / 2;
        QColor fill = color;
        fill.setAlphaF(std::clamp(alpha, 0.0, 1.0));
        painter.save();
        // y points down: a shape rests at 6 and peaks at -24. The unit path is then scaled to a
        // radius of 20, and restore() undoes both before the next shape.
        painter.translate(x, 6 - 30 * lift);
        painter.scale(20, 20);
        painter.setBrush(fill);
        painter.drawPath(activity_rules::relayShapes()[std::size_t(i)]);
        painter.restore();
    }
}

// ---- loading bar ----

LoadingBar::LoadingBar(bool visible, QWidget* parent)
    : QWidget(parent),
      presence_(new AnimationController(
          {.duration = 240ms, .reverseDuration = 200ms, .value = visible ? 1.0 : 0.0}, this)),
      height_(new CurvedAnimation(presence_, cubic(0.215, 0.61, 0.355, 1.0), cubic(0.42, 0.0, 0.58, 1.0))),
      loop_(new AnimationController(1800ms, this)), visible_(visible) {
    setObjectName("loading-bar");
    // The animation was made without a parent, so this ties its lifetime to the bar.
    height_->setParent(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(presence_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(loop_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    // The loop runs on through the shrinking and stops here, when the layout can also take back
    // the 3 pixels.
    connect(presence_, &Animation::statusChanged, this, [this](AnimationStatus status) {
        if (status != AnimationStatus::dismissed) return;
        loop_->stop();
        updateGeometry();
        update();
    });
}

LoadingBar::~LoadingBar() = default;

void LoadingBar::setBarVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (visible) {
        updateGeometry();
        // A hidden bar leaves starting the loop to showEvent().
        if (isVisible()) loop_->repeat();
        presence_->forward();
    } else {
        presence_->reverse();
    }
}

double LoadingBar::heightFactor() const {
    return height_->value();
}
double LoadingBar::loop() const {
    return loop_->value();
}
bool LoadingBar::isLooping() const {
    return loop_->isRunning();
}

// The full 3 pixels are reserved for the whole grow and shrink; the height animates in painting
// alone, so the layout moves once at each end.
QSize LoadingBar::sizeHint() const {
    if (!visible_ && presence_->isDismissed()) return {0, 0};
    return {0, 3};
}

void LoadingBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (visible_ || !presence_->isDismissed()) loop_->repeat();
}

void LoadingBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    loop_->stop();
    // Hidden, a bar holds no ticker: a grow or shrink in progress jumps to its end.
    if (presence_->isAnimating()) presence_->setValue(visible_ ? 1.0 : 0.0);
}

void LoadingBar::paintEvent(QPaintEvent*) {
    const double h = heightFactor();
    if (h <= 0 || width() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor color = colorScheme(this).primary;
    const double barHeight = 3 * h;
    // Full opacity comes at a quarter of the height: at h = 0.1 the bar is 0.3 pixels tall and f
    // is 0.4.
    const double f = std::min(4 * h, 1.0);
    const double W = width();
    QColor track = color;
    track.setAlphaF(color.alphaF() * 0.2 * f);
    painter.fillRect(QRectF(0, 0, W, barHeight), track);
    const double L = loop();
    if (activityAnimationsDisabled(this)) {
        QColor pulse = color;
        pulse.setAlphaF(color.alphaF() * f * (0.3 + 0.5 * (1 - std::cos(kActivityTau * L)) / 2));
        painter.fillRect(QRectF(0, 0, W, barHeight), pulse);
        return;
    }
    QColor fill = color;
    fill.setAlphaF(color.alphaF() * f);
    painter.setBrush(fill);
    for (int i = 0; i < 2; ++i) {
        if (auto segment = activity_rules::loadingBarSegment(i, L)) {
            const QRectF r(QPointF(segment->start * W, 0), QPointF(segment->end * W, barHeight));
            painter.drawPath(roundedSuperellipsePath(r, BorderRadius::circular(barHeight / 2)));
        }
    }
}

// ---- determinate bar ----

LinearProgressIndicator::LinearProgressIndicator(const Params& params, QWidget* parent)
    : QWidget(parent), params_(params) {
    setObjectName("linear-progress");
    installKitAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgressIndicator::setValue(double value) {
    const double before = fraction();
    params_.value = value;
    // Compares the clamped fractions, so going from 1.2 to 1.5 repaints nothing, though value()
    // returns the new number.
    if (fraction() != before) update();
}

void LinearProgressIndicator::setTrackColor(const QColor& color) {
    if (color == params_.trackColor) return;
    params_.trackColor = color;
    update();
}

double LinearProgressIndicator::fraction() const {
    return activity_rules::progressFraction(params_.value);
}

KitAccessibleInfo LinearProgressIndicator::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::ProgressBar;
    info.value = activity_rules::progressText(params_.value);
    return info;
}

QSize LinearProgressIndicator::sizeHint() const {
    return {0, int(std::ceil(params_.height))};
}
QSize LinearProgressIndicator::minimumSizeHint() const {
    return sizeHint();
}

void LinearProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF full(rect());
    const BorderRadius pill = BorderRadius::circular(1000);
    const QColor track =
        params_.trackColor.isValid() ? params_.trackColor : colorScheme(this).surfaceContainerHighest;
    painter.setBrush(track);
    painter.drawPath(roundedSuperellipsePath(full, pill));
    const double f = fraction();
    if (f <= 0) return;
    const double w = full.width() * f;
    // QRectF::right() is x plus width, without the minus one of QRect: in 200 pixels at 0.25 the
    // right-to-left bar starts at 150 and is 50 wide.
    const QRectF bar = layoutDirection() == Qt::RightToLeft ? QRectF(full.right() - w, 0, w, full.height())
                                                            : QRectF(0, 0, w, full.height());
    painter.setBrush(params_.color.isValid() ? params_.color : colorScheme(this).primary);
    painter.drawPath(roundedSuperellipsePath(bar, pill));
}

} // namespace vessa
