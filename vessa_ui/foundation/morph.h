#pragma once
// Shape morphing: two rounded polygons measured by length, their corners paired into a progress
// mapping, and their outlines cut so that curves match one to one; a morph interpolates the pairs.
#include "vessa_ui/foundation/rounded_polygon.h"

#include <QPainterPath>

#include <utility>
#include <vector>

namespace vessa::shapes {

constexpr double angleEpsilon = 1e-6;

// Lengths of cubics as three-chord polylines.
class LengthMeasurer {
public:
    double measureCubic(const Cubic& c) const;
    // The t at which the chords reach length m, 1 when they never do.
    double findCubicCutPoint(const Cubic& c, double m) const;
};

struct ProgressableFeature {
    double progress = 0;
    // A feature of the measured polygon (identity matters when pairing).
    const Feature* feature = nullptr;
};

class MeasuredCubic {
public:
    MeasuredCubic(const Cubic& cubic, double startOutlineProgress, double endOutlineProgress,
                  const LengthMeasurer& measurer = {});

    const Cubic& cubic() const { return cubic_; }
    double startOutlineProgress() const { return start_; }
    double endOutlineProgress() const { return end_; }
    double measuredSize() const { return measuredSize_; }
    void updateProgressRange(double startOutlineProgress, double endOutlineProgress);
    std::pair<MeasuredCubic, MeasuredCubic> cutAtProgress(double cutOutlineProgress) const;

private:
    Cubic cubic_;
    double start_, end_;
    double measuredSize_;
};

class MeasuredPolygon {
public:
    static MeasuredPolygon measurePolygon(const RoundedPolygon& polygon);

    const std::vector<MeasuredCubic>& cubics() const { return cubics_; }
    const std::vector<ProgressableFeature>& features() const { return features_; }
    // The outline restarted at progress c, progress values shifted by -c (mod 1).
    MeasuredPolygon cutAndShift(double cuttingPoint) const;

private:
    MeasuredPolygon(std::vector<ProgressableFeature> features, const std::vector<Cubic>& cubics,
                    const std::vector<double>& outlineProgress);

    std::vector<ProgressableFeature> features_;
    std::vector<MeasuredCubic> cubics_;
};

// A monotone mapping between two progress lists (each may wrap past 1 once).
class DoubleMapper {
public:
    explicit DoubleMapper(const std::vector<std::pair<double, double>>& mappings);
    static const DoubleMapper& identity();

    double map(double x) const;
    double mapBack(double x) const;

private:
    std::vector<double> sourceValues_, targetValues_;
};

double linearMap(const std::vector<double>& xValues, const std::vector<double>& yValues, double x);
double progressDistance(double p1, double p2);
bool progressInRange(double progress, double start, double end);

DoubleMapper featureMapper(const std::vector<ProgressableFeature>& features1,
                           const std::vector<ProgressableFeature>& features2);

class Morph {
public:
    Morph(const RoundedPolygon& start, const RoundedPolygon& end);

    // The outline at `progress`, closed.
    std::vector<Cubic> asCubics(double progress) const;
    QPainterPath toPath(double progress) const { return cubicsPath(asCubics(progress)); }
    const std::vector<std::pair<Cubic, Cubic>>& matches() const { return matches_; }

private:
    std::vector<std::pair<Cubic, Cubic>> matches_;
};

} // namespace vessa::shapes
