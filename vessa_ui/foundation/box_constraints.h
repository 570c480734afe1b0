#pragma once
// Minimum and maximum extents a layout gives a child.
#include <QMarginsF>
#include <QSizeF>

#include <algorithm>
#include <limits>

class QWidget;

namespace vessa {

struct BoxConstraints {
    static constexpr double infinity = std::numeric_limits<double>::infinity();
    double minWidth = 0;
    double maxWidth = infinity;
    double minHeight = 0;
    double maxHeight = infinity;

    bool operator==(const BoxConstraints&) const = default;

    static BoxConstraints tight(const QSizeF& size) {
        return {size.width(), size.width(), size.height(), size.height()};
    }
    static BoxConstraints loose(const QSizeF& size) { return {0, size.width(), 0, size.height()}; }

    bool hasTightWidth() const { return minWidth >= maxWidth; }
    bool hasTightHeight() const { return minHeight >= maxHeight; }
    bool isTight() const { return hasTightWidth() && hasTightHeight(); }

    double constrainWidth(double width) const {
        return std::clamp(width, minWidth, std::max(minWidth, maxWidth));
    }
    double constrainHeight(double height) const {
        return std::clamp(height, minHeight, std::max(minHeight, maxHeight));
    }
    QSizeF constrain(const QSizeF& size) const {
        return {constrainWidth(size.width()), constrainHeight(size.height())};
    }
    // The same maxima without minima.
    BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
    // Shrunk by the insets on each side, never below zero.
    BoxConstraints deflate(const QMarginsF& m) const {
        const double h = m.left() + m.right(), v = m.top() + m.bottom();
        const double minW = std::max(0.0, minWidth - h), minH = std::max(0.0, minHeight - v);
        return {minW, std::max(minW, maxWidth - h), minH, std::max(minH, maxHeight - v)};
    }
    // These constraints moved as little as possible to lie within `outer` (each bound clamped into
    // the outer range).
    BoxConstraints enforce(const BoxConstraints& outer) const {
        return {std::clamp(minWidth, outer.minWidth, outer.maxWidth),
                std::clamp(maxWidth, outer.minWidth, outer.maxWidth),
                std::clamp(minHeight, outer.minHeight, outer.maxHeight),
                std::clamp(maxHeight, outer.minHeight, outer.maxHeight)};
    }
};

// The size a widget takes under `constraints`: its size hint (its height for the width when it has
// one) constrained; zero for a missing or hidden widget.
QSizeF measureWidget(const QWidget* widget, const BoxConstraints& constraints);

} // namespace vessa
