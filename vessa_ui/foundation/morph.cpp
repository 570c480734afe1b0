/*
 * Prepares two closed outlines so that they consist of the same number of curves, then blends the
 * paired curves point by point. Each outline is measured into a progress from 0 to 1 along its
 * length, and corners of both are paired into a mapping between the two progresses. The second
 * outline is then restarted where the first one's 0 maps to, and both are walked together and cut
 * wherever either has a curve end. Progress is circular, so distances, ranges and interpolation
 * all wrap at 1. Inconsistent progress values raise `std::invalid_argument`.
 */
#include "vessa_ui/foundation/morph.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

namespace vessa::shapes {

namespace {

double morphModulo(double v, double m) {
    return std::fmod(std::fmod(v, m) + m, m);
}

// Walks the three chords; answers (t, length walked).
std::pair<double, double> morphClosestProgress(const Cubic& cubic, double threshold) {
    double total = 0, remainder = threshold;
    Point prev{cubic.anchor0X(), cubic.anchor0Y()};
    for (int i = 1; i <= 3; ++i) {
        const double progress = i / 3.0;
        const Point point = cubic.pointOnCurve(progress);
        const double segment = (point - prev).getDistance();
        // Within a chord, t is taken as proportional to length. With three chords of length 2 and
        // a threshold of 3, the second chord has 1 left to cover: 2/3 - (1 - 1/2) / 3 = 0.5.
        if (segment >= remainder) return {progress - (1 - remainder / segment) / 3, threshold};
        remainder -= segment;
        total += segment;
        prev = point;
    }
    return {1.0, total};
}

std::string morphJoined(const std::vector<double>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
        std::string text(buffer, result.ptr);
        // A whole number is printed without a point, so 1 becomes "1.0". The letters searched for
        // leave exponents, "nan" and "inf" as they are.
        if (text.find_first_of(".eni") == std::string::npos) text += ".0";
        out += text;
    }
    return out;
}

void morphValidateProgress(const std::vector<double>& p) {
    if (p.empty()) throw std::invalid_argument("List is empty.");
    // Starting from the last value checks the list as a circle. An ascending list therefore
    // already has its one wrap at the first element, and 0.8, 0.2, 0.5 passes too, with its wrap
    // at 0.2. A lone value is compared with itself and rejected.
    double prev = p.back();
    int wraps = 0;
    for (const double curr : p) {
        // Written as a negation so that NaN is refused as well.
        if (!(curr >= 0 && curr < 1))
            throw std::invalid_argument("FloatMapping - Progress outside of range: " + morphJoined(p));
        if (!(progressDistance(curr, prev) > distanceEpsilon))
            throw std::invalid_argument("FloatMapping - Progress repeats a value: " + morphJoined(p));
        if (curr < prev && ++wraps > 1)
            throw std::invalid_argument("FloatMapping - Progress wraps more than once: " + morphJoined(p));
        prev = curr;
    }
}

// The midpoint between where the feature starts and where it ends, used as its position when
// features are compared; the feature needs at least one cubic.
Point morphRepresentativePoint(const Feature& feature) {
    const Cubic &first = feature.cubics.front(), &last = feature.cubics.back();
    return {(first.anchor0X() + last.anchor1X()) / 2, (first.anchor0Y() + last.anchor1Y()) / 2};
}

} // namespace

// The shorter way round the circle: 0.95 and 0.05 are 0.1 apart, not 0.9. Both values must lie
// between 0 and 1.
double progressDistance(double p1, double p2) {
    const double d = std::abs(p1 - p2);
    return std::min(d, 1 - d);
}

// Both ends are included. An end below the start means a range across 1: from 0.9 to 0.1 contains
// 0.95 and 0.05 but not 0.5.
bool progressInRange(double progress, double start, double end) {
    if (end >= start) return start <= progress && progress <= end;
    return progress >= start || progress <= end;
}

// ---- LengthMeasurer, MeasuredCubic

double LengthMeasurer::measureCubic(const Cubic& c) const {
    // No chord reaches an infinite threshold, so the walk runs to the end and yields the whole
    // length.
    return morphClosestProgress(c, std::numeric_limits<double>::infinity()).second;
}

double LengthMeasurer::findCubicCutPoint(const Cubic& c, double m) const {
    return morphClosestProgress(c, m).first;
}

MeasuredCubic::MeasuredCubic(const Cubic& cubic, double startOutlineProgress, double endOutlineProgress,
                             const LengthMeasurer& measurer)
    : cubic_(cubic), start_(startOutlineProgress), end_(endOutlineProgress),
      measuredSize_(measurer.measureCubic(cubic)) {
    if (end_ < start_)
        throw std::invalid_argument(
            "endOutlineProgress is expected to be equal or greater than startOutlineProgress");
}

// Moves only the range; the measured length stays, since the curve itself is unchanged.
void MeasuredCubic::updateProgressRange(double startOutlineProgress, double endOutlineProgress) {
    if (endOutlineProgress < startOutlineProgress)
        throw std::invalid_argument(
            "endOutlineProgress is expected to be equal or greater than startOutlineProgress");
    start_ = startOutlineProgress;
    end_ = endOutlineProgress;
}

std::pair<MeasuredCubic, MeasuredCubic> MeasuredCubic::cutAtProgress(double cutOutlineProgress) const {
    // Progress is turned into a share of the measured length. For a range of 0.2 to 0.6 and a
    // length of 10, a cut at 0.3 is a quarter of the way, at length 2.5. Both halves get the
    // bounded value, so their ranges meet without a gap.
    const double bounded = std::clamp(cutOutlineProgress, start_, end_);
    const double relative = (bounded - start_) / (end_ - start_);
    const double t = LengthMeasurer().findCubicCutPoint(cubic_, relative * measuredSize_);
    if (!(t >= 0 && t <= 1))
        throw std::invalid_argument("Cubic cut point is expected to be between 0 and 1.");
    const auto [c1, c2] = cubic_.split(t);
    return {MeasuredCubic(c1, start_, bounded), MeasuredCubic(c2, bounded, end_)};
}

// ---- MeasuredPolygon

MeasuredPolygon::MeasuredPolygon(std::vector<ProgressableFeature> features, const std::vector<Cubic>& cubics,
                                 const std::vector<double>& outlineProgress)
    : features_(std::move(features)) {
    // Advances only past curves that are kept, so the range of a dropped curve goes to the next
    // kept one and the ranges stay contiguous. `outlineProgress` needs one entry more than
    // `cubics`.
    double start = 0;
    for (std::size_t i = 0; i < cubics.size(); ++i) {
        // Curves of (almost) no length take no part in matching.
        if (outlineProgress[i + 1] - outlineProgress[i] > distanceEpsilon) {
            cubics_.emplace_back(cubics[i], start, outlineProgress[i + 1]);
            start = outlineProgress[i + 1];
        }
    }
    // Curves dropped at the end, or rounding, can leave the last range short of 1.
    if (!cubics_.empty()) cubics_.back().updateProgressRange(cubics_.back().startOutlineProgress(), 1);
}

MeasuredPolygon MeasuredPolygon::measurePolygon(const RoundedPolygon& polygon) {
    std::vector<Cubic> cubics;
    std::vector<std::pair<const Feature*, std::size_t>> featureToCubic;
    for (const Feature& feature : polygon.features()) {
        for (std::size_t i = 0; i < feature.cubics.size(); ++i) {
            // A corner is located by its middle cubic, such as the second of three. The index is
            // noted before the cubic is added, so it is that cubic's place in the flat list.
            if (feature.isCorner() && i == feature.cubics.size() / 2)
                featureToCubic.emplace_back(&feature, cubics.size());
            cubics.push_back(feature.cubics[i]);
        }
    }
    const LengthMeasurer measurer;
    // Running sums, one more than there are cubics: lengths 1, 3 and 4 give 0, 1, 4, 8 and,
    // divided by the total, the progresses 0, 0.125, 0.5, 1.
    std::vector<double> measures{0.0};
    measures.reserve(cubics.size() + 1);
    for (const Cubic& c : cubics) {
        const double m = measurer.measureCubic(c);
        if (!(m >= 0))
            throw std::invalid_argument("Measured cubic is expected to be greater or equal to zero");
        measures.push_back(measures.back() + m);
    }
    const double total = measures.back();
    std::vector<double> outlineProgress;
    outlineProgress.reserve(measures.size());
    for (const double m : measures)
        outlineProgress.push_back(m / total);
    std::vector<ProgressableFeature> features;
    features.reserve(featureToCubic.size());
    // A corner's progress is the middle of its cubic's range, 0.3125 for 0.125 to 0.5. The pointer
    // is kept, not a copy, so the polygon's features must outlive the result.
    for (const auto& [feature, index] : featureToCubic)
        features.push_back(
            {morphModulo((outlineProgress[index] + outlineProgress[index + 1]) / 2, 1), feature});
    return MeasuredPolygon(std::move(features), cubics, outlineProgress);
}

MeasuredPolygon MeasuredPolygon::cutAndShift(double cuttingPoint) const {
    if (!(cuttingPoint >= 0 && cuttingPoint <= 1))
        throw std::invalid_argument("Cutting point is expected to be between 0 and 1");
    // A cut this close to the start would only split off a sliver.
    if (cuttingPoint < distanceEpsilon) return *this;
    const auto target = std::find_if(cubics_.begin(), cubics_.end(), [&](const MeasuredCubic& c) {
        return c.startOutlineProgress() <= cuttingPoint && cuttingPoint <= c.endOutlineProgress();
    });
    const std::size_t index = std::size_t(target - cubics_.begin());
    const std::size_t n = cubics_.size();
    const auto [firstHalf, secondHalf] = target->cutAtProgress(cuttingPoint);
    // The curve under the cut is split, so n curves become n + 1: its second half leads, the
    // others follow in circular order and its first half closes the outline.
    std::vector<Cubic> cubics{secondHalf.cubic()};
    for (std::size_t i = 1; i < n; ++i)
        cubics.push_back(cubics_[(i + index) % n].cubic());
    cubics.push_back(firstHalf.cubic());
    // With curve ends 0.4, 0.7 and 1 and a cut at 0.5, the bounds become 0, 0.2, 0.5, 0.9, 1. The
    // outer two are set directly because the modulo would turn a final 1 into 0.
    std::vector<double> progress(n + 2);
    progress[0] = 0;
    progress[n + 1] = 1;
    for (std::size_t i = 1; i <= n; ++i)
        progress[i] = morphModulo(cubics_[(index + i - 1) % n].endOutlineProgress() - cuttingPoint, 1);
    std::vector<ProgressableFeature> features;
    features.reserve(features_.size());
    for (const ProgressableFeature& f : features_)
        features.push_back({morphModulo(f.progress - cuttingPoint, 1), f.feature});
    return MeasuredPolygon(std::move(features), cubics, progress);
}

// ---- DoubleMapper

DoubleMapper::DoubleMapper(const std::vector<std::pair<double, double>>& mappings) {
    for (const auto& [s, t] : mappings) {
        sourceValues_.push_back(s);
        targetValues_.push_back(t);
    }
    morphValidateProgress(sourceValues_);
    morphValidateProgress(targetValues_);
}

const DoubleMapper& DoubleMapper::identity() {
    // One point would fail validation, so two are given; the stretch from 0.5 back to 0 covers the
    // upper half.
    static const DoubleMapper mapper({{0.0, 0.0}, {0.5, 0.5}});
    return mapper;
}

double DoubleMapper::map(double x) const {
    return linearMap(sourceValues_, targetValues_, x);
}

double DoubleMapper::mapBack(double x) const {
    return linearMap(targetValues_, sourceValues_, x);
}

double linearMap(const std::vector<double>& xValues, const std::vector<double>& yValues, double x) {
    // For x values 0.2, 0.7 and y values 0.3, 0.9, an x of 0.95 falls in the wrapping segment from
    // 0.7 to 0.2. It is halfway along, the y segment is 0.4 long, and 0.9 + 0.2 wraps to 0.1.
    const std::size_t n = xValues.size();
    std::size_t start = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (progressInRange(x, xValues[i], xValues[(i + 1) % n])) {
            start = i;
            break;
        }
    }
    if (start == n) throw std::invalid_argument("segmentStartIndex not found.");
    const std::size_t end = (start + 1) % n;
    const double sizeX = morphModulo(xValues[end] - xValues[start], 1);
    const double sizeY = morphModulo(yValues[end] - yValues[start], 1);
    // Dividing by a nearly empty segment would magnify rounding errors, so its middle is used.
    const double position = sizeX < 0.001 ? 0.5 : morphModulo(x - xValues[start], 1) / sizeX;
    return morphModulo(yValues[start] + sizeY * position, 1);
}

// ---- Feature mapping

DoubleMapper featureMapper(const std::vector<ProgressableFeature>& features1,
                           const std::vector<ProgressableFeature>& features2) {
    // Pairs corners greedily: every pair of corners with the same convexity is a candidate, and
    // the closest are accepted first if they fit those already taken.
    struct DistanceVertex {
        double distance;
        ProgressableFeature f1, f2;
    };
    std::vector<DistanceVertex> vertices;
    for (const ProgressableFeature& f1 : features1) {
        if (!f1.feature->isCorner()) continue;
        for (const ProgressableFeature& f2 : features2) {
            if (!f2.feature->isCorner() || f1.feature->convex != f2.feature->convex) continue;
            const Point d = morphRepresentativePoint(*f1.feature) - morphRepresentativePoint(*f2.feature);
            vertices.push_back({d.dotProduct(d), f1, f2});
        }
    }
    // Squared distances order the same way as distances. The stable sort keeps ties in feature
    // order, so equal input gives equal pairs.
    std::stable_sort(vertices.begin(), vertices.end(), [](const DistanceVertex& a, const DistanceVertex& b) {
        return a.distance < b.distance;
    });
    if (vertices.empty()) return DoubleMapper::identity();
    if (vertices.size() == 1) {
        const double p1 = vertices[0].f1.progress, p2 = vertices[0].f2.progress;
        // A second point half an outline away makes the mapping a plain shift: 0.1 to 0.3 is
        // joined by 0.6 to 0.8.
        return DoubleMapper({{p1, p2}, {morphModulo(p1 + 0.5, 1), morphModulo(p2 + 0.5, 1)}});
    }
    std::vector<std::pair<double, double>> mapping;
    std::set<const Feature*> used1, used2;
    for (const DistanceVertex& v : vertices) {
        if (used1.contains(v.f1.feature) || used2.contains(v.f2.feature)) continue;
        const auto at = std::lower_bound(mapping.begin(), mapping.end(), v.f1.progress,
                                         [](const auto& m, double p) { return m.first < p; });
        if (at != mapping.end() && at->first == v.f1.progress)
            throw std::invalid_argument("There can't be two features with the same progress.");
        const std::size_t insertion = std::size_t(at - mapping.begin());
        const std::size_t n = mapping.size();
        if (n >= 1) {
            // Neighbours are taken in a circle: an insertion at the front has the last pair before
            // it. With one pair, both neighbours are that pair, which is why the order test below
            // waits for a second.
            const auto& before = mapping[(insertion + n - 1) % n];
            const auto& after = mapping[insertion % n];
            // Pairs this close would be refused by the validation in `DoubleMapper`. A skipped
            // pair leaves both features free for a later candidate.
            if (progressDistance(v.f1.progress, before.first) < distanceEpsilon ||
                progressDistance(v.f1.progress, after.first) < distanceEpsilon ||
                progressDistance(v.f2.progress, before.second) < distanceEpsilon ||
                progressDistance(v.f2.progress, after.second) < distanceEpsilon)
                continue;
            // Keep the mapping monotone (with one wrap).
            if (n > 1 && !progressInRange(v.f2.progress, before.second, after.second)) continue;
        }
        mapping.insert(mapping.begin() + std::ptrdiff_t(insertion), {v.f1.progress, v.f2.progress});
        used1.insert(v.f1.feature);
        used2.insert(v.f2.feature);
    }
    return DoubleMapper(mapping);
}

// ---- Morph

Morph::Morph(const RoundedPolygon& start, const RoundedPolygon& end) {
    const MeasuredPolygon measured1 = MeasuredPolygon::measurePolygon(start);
    const MeasuredPolygon measured2 = MeasuredPolygon::measurePolygon(end);
    const DoubleMapper mapper = featureMapper(measured1.features(), measured2.features());
    // The place on the second outline that matches the start of the first. After the shift, this
    // value must be added to return to the progress the mapper knows.
    const double cut = mapper.map(0);
    const MeasuredPolygon shifted = measured2.cutAndShift(cut);
    const auto& list1 = measured1.cubics();
    const auto& list2 = shifted.cubics();
    std::size_t i1 = 0, i2 = 0;
    std::optional<MeasuredCubic> b1, b2;
    if (i1 < list1.size()) b1 = list1[i1++];
    if (i2 < list2.size()) b2 = list2[i2++];
    while (b1 && b2) {
        // Both ends are compared in the first outline's progress. The last curve's end is set to 1
        // because the wrapping conversion would yield 0 for it.
        const double a = i1 == list1.size() ? 1.0 : b1->endOutlineProgress();
        const double b =
            i2 == list2.size() ? 1.0 : mapper.mapBack(morphModulo(b2->endOutlineProgress() + cut, 1));
        const double m = std::min(a, b);
        std::optional<MeasuredCubic> seg1, seg2, next1, next2;
        // The curve reaching further is cut at the nearer end and its rest stays for the next
        // round: with ends at 0.25 and 0.4, the second is cut at 0.25. Ends within the tolerance
        // count as equal, which avoids slivers.
        if (a > m + angleEpsilon) {
            auto [first, second] = b1->cutAtProgress(m);
            seg1 = first;
            next1 = second;
        } else {
            seg1 = b1;
            if (i1 < list1.size()) next1 = list1[i1++];
        }
        if (b > m + angleEpsilon) {
            // The cut is known in the first outline's progress, so it is mapped to the second and
            // then shifted like its curves.
            auto [first, second] = b2->cutAtProgress(morphModulo(mapper.map(m) - cut, 1));
            seg2 = first;
            next2 = second;
        } else {
            seg2 = b2;
            if (i2 < list2.size()) next2 = list2[i2++];
        }
        matches_.emplace_back(seg1->cubic(), seg2->cubic());
        b1 = next1;
        b2 = next2;
    }
}

// Blends all eight coordinates linearly: 0 gives the first outline, 1 the shifted second, and 2
// and 6 meet at 3 for a progress of 0.25.
std::vector<Cubic> Morph::asCubics(double progress) const {
    std::vector<Cubic> out;
    out.reserve(matches_.size());
    for (const auto& [a, b] : matches_) {
        std::array<double, 8> points{};
        for (std::size_t i = 0; i < 8; ++i)
            points[i] = a.points()[i] * (1 - progress) + b.points()[i] * progress;
        out.emplace_back(points);
    }
    if (!out.empty()) {
        // Rounding can part the outline's two ends, so the last end point is set to exactly the
        // first start point.
        auto points = out.back().points();
        points[6] = out.front().anchor0X();
        points[7] = out.front().anchor0Y();
        out.back() = Cubic(points);
    }
    return out;
}

} // namespace vessa::shapes
