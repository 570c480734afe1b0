#pragma once
// Progress feedback: the indeterminate spinner (a turning arc, or a "relay" of three hopping shapes
// sized like the empty-state illustration), the 3-pixel loading bar under the app bar and the
// determinate pill bar. Spinners of one look take their phase from the frame clock's time, so all of
// them turn in step whenever they were made. With animations disabled they pulse instead of moving.
// A hidden spinner or bar holds no ticker.
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/scope.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace vessa {

class Animation;
class AnimationController;
class CurvedAnimation;
class Ticker;

namespace activity_rules {
constexpr std::chrono::milliseconds arcPeriod{3200};
constexpr std::chrono::milliseconds relayPeriod{1200};
constexpr std::chrono::milliseconds risePeriod{240};

// The loop phase 0..1 of a period at `time` of the shared clock.
double phaseAt(std::chrono::microseconds time, std::chrono::milliseconds period);

// clamp(side / 9, 1.5, 4).
double arcStrokeWidth(double side);
// (side × 5/6 − stroke) / 2; nothing is drawn at 0 or less.
double arcRadius(double side);
// Start and sweep of the arc in turns at phase p: three turns and two breaths per period.
struct ArcPose {
    double start;
    double sweep;
};
ArcPose arcPose(double p);
// The alpha factor of the pulsing ring that stands in for the arc without animations.
double arcPulse(double p);

// min(rise, presence or 1).
double relayVisibility(double rise, std::optional<double> presence);
// The hop of a shape at its own phase q: up in the first quarter, down in the second.
double relayLift(double q);
// Shape i's phase: one sixth of the period after the previous one.
double relayShapePhase(double p, int index);
// The grow-in of a relay over its first 240 ms.
double riseAt(std::chrono::microseconds elapsed);
// The circle, the twelve-lobed scallop and the squircle, in unit size; built once.
const std::array<QPainterPath, 3>& relayShapes();

// The two segments of the loading bar at loop value L, as fractions of the width (start < end);
// none for a segment that is empty.
struct BarSegment {
    double start;
    double end;
};
std::optional<BarSegment> loadingBarSegment(int index, double loop);

// The shown fraction: value clamped to [0, 1], not-a-number as 0.
double progressFraction(double value);
// "40%" of the shown fraction.
QString progressText(double value);
} // namespace activity_rules

// Lets an enclosing transition grow a relay spinner in with it.
class ActivityPresence : public Scope {
    Q_OBJECT
public:
    ActivityPresence(Animation* presence, QWidget* host);
    Animation* presence() const { return presence_; }
    void setPresence(Animation* presence);
    // The nearest presence animation, or none.
    static Animation* maybeOf(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<ActivityPresence>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<ActivityPresence>::changeEventType(); }

private:
    QPointer<Animation> presence_;
};

struct ActivityIndicatorParams {
    std::optional<double> size = std::nullopt;
    bool relay = false;
};

class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    using Params = ActivityIndicatorParams;
    explicit ActivityIndicator(const Params& params = {}, QWidget* parent = nullptr);
    ~ActivityIndicator() override;

    bool relay() const { return params_.relay; }
    // The side of the square it paints in.
    double side() const;
    // Current loop phase (0..1) and, for the relay, the grow-in and the visibility.
    double phase() const;
    double rise() const;
    double visibility() const;
    bool isTicking() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startTicking();
    void paintArc(QPainter& painter, const QColor& color, bool reduced) const;
    void paintRelay(QPainter& painter, const QColor& color, bool reduced) const;
    void followPresence();

    Params params_;
    std::unique_ptr<Ticker> ticker_;
    std::optional<std::chrono::microseconds> riseStart_;
    bool riseDone_ = false;
    QPointer<Animation> presence_;
    QMetaObject::Connection presenceConnection_;
};

// A 3-pixel indeterminate bar that grows in (240 ms) while something loads and shrinks away (200 ms).
class LoadingBar : public QWidget {
    Q_OBJECT
public:
    explicit LoadingBar(bool visible = false, QWidget* parent = nullptr);
    ~LoadingBar() override;

    void setBarVisible(bool visible);
    bool barVisible() const { return visible_; }
    // The bar's grown height factor 0..1 and its loop value.
    double heightFactor() const;
    double loop() const;
    bool isLooping() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AnimationController* presence_;
    CurvedAnimation* height_;
    AnimationController* loop_;
    bool visible_;
};

// A determinate pill bar filling from the leading edge.
struct LinearProgressParams {
    double value = 0;
    QColor trackColor = QColor();
    // The filled part; the scheme's primary when invalid.
    QColor color = QColor();
    double height = 4;
};

class LinearProgressIndicator : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    using Params = LinearProgressParams;
    explicit LinearProgressIndicator(const Params& params = {}, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return params_.value; }
    void setTrackColor(const QColor& color);
    double fraction() const;

    KitAccessibleInfo accessibleInfo() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Params params_;
};

} // namespace vessa
