#pragma once
// Where a bottom snap sheet is: its height over the keyboard, its two stops, the state it is in
// (resting, held under a finger, settling on a spring), the decision after a release, and the
// measuring of content that sizes the sheet. No widgets: the sheet's viewport lays out and paints from
// it, the route supplies the presentation it moves when the sheet is dragged below its first stop.
//
// Heights are logical pixels upward from the bottom of the sheet's viewport, above the keyboard;
// velocities are pixels per second, positive when the sheet grows.
#include "vessa_ui/foundation/simulation.h"

#include <QObject>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <variant>

namespace vessa {

class BoolNotifier;
class DoubleNotifier;
class Ticker;

// ω of every sheet spring: √(1000/3).
inline const double kSheetOmega = std::sqrt(1000.0 / 3.0);
// A release is projected this far ahead (deceleration rate 0.99).
inline constexpr double kSheetProjectionTime = 0.99 / (1 - 0.99) / 1000;
inline constexpr double kSheetEpsilon = 1e-10;
inline constexpr std::array<double, 2> kSheetStopFractions{0.5625, 0.9};

// The smooth ramp: a max(v, 0) rounded over [−c, c].
double sheetRamp(double v, double c);

struct SheetLaunch {
    double damping = 1;
    double velocity = 0;
    bool operator==(const SheetLaunch&) const = default;
};
// The spring for a release of `velocity` with the target `displacement` away: a velocity pointing
// away is dropped; eased releases soften the damping and cap the speed at 0.75 ω |a|.
SheetLaunch sheetLaunch(double displacement, double velocity, bool eased);

// The sheet's spring towards `target` from `startOffset` (offset from the target) at `startVelocity`.
class SheetSpring : public Simulation {
public:
    SheetSpring(double target, double startOffset, double startVelocity, double damping, Tolerance tolerance);
    double offsetAt(double t) const;
    double velocityAt(double t) const;
    double x(double t) const override;
    double dx(double t) const override { return velocityAt(t); }
    bool isDone(double t) const override;

private:
    double target_, x0_, v0_, zeta_, damped_;
};

inline constexpr Tolerance kSheetSettleTolerance{0.5, 0.001, 10};

// What the model asks of its route: the presentation (0 hidden, 1 shown) and the moves on it.
class SnapSheetPresentation {
public:
    virtual ~SnapSheetPresentation() = default;
    virtual double presentationValue() const = 0;
    // The sheet is closing.
    virtual bool presentationReversing() const = 0;
    // Sets the presentation and returns it.
    virtual double dragPresentation(double value) = 0;
    // Springs the presentation back to 1 at `velocity` (presentation units per second).
    virtual void restorePresentation(double velocity) = 0;
    virtual void closeSheet(double velocity) = 0;
};

class SheetModel : public QObject {
    Q_OBJECT
public:
    struct Resting {
        int index = 0;
    };
    struct Holding {
        double base = 0;
        double pull = 0;
        bool dragging = false;
    };
    struct Settling {
        int index = 0;
        double offset = 0;
        double velocity = 0;
        double damping = 1;
    };
    using Activity = std::variant<Resting, Holding, Settling>;

    SheetModel(SnapSheetPresentation* route, bool fitsContent, QObject* parent = nullptr);
    ~SheetModel() override;

    // ---- queries ----
    std::array<double, 2> stops() const;
    double minHeight() const { return stops()[0]; }
    double height() const { return heightIn(stops()); }
    // 0..1 from the nominal lower stop to the nominal top stop.
    double reach() const;
    // 0..1: how much the sheet shows its floating-card look.
    double floatAmount() const;
    double slackFor(double height) const;
    bool isOpen() const;
    double scale() const;
    double toContent(double value) const;
    const Activity& activity() const { return activity_; }
    bool fitsContent() const { return fitsContent_; }
    double viewportHeight() const { return viewportHeight_; }
    double viewportWidth() const { return viewportWidth_; }
    double keyboardInset() const { return keyboardInset_; }
    double fitHeight() const { return fitHeight_; }
    double layoutLimit() const { return layoutLimit_; }
    double requestedHeight() const { return requestedHeight_; }
    double contentHeight() const { return contentHeight_; }
    void setContentHeight(double height) { contentHeight_ = height; }
    std::optional<double> measureAt() const { return measureAt_; }
    // Takes the pending measuring request.
    std::optional<double> takeMeasureAt() { return std::exchange(measureAt_, std::nullopt); }
    bool presentationDragged() const { return presentationDragged_; }

    BoolNotifier* moving() const { return moving_; }
    BoolNotifier* open() const { return open_; }
    DoubleNotifier* lift() const { return lift_; }
    bool isTicking() const;

    // ---- layout ----
    // Stores the viewport and returns the height to lay the content out for.
    double beginLayout(double height, double width, double keyboard);
    void endLayout();
    void fitContent();
    bool releaseLimit();
    void measured(double measuredHeight, double probeHeight);

    // ---- gestures ----
    void fingerDown();
    // Returns the part of `delta` (positive when the finger moves up, content coordinates) consumed.
    double dragBy(double delta, bool stretches = false);
    void dragEnd(double velocity);
    void settleTowards(double direction);
    void stop();

    // The presentation moved (the route tells the model).
    void presentationChanged();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    double top() const;
    double stretchExtent(double stopHeight) const;
    double heightIn(const std::array<double, 2>& stops) const;
    double tallestRoom() const;
    void tick();
    void settleTo(int index, double velocity);
    void rest(int index);
    void stopTicker();
    void notifyChanged();
    void syncOpen();
    void syncLift();
    void hold(bool dragging);
    double dragSheet(double d, bool stretches);
    void dragEndSheet(double v);
    void closeAt(double v, double low);
    bool refit(double fit);
    void keepSettlingFrom(double h);
    void measureBeforeMoving();

    SnapSheetPresentation* route_;
    bool fitsContent_;
    std::unique_ptr<Ticker> ticker_;
    std::optional<double> lastTick_;
    bool disposed_ = false;
    BoolNotifier* moving_;
    BoolNotifier* open_;
    bool openScheduled_ = false;
    DoubleNotifier* lift_;
    bool presentationDragged_ = false;
    double viewportHeight_ = 0, viewportWidth_ = 0, keyboardInset_ = 0;
    double fitHeight_ = std::numeric_limits<double>::infinity();
    double filledHeight_ = 0;
    std::optional<double> measureAt_;
    double requestedHeight_ = 0;
    double layoutLimit_ = 0;
    double contentHeight_ = 0;
    Activity activity_ = Resting{0};
    std::optional<double> grabScale_;
    bool inLayout_ = false;
};

} // namespace vessa
