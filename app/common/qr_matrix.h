// QR codes (Model 2) drawn by the application itself: one byte-mode segment, level M or H, the
// smallest version that holds the text and a mask chosen by our own penalty score. Pure computation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orbelle {

class QrMatrix {
public:
    static constexpr std::uint8_t light = 1;
    static constexpr std::uint8_t dark = 2;

    // The code of the UTF-8 text at level H (highCorrection) or M; none when it does not fit
    // version 40.
    static std::optional<QrMatrix> encode(std::string_view text, bool highCorrection = false);

    // The version `encode` picks for the text at that level; none when it does not fit.
    static std::optional<int> versionFor(std::string_view text, bool highCorrection = false);

    int size() const { return size_; }
    int version() const { return (size_ - 17) / 4; }
    // Row-major, size × size entries of light or dark.
    const std::vector<std::uint8_t>& modules() const { return modules_; }
    bool isDark(int x, int y) const { return modules_[static_cast<std::size_t>(y * size_ + x)] == dark; }
    bool operator==(const QrMatrix&) const = default;

    // The mask score of a finished or masked matrix (lower is better). Exposed for tests.
    static double penalty(int size, const std::vector<std::uint8_t>& modules);

    // The mask (0 to 7) of the lowest penalty for a placed matrix whose function patterns are the
    // template's non-zero entries; ties go to the lower mask. Exposed for tests.
    static int chooseMask(int size, const std::vector<std::uint8_t>& placed,
                          const std::vector<std::uint8_t>& functionTemplate);

    QrMatrix(int size, std::vector<std::uint8_t> modules) : size_(size), modules_(std::move(modules)) {}

private:
    int size_ = 0;
    std::vector<std::uint8_t> modules_;
};

} // namespace orbelle
