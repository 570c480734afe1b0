/*
 * Blurs a rectangle of a 32-bit image in place, using three box passes along the rows and then
 * three down the columns to come close to a Gaussian. Running sums are updated by one pixel in and
 * one out, so the work per pixel does not grow with the radius. Pixels outside the clipped
 * rectangle are not read; its border pixels are repeated instead.
 */
#include "vessa_ui/liquid_glass_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vessa {

namespace {

// Counts blurs that really ran; calls that return early for an empty area or a sigma of zero or
// less are left out.
long long glassBlurRuns = 0;

// Box widths whose three passes give a Gaussian of sigma.
std::array<int, 3> glassBoxRadii(double sigma) {
    // Picks two neighbouring odd widths and how many passes take the smaller. For sigma 2 the
    // ideal is sqrt(17), about 4.1, so the widths are 3 and 5; mIdeal is 1.5, rounded to 2, which
    // gives radii 1, 1, 2.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    // An odd width has a centre pixel, so the blur does not shift the image.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - 3.0 * wl * wl - 4.0 * 3 * wl - 3.0 * 3) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[std::size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
    return radii;
}

// Mean of a box of `width` pixels from the channel sum, rounded.
struct GlassBoxDivider {
    // One entry for each possible sum, up to 255 times the width, replaces a division per channel.
    // With radius 1 the width is 3 and a sum of 100 gives (100 + 1) / 3 = 33.
    explicit GlassBoxDivider(int r) : width(2 * r + 1), table(std::size_t(255 * (2 * r + 1) + 1)) {
        for (std::size_t sum = 0; sum < table.size(); ++sum)
            table[sum] = std::uint8_t((sum + std::size_t(width / 2)) / std::size_t(width));
    }
    int width;
    std::vector<std::uint8_t> table;
};

inline std::uint32_t glassPack(const std::uint32_t* sums, const GlassBoxDivider& d) {
    const std::uint32_t a = d.table[sums[0]];
    // Colours are capped at alpha, the rule for premultiplied pixels.
    return (a << 24) | (std::min<std::uint32_t>(d.table[sums[1]], a) << 16) |
           (std::min<std::uint32_t>(d.table[sums[2]], a) << 8) | std::min<std::uint32_t>(d.table[sums[3]], a);
}

inline void glassAdd(std::uint32_t* sums, std::uint32_t p) {
    sums[0] += p >> 24;
    sums[1] += (p >> 16) & 0xff;
    sums[2] += (p >> 8) & 0xff;
    sums[3] += p & 0xff;
}

inline void glassSub(std::uint32_t* sums, std::uint32_t p) {
    sums[0] -= p >> 24;
    sums[1] -= (p >> 16) & 0xff;
    sums[2] -= (p >> 8) & 0xff;
    sums[3] -= p & 0xff;
}

// One box pass along a row of `count` pixels, edges clamped.
void glassBoxRow(const std::uint32_t* src, std::uint32_t* dst, int count, int r, const GlassBoxDivider& d) {
    // Still copies, because the next pass reads dst.
    if (r <= 0 || count <= 1) {
        std::copy(src, src + count, dst);
        return;
    }
    auto at = [&](int i) { return src[std::clamp(i, 0, count - 1)]; };
    std::uint32_t sums[4] = {0, 0, 0, 0};
    for (int i = -r; i <= r; ++i)
        glassAdd(sums, at(i));
    // Writes the mean, then slides the window. With radius 1 and values 10, 20, 30 the sums are
    // 40, 60 and 80, giving 13, 20 and 27. src and dst must differ, since pixels already passed
    // are read again.
    for (int i = 0; i < count; ++i) {
        dst[i] = glassPack(sums, d);
        const int in = i + r + 1, out = i - r;
        glassAdd(sums, in < count ? src[in] : src[count - 1]);
        glassSub(sums, out > 0 ? src[out] : src[0]);
    }
}

// One box pass down the columns of a w x h block, row by row so memory is read in order.
void glassBoxColumns(const std::uint32_t* src, int stride, std::uint32_t* dst, int w, int h, int r,
                     const GlassBoxDivider& d, std::vector<std::uint32_t>& sums) {
    if (r <= 0 || h <= 1) {
        for (int y = 0; y < h; ++y)
            std::copy(src + y * stride, src + y * stride + w, dst + y * w);
        return;
    }
    // Four sums per column, reset here so the caller can reuse the vector between passes.
    sums.assign(std::size_t(w) * 4, 0);
    auto row = [&](int y) { return src + std::clamp(y, 0, h - 1) * stride; };
    for (int y = -r; y <= r; ++y) {
        const std::uint32_t* line = row(y);
        for (int x = 0; x < w; ++x)
            glassAdd(&sums[std::size_t(x) * 4], line[x]);
    }
    for (int y = 0; y < h; ++y) {
        std::uint32_t* out = dst + y * w;
        const std::uint32_t* in = row(y + r + 1);
        const std::uint32_t* gone = row(y - r);
        for (int x = 0; x < w; ++x) {
            std::uint32_t* s = &sums[std::size_t(x) * 4];
            out[x] = glassPack(s, d);
            glassAdd(s, in[x]);
            glassSub(s, gone[x]);
        }
    }
}

} // namespace

void liquidGlassBlur(QImage& image, const QRect& requested, double sigma) {
    const QRect area = requested.intersected(image.rect());
    if (sigma <= 0 || area.isEmpty()) return;
    Q_ASSERT(image.depth() == 32);
    ++glassBlurRuns;
    const auto radii = glassBoxRadii(sigma);
    const GlassBoxDivider dividers[3] = {GlassBoxDivider(radii[0]), GlassBoxDivider(radii[1]),
                                         GlassBoxDivider(radii[2])};
    const int w = area.width(), h = area.height();
    // Stride in pixels, not bytes, and possibly wider than the area.
    const int stride = int(image.bytesPerLine() / 4);
    // bits() detaches a shared QImage, so other copies keep their pixels.
    std::uint32_t* base = reinterpret_cast<std::uint32_t*>(image.bits()) + area.y() * stride + area.x();
    std::vector<std::uint32_t> a(static_cast<std::size_t>(w)), b(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = base + y * stride;
        glassBoxRow(row, a.data(), w, radii[0], dividers[0]);
        glassBoxRow(a.data(), b.data(), w, radii[1], dividers[1]);
        // The third pass lands back in the image, so the columns start from blurred rows.
        glassBoxRow(b.data(), row, w, radii[2], dividers[2]);
    }
    // Columns through a dense scratch block and back.
    std::vector<std::uint32_t> block(std::size_t(w) * std::size_t(h)), sums;
    // The first pass steps by the image's stride, the later ones by w because the scratch blocks
    // have no gaps.
    glassBoxColumns(base, stride, block.data(), w, h, radii[0], dividers[0], sums);
    std::vector<std::uint32_t> other(block.size());
    glassBoxColumns(block.data(), w, other.data(), w, h, radii[1], dividers[1], sums);
    glassBoxColumns(other.data(), w, block.data(), w, h, radii[2], dividers[2], sums);
    for (int y = 0; y < h; ++y)
        std::copy(block.data() + std::size_t(y) * std::size_t(w),
                  block.data() + std::size_t(y + 1) * std::size_t(w), base + y * stride);
}

long long liquidGlassBlurCount() {
    return glassBlurRuns;
}

} // namespace vessa
