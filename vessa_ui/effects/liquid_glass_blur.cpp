#include "vessa_ui/effects/liquid_glass_blur.h"

#include <QPainter>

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

// Channels travel in two 64-bit words of two 32-bit lanes each (alpha and green, red and blue), so
// one addition moves two channels. The three box passes sum without dividing in between; one
// division by the product of the widths ends them.
struct GlassLanes {
    std::uint64_t ag, rb;
};

inline GlassLanes glassSpread(std::uint32_t p) {
    return {(std::uint64_t(p >> 24) << 32) | ((p >> 8) & 0xff),
            (std::uint64_t((p >> 16) & 0xff) << 32) | (p & 0xff)};
}

// Running sums of a box of 2r + 1 over `count` values, edges clamped.
void glassBoxSum(const GlassLanes* src, GlassLanes* dst, int count, int r) {
    if (r <= 0 || count <= 1) {
        std::copy(src, src + count, dst);
        return;
    }
    std::uint64_t ag = 0, rb = 0;
    for (int i = -r; i <= r; ++i) {
        const GlassLanes& v = src[std::clamp(i, 0, count - 1)];
        ag += v.ag;
        rb += v.rb;
    }
    for (int i = 0; i < count; ++i) {
        dst[i] = {ag, rb};
        const GlassLanes& in = src[std::min(i + r + 1, count - 1)];
        const GlassLanes& out = src[std::max(i - r, 0)];
        ag += in.ag - out.ag;
        rb += in.rb - out.rb;
    }
}

// Blurs `count` pixels spaced `step` apart in place with three box passes.
void glassBoxLine(std::uint32_t* pixels, int step, int count, const std::array<int, 3>& radii,
                  std::vector<GlassLanes>& a, std::vector<GlassLanes>& b) {
    a.resize(std::size_t(count));
    b.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        a[std::size_t(i)] = glassSpread(pixels[i * step]);
    glassBoxSum(a.data(), b.data(), count, radii[0]);
    glassBoxSum(b.data(), a.data(), count, radii[1]);
    glassBoxSum(a.data(), b.data(), count, radii[2]);
    const double scale = 1.0 / double((2 * radii[0] + 1) * (2 * radii[1] + 1) * (2 * radii[2] + 1));
    auto mean = [scale](std::uint64_t lane) {
        return std::uint32_t(double(lane & 0xffffffffu) * scale + 0.5);
    };
    for (int i = 0; i < count; ++i) {
        const GlassLanes& v = b[std::size_t(i)];
        const std::uint32_t alpha = std::min(mean(v.ag >> 32), 255u);
        const std::uint32_t g = std::min(mean(v.ag), alpha);
        const std::uint32_t r = std::min(mean(v.rb >> 32), alpha), bl = std::min(mean(v.rb), alpha);
        pixels[i * step] = (alpha << 24) | (r << 16) | (g << 8) | bl;
    }
}

} // namespace

void liquidGlassBlur(QImage& image, const QRect& requested, double sigma) {
    const QRect area = requested.intersected(image.rect());
    if (sigma <= 0 || area.isEmpty()) return;
    Q_ASSERT(image.depth() == 32);
    ++glassBlurRuns;
    // The three box sums must fit a 32-bit lane (255 x the product of the widths); a sigma of 100
    // already spreads a pixel over hundreds of pixels, so a larger one looks no different.
    const auto radii = glassBoxRadii(std::min(sigma, 100.0));
    const int w = area.width(), h = area.height();
    const int stride = int(image.bytesPerLine() / 4);
    std::uint32_t* base = reinterpret_cast<std::uint32_t*>(image.bits()) + area.y() * stride + area.x();
    std::vector<GlassLanes> a, b;
    for (int y = 0; y < h; ++y)
        glassBoxLine(base + y * stride, 1, w, radii, a, b);
    // Columns through a transposed copy, so they are read in order too.
    std::vector<std::uint32_t> columns(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            columns[std::size_t(x) * std::size_t(h) + std::size_t(y)] = base[y * stride + x];
    for (int x = 0; x < w; ++x)
        glassBoxLine(columns.data() + std::size_t(x) * std::size_t(h), 1, h, radii, a, b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            base[y * stride + x] = columns[std::size_t(x) * std::size_t(h) + std::size_t(y)];
}

void addBlurredShadows(QImage& image, double scale, std::span<const BoxShadow> shadows,
                       const std::function<void(QPainter& painter, const BoxShadow& shadow)>& paintShape) {
    QImage layer(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (const BoxShadow& s : shadows) {
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            paintShape(p, s);
        }
        liquidGlassBlur(layer, layer.rect(), s.blurSigma() * scale);
        QPainter p(&image);
        p.drawImage(0, 0, layer);
    }
}

long long liquidGlassBlurCount() {
    return glassBlurRuns;
}

} // namespace vessa
