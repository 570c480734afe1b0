#include "vessa_ui/liquid_glass_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vessa {

namespace {

long long glassBlurRuns = 0;

// Box widths whose three passes give a Gaussian of sigma.
std::array<int, 3> glassBoxRadii(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - 3.0 * wl * wl - 4.0 * 3 * wl - 3.0 * 3) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[std::size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
    return radii;
}

// One box pass over `count` pixels of `src` (spaced `step` apart) into the dense `dst`, edges
// clamped.
void glassBoxLine(const std::uint32_t* src, int step, std::uint32_t* dst, int count, int r) {
    if (r <= 0 || count <= 1) {
        for (int i = 0; i < count; ++i)
            dst[i] = src[i * step];
        return;
    }
    const int width = 2 * r + 1;
    // Fixed-point reciprocal: (sum * inv) >> 24 rounds to the mean.
    const std::uint64_t inv = (std::uint64_t(1) << 24) / std::uint64_t(width);
    auto at = [&](int i) { return src[std::clamp(i, 0, count - 1) * step]; };
    std::uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
    for (int i = -r; i <= r; ++i) {
        const std::uint32_t p = at(i);
        sa += p >> 24;
        sr += (p >> 16) & 0xff;
        sg += (p >> 8) & 0xff;
        sb += p & 0xff;
    }
    const std::uint64_t half = std::uint64_t(1) << 23;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t a = std::uint32_t((sa * inv + half) >> 24),
                            rr = std::uint32_t((sr * inv + half) >> 24);
        const std::uint32_t g = std::uint32_t((sg * inv + half) >> 24),
                            b = std::uint32_t((sb * inv + half) >> 24);
        dst[i] = (std::min(a, 255u) << 24) | (std::min(rr, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
        const std::uint32_t in = at(i + r + 1), out = at(i - r);
        sa += (in >> 24) - (out >> 24);
        sr += ((in >> 16) & 0xff) - ((out >> 16) & 0xff);
        sg += ((in >> 8) & 0xff) - ((out >> 8) & 0xff);
        sb += (in & 0xff) - (out & 0xff);
    }
}

} // namespace

void liquidGlassBlur(QImage& image, const QRect& requested, double sigma) {
    const QRect area = requested.intersected(image.rect());
    if (sigma <= 0 || area.isEmpty()) return;
    Q_ASSERT(image.depth() == 32);
    ++glassBlurRuns;
    const auto radii = glassBoxRadii(sigma);
    const int w = area.width(), h = area.height();
    const int stride = int(image.bytesPerLine() / 4);
    std::uint32_t* base = reinterpret_cast<std::uint32_t*>(image.bits()) + area.y() * stride + area.x();
    std::vector<std::uint32_t> line(std::size_t(std::max(w, h)));
    std::vector<std::uint32_t> other(line.size());
    // Rows.
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = base + y * stride;
        glassBoxLine(row, 1, line.data(), w, radii[0]);
        glassBoxLine(line.data(), 1, other.data(), w, radii[1]);
        glassBoxLine(other.data(), 1, row, w, radii[2]);
    }
    // Columns.
    for (int x = 0; x < w; ++x) {
        std::uint32_t* column = base + x;
        glassBoxLine(column, stride, line.data(), h, radii[0]);
        glassBoxLine(line.data(), 1, other.data(), h, radii[1]);
        glassBoxLine(other.data(), 1, line.data(), h, radii[2]);
        for (int y = 0; y < h; ++y)
            column[y * stride] = line[std::size_t(y)];
    }
}

long long liquidGlassBlurCount() {
    return glassBlurRuns;
}

} // namespace vessa
