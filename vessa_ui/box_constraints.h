#pragma once
// Minimum and maximum extents a layout gives a child.
#include <limits>

namespace vessa {

struct BoxConstraints {
    static constexpr double infinity = std::numeric_limits<double>::infinity();
    double minWidth = 0;
    double maxWidth = infinity;
    double minHeight = 0;
    double maxHeight = infinity;

    bool operator==(const BoxConstraints&) const = default;
};

} // namespace vessa
