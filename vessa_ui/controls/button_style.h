#pragma once
// How a kit button looks, and the theme that hands default looks for each button kind down the tree.
//
// A button resolves every value from three styles in turn: its own, the theme's for its kind, then
// the kind's defaults; the first level that gives a value wins. State-resolved values are asked
// with the button's current states at each level, so a level answering none for those states
// passes them on (a style that only sets the enabled colour leaves the disabled one to the next).
#include "vessa_ui/controls/press_look.h"
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/foundation/widget_state.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/text_style.h"
#include "vessa_ui/theme/theme.h"

#include <QMarginsF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vessa {

// Wraps a button's padded content (`child`) in a background (a glass or goo pane) for the current
// states; returns the widget to place, which becomes the child's parent.
using ButtonBackgroundBuilder =
    std::function<QWidget*(QWidget* context, const WidgetStates& states, QWidget* child)>;

// Plain values of `ButtonStyle::from`; the colours become state-resolved (disabled first).
struct ButtonStyleValues {
    ButtonBackgroundBuilder backgroundBuilder = nullptr;
    std::optional<QColor> backgroundColor = std::nullopt;
    std::optional<QColor> disabledBackgroundColor = std::nullopt;
    std::optional<QColor> disabledForegroundColor = std::nullopt;
    std::optional<QSizeF> fixedSize = std::nullopt;
    std::optional<QColor> foregroundColor = std::nullopt;
    std::optional<double> iconSize = std::nullopt;
    std::optional<QSizeF> minimumSize = std::nullopt;
    std::optional<QMarginsF> padding = std::nullopt;
    std::optional<PressLook> pressLook = std::nullopt;
    std::optional<bool> ringStandsOff = std::nullopt;
    std::optional<AppShape> shape = std::nullopt;
    std::optional<TapTargetSize> tapTargetSize = std::nullopt;
    std::optional<TextStyle> textStyle = std::nullopt;
    std::optional<VisualDensity> visualDensity = std::nullopt;
};

// Every field may be unset; an unset field leaves the value to the next level.
struct ButtonStyle {
    // Icon and text colour.
    WidgetStateProperty<QColor> foregroundColor = {};
    // Fill of the button's surface.
    WidgetStateProperty<QColor> backgroundColor = {};
    // Blended over the background; its hovered value also decides whether the surface paints its own
    // hover highlight.
    WidgetStateProperty<QColor> overlayColor = {};
    std::optional<TextStyle> textStyle = std::nullopt;
    WidgetStateProperty<BorderSide> side = {};
    std::optional<AppShape> shape = std::nullopt;
    std::optional<QMarginsF> padding = std::nullopt;
    std::optional<QSizeF> minimumSize = std::nullopt;
    // Exact size on the axes where it is finite.
    std::optional<QSizeF> fixedSize = std::nullopt;
    std::optional<QSizeF> maximumSize = std::nullopt;
    std::optional<double> iconSize = std::nullopt;
    std::optional<VisualDensity> visualDensity = std::nullopt;
    std::optional<TapTargetSize> tapTargetSize = std::nullopt;
    ButtonBackgroundBuilder backgroundBuilder = nullptr;
    std::optional<PressLook> pressLook = std::nullopt;
    // The focus ring stands off the edge instead of lying on it.
    std::optional<bool> ringStandsOff = std::nullopt;

    // A style of plain values: each colour pair becomes "disabled: the disabled colour, otherwise the
    // colour" (a disabled button takes the disabled colour even when that is unset); a pair with
    // neither colour stays unset. Overlay, side and maximum size stay unset.
    static ButtonStyle from(const ButtonStyleValues& values);
    // This style's values, with `other`'s where this one has none; this style when `other` is none.
    ButtonStyle merge(const ButtonStyle* other) const;
    ButtonStyle merge(const std::optional<ButtonStyle>& other) const {
        return merge(other ? &*other : nullptr);
    }
};

// A button style fully resolved for one set of states.
struct ResolvedButtonStyle {
    std::optional<QColor> foregroundColor;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> overlayColor;
    std::optional<TextStyle> textStyle;
    std::optional<BorderSide> side;
    AppShape shape;
    QMarginsF padding;
    QSizeF minimumSize;
    std::optional<QSizeF> fixedSize;
    QSizeF maximumSize;
    std::optional<double> iconSize;
    VisualDensity visualDensity;
    TapTargetSize tapTargetSize = TapTargetSize::padded;
    ButtonBackgroundBuilder backgroundBuilder;
    PressLook pressLook = PressLook::ink;
    bool ringStandsOff = false;
};

// Resolves own → theme → defaults for `states`. The defaults must set the press look, shape,
// density, tap-target size, padding, minimum and maximum size and ring placement.
ResolvedButtonStyle resolveButtonStyle(const ButtonStyle* own, const ButtonStyle* theme,
                                       const ButtonStyle& defaults, const WidgetStates& states);

// Default styles per button kind; every kind may be unset.
struct ButtonThemeData {
    std::optional<ButtonStyle> icon = std::nullopt;
    std::optional<ButtonStyle> text = std::nullopt;
    std::optional<ButtonStyle> filled = std::nullopt;
    std::optional<ButtonStyle> outlined = std::nullopt;

    // Kinds to replace in `copyWith`; the outlined style is never replaced.
    struct Changes {
        std::optional<ButtonStyle> filled = std::nullopt;
        std::optional<ButtonStyle> icon = std::nullopt;
        std::optional<ButtonStyle> text = std::nullopt;
    };
    ButtonThemeData copyWith(const Changes& changes) const;
    // For each kind, this data's style merged over `other`'s.
    ButtonThemeData merge(const ButtonThemeData& other) const;
};

// Theme data is handed out by identity: a new object notifies dependents even when it is equal.
using ButtonThemeDataPtr = std::shared_ptr<const ButtonThemeData>;

// The button theme of a subtree. A merging theme (`ButtonTheme::merge`) puts its data over the
// enclosing theme's, so unset kinds and fields are inherited and its own values win; it follows
// changes of the enclosing theme.
class ButtonTheme : public Scope {
    Q_OBJECT
public:
    ButtonTheme(ButtonThemeDataPtr data, QWidget* host);
    // A theme whose data is `data` merged over the enclosing theme of `host`.
    static ButtonTheme* merge(ButtonThemeDataPtr data, QWidget* host);

    const ButtonThemeDataPtr& ownData() const { return data_; }
    // Notifies the widgets below when `data` is another object than the current one.
    void setData(ButtonThemeDataPtr data);

    // The data in effect at `context` (all kinds unset outside any theme).
    static ButtonThemeData of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<ButtonTheme>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<ButtonTheme>::changeEventType(); }

protected:
    ButtonTheme(ButtonThemeDataPtr data, QWidget* host, bool merges);
    void ancestorChanged() override;

private:
    ButtonThemeDataPtr data_;
    bool merges_ = false;
};

// A compact icon-button theme for a subtree: icons of 20 × the adaptive scale, padding 4 left and
// right and none above and below, density (−2, −2), no padded tap target. Follows the text scale.
class MinIconButtonTheme : public ButtonTheme {
    Q_OBJECT
public:
    explicit MinIconButtonTheme(QWidget* host);
    static ButtonThemeDataPtr dataFor(double textScaleFactor);
};

} // namespace vessa
