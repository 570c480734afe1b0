/*
 * Computes a bottom sheet's height over the keyboard from the viewport, the fitted content and one
 * current activity: resting, held or settling. Stops and height are derived on demand, so a new
 * viewport or fit moves them without a stored height. Drags turn the activity into a hold, the
 * release picks a stop or closing, and a ticker steps the spring until it rests. Below the first
 * stop, drags move the route's presentation instead. A layout pass runs from beginLayout() to
 * endLayout(); in between, changes of the open state are put off until after the frame.
 */
#include "vessa_ui/overlays/snap_sheet_model.h"

#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"

#include <algorithm>

namespace vessa {

namespace {
constexpr double kSheetTopMargin = 10;
// Upper bound for the half-width of the rounding in top().
constexpr double kSheetTopSoftening = 120;
constexpr double kSheetStretchRoom = 100;
constexpr double kSheetStretchResistance = 0.55;
// Keeps the stretch below its full extent in hold(), where the inverse would otherwise divide by
// zero.
constexpr double kSheetHoldCap = 0.99;
constexpr double kSheetFloatKeyboardFade = 120;
constexpr double kSheetFloatInset = 16;
constexpr double kSheetFloatBottom = 8;

// settleTo() and tick() both read this clock, so the first step measures from the start of the
// settling.
double sheetFrameMicros() {
    return double(FrameClock::instance().now().count());
}
} // namespace

// The parabola meets both straight parts without a step: at v = c it gives c, at v = -c it gives
// 0. With c = 120, v = 0 gives 30. A c of 0 never reaches the division.
double sheetRamp(double v, double c) {
    if (v >= c) return v;
    if (v <= -c) return 0;
    return (v + c) * (v + c) / (4 * c);
}

SheetLaunch sheetLaunch(double a, double v, bool eased) {
    if (a == 0 || v == 0 || (v > 0) != (a > 0)) return {1, 0};
    // Speed relative to ω|a|. Eased damping falls from 1 to 0.8 as r goes from 0 to 0.3: for a =
    // 100, ω|a| is about 1826, so a release at 274 has r = 0.15 and damping 0.9.
    const double r = std::abs(v) / (kSheetOmega * std::abs(a));
    const double sign = v > 0 ? 1 : -1;
    if (!eased) return {1, sign * std::min(r, 1.0) * kSheetOmega * std::abs(a)};
    return {1 - (1 - 0.8) * std::min(r / 0.3, 1.0), sign * std::min(r, 0.75) * kSheetOmega * std::abs(a)};
}

SheetSpring::SheetSpring(double target, double startOffset, double startVelocity, double damping,
                         Tolerance tolerance)
    : Simulation(tolerance), target_(target), x0_(startOffset), v0_(startVelocity), zeta_(damping),
      damped_(damping < 1 ? kSheetOmega * std::sqrt(1 - damping * damping) : 0) {}

// Damping of 1 or more uses the critically damped solution; damped_ is 0 there and must not be
// divided by.
double SheetSpring::offsetAt(double t) const {
    const double w = kSheetOmega;
    if (zeta_ >= 1) return (x0_ + (v0_ + w * x0_) * t) * std::exp(-w * t);
    const double c = (v0_ + zeta_ * w * x0_) / damped_;
    return std::exp(-zeta_ * w * t) * (x0_ * std::cos(damped_ * t) + c * std::sin(damped_ * t));
}

double SheetSpring::velocityAt(double t) const {
    const double w = kSheetOmega;
    if (zeta_ >= 1) return (v0_ - w * (v0_ + w * x0_) * t) * std::exp(-w * t);
    const double c = (v0_ + zeta_ * w * x0_) / damped_;
    const double cosT = std::cos(damped_ * t), sinT = std::sin(damped_ * t);
    return std::exp(-zeta_ * w * t) *
           (-zeta_ * w * (x0_ * cosT + c * sinT) + (-x0_ * damped_ * sinT + c * damped_ * cosT));
}

// Both must be small: an underdamped spring crosses its target at speed, and stops for an instant
// away from it.
bool SheetSpring::isDone(double t) const {
    return nearZero(offsetAt(t), tolerance().distance) && nearZero(velocityAt(t), tolerance().velocity);
}

double SheetSpring::x(double t) const {
    return isDone(t) ? target_ : target_ + offsetAt(t);
}

// ---- model ----

SheetModel::SheetModel(SnapSheetPresentation* route, bool fitsContent, QObject* parent)
    : QObject(parent), route_(route), fitsContent_(fitsContent) {
    moving_ = new BoolNotifier(false, this);
    open_ = new BoolNotifier(false, this);
    lift_ = new DoubleNotifier(0.0, this);
    ticker_ = std::make_unique<Ticker>([this](std::chrono::microseconds) { tick(); });
}

SheetModel::~SheetModel() {
    dispose();
}

// Safe to repeat. Afterwards settleTo() no longer starts the ticker and a pending frame callback
// no longer publishes.
void SheetModel::dispose() {
    if (disposed_) return;
    disposed_ = true;
    ticker_->stop();
}

bool SheetModel::isTicking() const {
    return ticker_->isActive();
}

// The highest edge, measured from the viewport's bottom. Without a keyboard it is 0.9 H; a rising
// keyboard lifts it smoothly to 10 below the top. For H = 800, g is 70: K = 0 gives 720, K = 70
// gives 772.5, K = 300 gives 790.
double SheetModel::top() const {
    const double H = viewportHeight_, K = keyboardInset_;
    const double t0 = std::max(H - kSheetTopMargin, 0.0);
    const double g = t0 - 0.9 * H;
    // An infinite viewport makes g NaN, which clamp would pass on.
    const double c = std::isnan(g) ? kSheetTopSoftening : std::clamp(g, 0.0, kSheetTopSoftening);
    return t0 - sheetRamp(g - K, c);
}

std::array<double, 2> SheetModel::stops() const {
    const double H = viewportHeight_, K = keyboardInset_;
    const double limit = top();
    std::array<double, 2> result{};
    for (std::size_t i = 0; i < 2; ++i) {
        const double f = kSheetStopFractions[i] * H;
        const double a = std::isnan(fitHeight_) ? f : std::clamp(fitHeight_, std::min(0.5625 * H, f), f);
        // The blank room under the content at this stop. The keyboard covers it before it pushes
        // the sheet up: with H = 800, a fit of 300 and K = 300, the excess is 150, the edge 600
        // and the stop 300.
        const double excess = a - std::min(fitHeight_, a);
        double edge = std::min(limit, a + sheetRamp(K - excess, excess / 2));
        // Keeps the stop from going negative when the keyboard is taller than the limit.
        edge = std::max(edge, K);
        result[i] = edge - K;
    }
    return result;
}

double SheetModel::stretchExtent(double stopHeight) const {
    return std::clamp(std::max(viewportHeight_ - kSheetTopMargin, 0.0) - keyboardInset_ - stopHeight, 0.0,
                      kSheetStretchRoom);
}

// Resting and settling are relative to a stop and follow it when it moves; a hold keeps its own
// base, clamped to the stops.
double SheetModel::heightIn(const std::array<double, 2>& s) const {
    if (const auto* r = std::get_if<Resting>(&activity_)) return s[r->index];
    if (const auto* st = std::get_if<Settling>(&activity_)) return s[st->index] + st->offset;
    const auto& h = std::get<Holding>(activity_);
    const double e = stretchExtent(s[1]);
    // The rubber band nears e but never reaches it: with e = 70, a pull of 70 stretches by about
    // 24.8.
    const double stretch =
        h.pull <= 0 || e <= 0 ? 0.0 : e * (1 - 1 / (1 + kSheetStretchResistance * h.pull / e));
    return std::clamp(h.base, s[0], std::max(s[0], s[1])) + stretch;
}

double SheetModel::reach() const {
    const double H = viewportHeight_;
    const double h = height();
    const double range = 0.9 * H - 0.5625 * H;
    // A viewport of no height has no range to divide by.
    if (range < kSheetEpsilon) return h >= 0.9 * H - kSheetEpsilon ? 1.0 : 0.0;
    const double r = (h - 0.5625 * H) / range;
    return std::isnan(r) ? 1.0 : std::clamp(r, 0.0, 1.0);
}

double SheetModel::floatAmount() const {
    return (1 - reach()) * (1 - std::clamp(keyboardInset_ / kSheetFloatKeyboardFade, 0.0, 1.0));
}

// In a viewport 400 wide a fully floating sheet is scaled by 0.96, which takes 16 off its width.
double SheetModel::scale() const {
    if (viewportWidth_ <= 0) return 1.0;
    return 1 - kSheetFloatInset * floatAmount() / viewportWidth_;
}

// Uses the reach alone, without the keyboard fade of floatAmount(). At width 400, reach 0 and x =
// 450, scaling takes off 18; less the 8 at the bottom, and divided by 0.96, about 10.4 remain.
double SheetModel::slackFor(double x) const {
    const double open = 1 - reach();
    const double s = viewportWidth_ <= 0 ? 1.0 : 1 - kSheetFloatInset * open / viewportWidth_;
    return std::max((x * (1 - s) - kSheetFloatBottom * open) / s, 0.0);
}

// Judges by where the sheet is heading, so settling to the top stop counts as open from its start.
// A hold counts by its base, without the stretch. When both stops coincide, the lower one is open
// too.
bool SheetModel::isOpen() const {
    const std::array<double, 2> s = stops();
    double target = 0;
    if (const auto* r = std::get_if<Resting>(&activity_))
        target = s[r->index];
    else if (const auto* st = std::get_if<Settling>(&activity_))
        target = s[st->index];
    else
        target = std::get<Holding>(activity_).base;
    return target >= s[1] - kSheetEpsilon;
}

// Converts from the scale at the last fingerDown() to the present one, as the scale changes while
// the sheet moves.
double SheetModel::toContent(double value) const {
    return value * grabScale_.value_or(scale()) / scale();
}

void SheetModel::tick() {
    auto* settling = std::get_if<Settling>(&activity_);
    if (!settling) {
        stopTicker();
        return;
    }
    const double now = sheetFrameMicros();
    const double dt = lastTick_ ? (now - *lastTick_) / 1e6 : 0.0;
    lastTick_ = now;
    // Each tick starts a new spring from the stored offset and velocity, so a refit between ticks
    // can change them. Its target is 0 because the offset is already relative to the stop.
    const SheetSpring spring(0, settling->offset, settling->velocity, settling->damping,
                             kSheetSettleTolerance);
    if (spring.isDone(dt)) {
        rest(settling->index);
        return;
    }
    settling->offset = spring.x(dt);
    settling->velocity = spring.dx(dt);
    notifyChanged();
}

void SheetModel::settleTo(int index, double velocity) {
    const double offset = height() - stops()[index];
    // Too close and too slow to be worth an animation.
    if (std::abs(offset) < 0.5 && std::abs(velocity) < 10) {
        rest(index);
        return;
    }
    // The displacement runs from the sheet to the stop, hence the opposite sign of the offset.
    const SheetLaunch launch = sheetLaunch(-offset, velocity, true);
    activity_ = Settling{index, offset, launch.velocity, launch.damping};
    measureBeforeMoving();
    moving_->setValue(true);
    // A running ticker keeps its last time, so retargeting loses no part of a frame.
    if (!ticker_->isActive() && !disposed_) {
        lastTick_ = sheetFrameMicros();
        ticker_->start();
    }
    notifyChanged();
}

// Picks the next stop strictly beyond the current height, or the outermost one when none is left.
// With stops 450 and 720, a height of 600 goes to 720 upwards and 450 downwards.
void SheetModel::settleTowards(double direction) {
    const std::array<double, 2> s = stops();
    const double h = height();
    int chosen = 0;
    if (direction > 0) {
        chosen = 1;
        for (int i = 0; i < 2; ++i)
            if (s[i] > h + kSheetEpsilon) {
                chosen = i;
                break;
            }
    } else if (direction < 0) {
        chosen = 0;
        for (int i = 1; i >= 0; --i)
            if (s[i] < h - kSheetEpsilon) {
                chosen = i;
                break;
            }
    }
    std::optional<int> target;
    if (const auto* r = std::get_if<Resting>(&activity_)) target = r->index;
    if (const auto* st = std::get_if<Settling>(&activity_)) target = st->index;
    // Compares heights rather than indexes, so coinciding stops start no new motion.
    if (target && s[*target] == s[chosen]) return;
    settleTo(chosen, 0);
}

void SheetModel::rest(int index) {
    stopTicker();
    activity_ = Resting{index};
    notifyChanged();
}

void SheetModel::stopTicker() {
    if (ticker_->isActive()) ticker_->stop();
    // Forgotten so that the next settling does not count the idle time as one long step.
    lastTick_.reset();
    moving_->setValue(false);
}

void SheetModel::notifyChanged() {
    Q_EMIT changed();
    syncOpen();
}

void SheetModel::syncOpen() {
    if (!inLayout_) {
        open_->setValue(isOpen());
        return;
    }
    // Publishing during layout would rebuild listeners mid-layout: after the frame instead.
    if (openScheduled_ || open_->value() == isOpen()) return;
    // One callback serves all changes of the frame, since it reads isOpen() anew when it runs.
    openScheduled_ = true;
    QPointer<SheetModel> self(this);
    FrameClock::instance().addPostFrameCallback([self] {
        if (!self) return;
        self->openScheduled_ = false;
        if (!self->disposed_) self->open_->setValue(self->isOpen());
    });
}

// The part of the lower stop and the keyboard not yet presented: 225 for a stop of 450 at p = 0.5.
// It is 0 once a drag has moved the presentation, and keeps its last value while the sheet closes.
void SheetModel::syncLift() {
    if (route_->presentationReversing()) return;
    const double p = route_->presentationValue();
    lift_->setValue(presentationDragged_ ? 0.0 : (1 - p) * (minHeight() + keyboardInset_));
}

void SheetModel::presentationChanged() {
    syncLift();
}

// The height is read before the activity is replaced, so the sheet stays in place. Callers notify.
void SheetModel::hold(bool dragging) {
    if (const auto* h = std::get_if<Holding>(&activity_); h && h->dragging == dragging) return;
    const std::array<double, 2> s = stops();
    const double h = height();
    stopTicker();
    const double over = h - s[1];
    const double e = stretchExtent(s[1]);
    double pull = 0;
    if (over > 0 && e > 0) {
        const double m = std::min(over, kSheetHoldCap * e);
        // The inverse of the rubber band: a stretched sheet stays where it is when grabbed.
        pull = (e / kSheetStretchResistance) * m / (e - m);
    }
    activity_ = Holding{std::min(h, s[1]), pull, dragging};
    if (dragging) measureBeforeMoving();
}

// Freezes a settling sheet where it is. The hold is not a drag, so dragEndSheet() ignores it.
void SheetModel::stop() {
    if (!std::holds_alternative<Settling>(activity_)) return;
    hold(false);
    notifyChanged();
}

void SheetModel::fingerDown() {
    grabScale_ = scale();
}

// Moves the sheet by delta at the grab scale and converts the unused rest at the new scale. A
// delta of 10 grabbed at 0.96 is 9.6; if 4.8 is used and the scale is then 1, the result is 5.2.
double SheetModel::dragBy(double delta, bool stretches) {
    const double s0 = grabScale_.value_or(scale());
    const double d = delta * s0;
    const double consumed = dragSheet(d, stretches);
    return delta - (d - consumed) / scale();
}

double SheetModel::dragSheet(double d, bool stretches) {
    // A closing sheet swallows the drag, so none of it is left for the caller.
    if (route_->presentationReversing()) return d;
    hold(true);
    const std::array<double, 2> s = stops();
    auto& held = std::get<Holding>(activity_);
    held.base = std::clamp(held.base, s[0], std::max(s[0], s[1]));
    const double low = s[0] + keyboardInset_;
    const double p = route_->presentationValue();
    double consumed = 0;
    if (d < 0) {
        // Downwards the stretch is undone first, then the base sinks to the lower stop, and only
        // the rest moves the presentation. With stops from 450, no keyboard and a base of 480, a
        // drag of -75 lowers the base by 30 and the presentation by 45 / 450 = 0.1.
        const double r = std::max(d, -held.pull);
        held.pull += r;
        double rest = d - r;
        const double b = std::max(rest, std::min(s[0] - held.base, 0.0));
        held.base += b;
        rest -= b;
        if (rest < 0 && low > 0) {
            // Below the first stop the whole sheet slides down with the finger.
            presentationDragged_ = true;
            route_->dragPresentation(std::max(p + rest / low, 0.0));
            consumed = d;
        } else {
            consumed = d - rest;
        }
    } else if (d > 0) {
        double rest = d;
        if (p < 1 && low > 0) {
            // Upwards the order is reversed: the presentation must be back at 1 before the sheet
            // grows.
            const double dp = std::min(d / low, 1 - p);
            route_->dragPresentation(p + dp);
            rest = d - dp * low;
        }
        auto& h = std::get<Holding>(activity_);
        const double b = std::min(rest, std::max(s[1] - h.base, 0.0));
        h.base += b;
        const double over = rest - b;
        if (stretches && stretchExtent(s[1]) > 0) {
            h.pull += over;
            consumed = d;
        } else {
            // What lies beyond the top stop goes back to the caller.
            consumed = d - over;
        }
    }
    notifyChanged();
    return consumed;
}

void SheetModel::dragEnd(double velocity) {
    dragEndSheet(velocity * grabScale_.value_or(scale()));
}

void SheetModel::dragEndSheet(double v) {
    const auto* held = std::get_if<Holding>(&activity_);
    if (!held || !held->dragging) return;
    if (route_->presentationReversing()) {
        hold(false);
        return;
    }
    const std::array<double, 2> s = stops();
    const double K = keyboardInset_;
    const double low = s[0] + K;
    const double p = route_->presentationValue();
    // Measured from the viewport's bottom, keyboard included, so that closing lies at 0.
    const double pos = p < 1 ? low * p : K + height();
    // The projection is 0.099 s ahead. With stops 450 and 720 and no keyboard, a release at 600
    // with -1000 projects to 501 and picks 450; one at 450 with -2500 projects to 202.5, nearer to
    // 0, and closes.
    const double projected = pos + v * kSheetProjectionTime;
    // Closing first, then the stops upwards: ties go to closing, then to the lower stop.
    int winner = -1;
    double best = std::abs(projected);
    for (int i = 0; i < 2; ++i) {
        const double distance = std::abs(s[i] + K - projected);
        if (distance < best) {
            best = distance;
            winner = i;
        }
    }
    if (winner < 0) {
        closeAt(v, low);
    } else if (p < 1) {
        // A sheet pulled partly off the screen always comes back to its lower stop.
        rest(0);
        // Dividing by the distance of the full slide turns pixels per second into presentation
        // units per second.
        route_->restorePresentation(low > 0 ? v / low : 0.0);
    } else {
        settleTo(winner, v);
    }
}

// A sheet above its lower stop shrinks to it while the route closes it; the release velocity goes
// to the route alone.
void SheetModel::closeAt(double v, double low) {
    const double p = route_->presentationValue();
    if (p >= 1 && height() > minHeight() + kSheetEpsilon)
        settleTo(0, 0);
    else
        rest(0);
    route_->closeSheet(low > 0 ? v / low : 0.0);
}

// ---- content fitting ----

double SheetModel::tallestRoom() const {
    return std::min(0.9 * viewportHeight_, top() - keyboardInset_);
}

double SheetModel::beginLayout(double height, double width, double keyboard) {
    // Stored first, because stops() and height() below depend on them.
    viewportHeight_ = height;
    viewportWidth_ = width;
    keyboardInset_ = keyboard;
    inLayout_ = true;
    const std::array<double, 2> s = stops();
    const double h = this->height();
    // Stays empty while the sheet is between stops under a finger or spring; the layout then
    // follows the current height.
    std::optional<int> index;
    if (h >= s[1] - kSheetEpsilon)
        index = 1;
    else if (const auto* r = std::get_if<Resting>(&activity_))
        index = r->index;
    // A fitting sheet measures its content against the stop's uncapped height.
    const double requested =
        index && fitsContent_ ? std::max(h, std::min(kSheetStopFractions[*index] * height, top() - keyboard))
                              : std::max(h, s[0]);
    // For H = 800 and content of 300, both stops are 450 and the sheet counts as at the top, so
    // 720 is requested and growing content can be noticed.
    requestedHeight_ = requested;
    if (!fitsContent_) {
        layoutLimit_ = requested;
    } else if (!(layoutLimit_ > requested &&
                 std::min(requested, layoutLimit_) - kSheetEpsilon > contentHeight_)) {
        layoutLimit_ = requested;
    }
    // A fitting sheet keeps an older, taller limit while its content is shorter than the request:
    // limit 720, request 450 and content 300 stay at 720, but content of 500 brings the limit to
    // 450.
    return layoutLimit_;
}

void SheetModel::measured(double measuredHeight, double probeHeight) {
    // Content that fills the probe may be taller still, so its fit is recorded as infinite.
    const bool filled = measuredHeight >= probeHeight - kSheetEpsilon;
    refit(filled ? std::numeric_limits<double>::infinity() : measuredHeight);
    // Must follow refit(), which clears it when the fit changes.
    if (filled) filledHeight_ = probeHeight;
}

bool SheetModel::refit(double fit) {
    if (fit == fitHeight_ || (std::isnan(fit) && std::isnan(fitHeight_))) return false;
    filledHeight_ = 0;
    // Taken before the new fit moves the stops, so a settling sheet continues from the same
    // height.
    const double h = height();
    fitHeight_ = fit;
    keepSettlingFrom(h);
    return true;
}

void SheetModel::keepSettlingFrom(double h) {
    auto* settling = std::get_if<Settling>(&activity_);
    if (!settling) return;
    // At height 600, a target moved from 720 to 650 changes the offset from -120 to -50; the
    // velocity is capped anew for the shorter way.
    const double offset = h - stops()[settling->index];
    const SheetLaunch launch = sheetLaunch(-offset, settling->velocity, true);
    activity_ = Settling{settling->index, offset, launch.velocity, launch.damping};
}

// Requests a measurement at the tallest room only while the content's height is unknown and
// neither the layout limit nor a filled probe has reached that room.
void SheetModel::measureBeforeMoving() {
    if (!fitsContent_ || !(std::isinf(fitHeight_) || std::isnan(fitHeight_))) return;
    const double room = tallestRoom();
    if (layoutLimit_ < room - kSheetEpsilon && filledHeight_ < room - kSheetEpsilon) measureAt_ = room;
}

// Drops a kept taller limit once the content no longer fits below the requested height; true means
// that the limit changed.
bool SheetModel::releaseLimit() {
    if (layoutLimit_ == requestedHeight_) return false;
    if (std::min(requestedHeight_, layoutLimit_) - kSheetEpsilon > contentHeight_) return false;
    layoutLimit_ = requestedHeight_;
    return true;
}

void SheetModel::fitContent() {
    // Content at the limit shows only that it is at least that tall. A known fit that reaches the
    // limit is kept: 600 survives a layout limited to 450.
    if (contentHeight_ >= layoutLimit_ - kSheetEpsilon)
        refit(fitHeight_ >= layoutLimit_ - kSheetEpsilon ? fitHeight_
                                                         : std::numeric_limits<double>::infinity());
    else
        refit(contentHeight_);
}

void SheetModel::endLayout() {
    syncLift();
    // Runs before inLayout_ is cleared, so a change of the open state is still deferred.
    syncOpen();
    inLayout_ = false;
}

} // namespace vessa
