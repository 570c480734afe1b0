// The kit's theme layer (vessa_ui/theme/): colours and their science (hct/), the type scale, shapes,
// the theme and its scope, the media query, surface levels and the desktop's appearance. It paints
// nothing; it stands on the foundation.
#pragma once
// The kit's theme value and the scope that hands it down the widget tree.
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/text_style.h"
#include "vessa_ui/values/platform.h"
#include "vessa_ui/values/theme_mode.h"

#include <QPointF>

#include <memory>
#include <optional>

namespace vessa {

struct BoxConstraints;

// Whether controls grow their hit area to the minimum tap target or keep their drawn size.
enum class TapTargetSize { padded, shrinkWrap };

struct VisualDensity {
    double horizontal = 0;
    double vertical = 0;

    static const VisualDensity standard; // (0, 0)
    static const VisualDensity compact;  // (-2, -2)

    bool operator==(const VisualDensity&) const = default;
    QPointF baseSizeAdjustment() const { return {horizontal * 4.0, vertical * 4.0}; }
    BoxConstraints effectiveConstraints(const BoxConstraints& constraints) const;
};

struct IconThemeData {
    std::optional<QColor> color = std::nullopt;
    std::optional<double> size = std::nullopt;
    std::optional<double> fill = std::nullopt;
    // Multiplies the colour's alpha; 1 when unset.
    std::optional<double> opacity = std::nullopt;
    bool operator==(const IconThemeData&) const = default;
    // This data with the values `other` sets put over it.
    IconThemeData merged(const IconThemeData& other) const {
        return {other.color ? other.color : color, other.size ? other.size : size,
                other.fill ? other.fill : fill, other.opacity ? other.opacity : opacity};
    }
};

class ThemeData;
// Themes are compared by identity: share them through this pointer.
using ThemeDataPtr = std::shared_ptr<const ThemeData>;

// Named arguments of a theme; every value left out takes its default.
struct ThemeArgs {
    std::optional<ColorScheme> colorScheme = std::nullopt;
    std::optional<TargetPlatform> platform = std::nullopt;
    std::optional<QString> fontFamily = std::nullopt;
    std::optional<QStringList> fontFamilyFallback = std::nullopt;
    std::optional<VisualDensity> visualDensity = std::nullopt;
    std::optional<TapTargetSize> tapTargetSize = std::nullopt;
    std::optional<QColor> scaffoldBackgroundColor = std::nullopt;
    std::optional<ColorScheme> elevatedColorScheme = std::nullopt;
    // Only picks the default scheme when none is given.
    Brightness brightness = Brightness::light;
};

class ThemeData {
public:
    using Args = ThemeArgs;

    explicit ThemeData(const Args& args = {});
    static ThemeDataPtr create(const Args& args = {}) { return std::make_shared<const ThemeData>(args); }

    const ColorScheme& colorScheme() const { return colorScheme_; }
    Brightness brightness() const { return colorScheme_.brightness; }
    TargetPlatform platform() const { return platform_; }
    const std::optional<QString>& fontFamily() const { return fontFamily_; }
    const std::optional<QStringList>& fontFamilyFallback() const { return fontFamilyFallback_; }
    VisualDensity visualDensity() const { return visualDensity_; }
    TapTargetSize tapTargetSize() const { return tapTargetSize_; }
    const QColor& scaffoldBackgroundColor() const { return scaffoldBackgroundColor_; }
    const std::optional<ColorScheme>& elevatedColorScheme() const { return elevatedColorScheme_; }

    // A new theme with the given values replaced; a new scheme without a background recomputes the
    // page background from that scheme.
    ThemeDataPtr copyWith(const std::optional<ColorScheme>& colorScheme = std::nullopt,
                          const std::optional<QColor>& scaffoldBackgroundColor = std::nullopt,
                          const std::optional<VisualDensity>& visualDensity = std::nullopt) const;

    IconThemeData iconTheme() const;
    // Base styles for large and small type; the type scale is applied on top. Built once per theme.
    const TextStyle& displayTextStyle() const;
    const TextStyle& bodyTextStyle() const;

private:
    Args argsForCopy() const;
    TextStyle baseTextStyle(bool display) const;

    ColorScheme colorScheme_;
    TargetPlatform platform_;
    std::optional<QString> fontFamily_;
    std::optional<QStringList> fontFamilyFallback_;
    VisualDensity visualDensity_;
    TapTargetSize tapTargetSize_;
    QColor scaffoldBackgroundColor_;
    std::optional<ColorScheme> elevatedColorScheme_;
    mutable std::optional<TextStyle> displayTextStyle_;
    mutable std::optional<TextStyle> bodyTextStyle_;
};

// The kit's default scheme for a brightness: the soft scheme of 0xFF6750A4, built once.
const ColorScheme& defaultColorScheme(Brightness brightness);

// Attached to a host widget, the theme of the host and everything below it.
class Theme : public Scope {
    Q_OBJECT
public:
    Theme(ThemeDataPtr data, QWidget* host);

    const ThemeDataPtr& data() const { return data_; }
    // Notifies the widgets below when `data` is a different object than the current one.
    void setData(ThemeDataPtr data);

    // The nearest theme's data, or the process-wide fallback theme (always the same object).
    static const ThemeData& of(const QWidget* context);
    static ThemeDataPtr dataOf(const QWidget* context);
    static Brightness brightnessOf(const QWidget* context) { return of(context).brightness(); }

    static const void* scopeKind() { return ScopeIdentity<Theme>::kind(); }
    // The event every widget below a theme receives when that theme changes.
    static QEvent::Type changeEventType() { return ScopeIdentity<Theme>::changeEventType(); }

Q_SIGNALS:
    // Just before a new theme takes effect: the widgets below still show the old one.
    void aboutToChange();
    void changed();

private:
    ThemeDataPtr data_;
};

} // namespace vessa
