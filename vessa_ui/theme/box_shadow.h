#pragma once
// A shadow cast by a box: colour, offset, blur radius and spread, like a CSS box shadow.
#include <QColor>
#include <QPointF>

namespace vessa {

enum class BlurStyle { normal, solid, outer, inner };

struct BoxShadow {
    QColor color = QColor(0, 0, 0);
    QPointF offset = QPointF();
    double blurRadius = 0;
    double spreadRadius = 0;
    BlurStyle blurStyle = BlurStyle::normal;

    // The Gaussian sigma of the blur radius, as the kit's renderer draws it.
    double blurSigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
    bool operator==(const BoxShadow&) const = default;
};

} // namespace vessa
