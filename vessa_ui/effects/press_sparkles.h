#pragma once
// The sparkle ripples of one press surface: a noise-textured ring that grows from the press point
// across the surface and fades, each running once. The collection notifies on every frame of any
// sparkle so that the surface repaints; the surface paints them clipped to its shape.
//
// The ring is drawn on the CPU from the same 28 values a sparkle shader would take
// (`sparkleUniforms`), so its motion follows them exactly.
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class QPainter;

namespace vessa {

class AnimationController;

// One sparkle's nominal duration (before the platform's animation setting).
constexpr std::chrono::milliseconds kSparkleDuration{617};

// The progress curves of a sparkle at controller value t in [0, 1].
double sparkleRadiusScale(double t);
double sparkleAlpha(double t);
double sparkleTurbulenceAlpha(double t);

// The sparkle's 28 values at t, in order: colour (4), alpha, sparkle alpha, blur, radius scale,
// centre (2), maximum radius, resolution scale (2), noise scale (2), noise phase, three turbulence
// circles (2 each) and three rotations (cos, sin each). `position` is local to the surface widget
// (none: centred), `origin` the widget's origin relative to the surface rectangle of `size`.
std::array<double, 28> sparkleUniforms(double t, double seed, QSizeF size, std::optional<QPointF> position,
                                       QPointF origin, const QColor& color);

class PressSparkles : public QObject {
    Q_OBJECT
public:
    explicit PressSparkles(QObject* parent = nullptr);
    ~PressSparkles() override;

    // Starts a sparkle at `position` (none: from the centre) that runs for `duration`; zero ends it
    // at once.
    void start(std::optional<QPointF> position, std::chrono::milliseconds duration);
    // Paints every live sparkle in start order in `rect` (the surface rectangle in the painter's
    // coordinates); `origin` is where the surface widget's (0, 0) lies in them.
    void paint(QPainter* painter, const QRectF& rect, QPointF origin, const QColor& color) const;

    bool isEmpty() const { return sparkles_.empty(); }
    std::size_t count() const { return sparkles_.size(); }
    // Ends every sparkle at once; notifies unless there were none.
    void clear();

Q_SIGNALS:
    void changed();

private:
    struct Sparkle;
    void remove(Sparkle* sparkle);
    void retire(std::unique_ptr<Sparkle> sparkle);

    std::mt19937 random_;
    std::vector<std::unique_ptr<Sparkle>> sparkles_;
    std::vector<std::unique_ptr<Sparkle>> retired_;
};

} // namespace vessa
