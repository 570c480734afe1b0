#pragma once
// What the platform tells the layout: the view's size and insets, text scale, pixel density, input
// settings and whether to animate.
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QMarginsF>
#include <QSizeF>

#include <optional>

namespace vessa {

// How focus moves: pointer and Tab (traditional) or only by direction keys, as on a remote control.
enum class NavigationMode { traditional, directional };

struct MediaQueryData {
    // The view's size in logical pixels (empty when unknown).
    QSizeF size = QSizeF();
    double devicePixelRatio = 1.0;
    // The effective text-scale factor (the scaler applied to 1.0).
    double textScaleFactor = 1.0;
    // Safe-area padding.
    QMarginsF padding = QMarginsF();
    // The parts of the view the system covers right now (an on-screen keyboard).
    QMarginsF viewInsets = QMarginsF();
    Brightness platformBrightness = Brightness::light;
    NavigationMode navigationMode = NavigationMode::traditional;
    // The device's touch slop; the kit's default (18) when unset.
    std::optional<double> touchSlop = std::nullopt;
    // The radii of the display's own corners, when the platform reports them.
    std::optional<BorderRadius> displayCornerRadii = std::nullopt;
    bool disableAnimations = false;

    bool operator==(const MediaQueryData&) const = default;
};

class MediaQuery : public Scope {
    Q_OBJECT
public:
    MediaQuery(const MediaQueryData& data, QWidget* host);
    const MediaQueryData& data() const { return data_; }
    // Notifies the widgets below when the value changes.
    void setData(const MediaQueryData& data);

    // The nearest value, or the defaults when there is none.
    static const MediaQueryData& of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<MediaQuery>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<MediaQuery>::changeEventType(); }

private:
    MediaQueryData data_;
};

} // namespace vessa
