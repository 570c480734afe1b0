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
#include <QtNumeric>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vessa {

// Wraps a button's padded content (`child`) in a background (a glass or goo pane) for the current
// states; returns the widget to place, which becomes the child's parent.
using ButtonBackgroundBuilder =
    std::function<QWidget*(QWidget* context, const WidgetStates& states, QWidget* child)>;

// Every field of a button style, once; the structs below and `from`, `merge` and
// `resolveButtonStyle` are all made from this list, and the button hands the values to its press
// surface by it. A field's kind says how it is kept and resolved:
//   PLAIN(T, name)                    set or unset at each level; resolves to the first set value
//   REQUIRED(T, name, fallback)       the same, but every kind's defaults set it; resolves to a T
//   STATED_PAIR(T, name, disabled)    state-resolved; `ButtonStyleValues` gives it as a colour and
//                                     its `disabled` colour, listed as a DISABLED(T, name) of its own
//   STATED(T, name)                   state-resolved, not among the plain values
//   STYLE_REQUIRED(T, name, fallback) a REQUIRED field not among the plain values
// A last argument names the `PressSurfaceParams` member that takes the resolved value as it is; the
// button works the others into the surface's fill, border, size and tap target and its content.
// The order is the order of `ButtonStyleValues`, which callers fill by designated initializers.
// clang-format off
#define VESSA_BUTTON_STYLE_FIELDS(PLAIN, REQUIRED, STATED_PAIR, DISABLED, STATED, STYLE_REQUIRED)          \
    /* Wraps the padded content in a background (see ButtonBackgroundBuilder). */                          \
    PLAIN(ButtonBackgroundBuilder, backgroundBuilder)                                                      \
    /* Fill of the button's surface. */                                                                    \
    STATED_PAIR(QColor, backgroundColor, disabledBackgroundColor)                                          \
    DISABLED(QColor, disabledBackgroundColor)                                                              \
    DISABLED(QColor, disabledForegroundColor)                                                              \
    /* Exact size on the axes where it is finite. */                                                       \
    PLAIN(QSizeF, fixedSize)                                                                               \
    /* Icon and text colour. */                                                                            \
    STATED_PAIR(QColor, foregroundColor, disabledForegroundColor, foregroundColor)                         \
    PLAIN(double, iconSize, iconSize)                                                                      \
    STYLE_REQUIRED(QSizeF, maximumSize, QSizeF(qInf(), qInf()))                                            \
    REQUIRED(QSizeF, minimumSize, QSizeF())                                                                \
    /* Blended over the background; its hovered value also decides whether the surface paints its  */    \
    /* own hover highlight. */                                                                             \
    STATED(QColor, overlayColor)                                                                           \
    REQUIRED(QMarginsF, padding, QMarginsF())                                                              \
    REQUIRED(PressLook, pressLook, PressLook::ink, look)                                                   \
    /* The focus ring stands off the edge instead of lying on it. */                                       \
    REQUIRED(bool, ringStandsOff, false, ringStandsOff)                                                    \
    REQUIRED(AppShape, shape, AppShape(), shape)                                                           \
    STATED(BorderSide, side)                                                                               \
    REQUIRED(TapTargetSize, tapTargetSize, TapTargetSize::padded)                                          \
    PLAIN(TextStyle, textStyle, textStyle)                                                                 \
    REQUIRED(VisualDensity, visualDensity, VisualDensity())
// clang-format on

namespace button_style_detail {
// How a level keeps a value that may be unset: an optional, or the builder itself (unset when empty).
template <class T> struct Slot { using type = std::optional<T>; };
template <class R, class... A> struct Slot<std::function<R(A...)>> { using type = std::function<R(A...)>; };
template <class T> using SlotOf = typename Slot<T>::type;
} // namespace button_style_detail

#define VESSA_BUTTON_SKIP(...)
#define VESSA_BUTTON_OPTIONAL(T, name, ...) std::optional<T> name = std::nullopt;
#define VESSA_BUTTON_SLOT(T, name, ...) button_style_detail::SlotOf<T> name = {};
#define VESSA_BUTTON_STATED(T, name, ...) WidgetStateProperty<T> name = {};
#define VESSA_BUTTON_RESOLVED(T, name, fallback, ...) T name = fallback;

// Plain values of `ButtonStyle::from`; the colours become state-resolved (disabled first).
struct ButtonStyleValues {
    VESSA_BUTTON_STYLE_FIELDS(VESSA_BUTTON_SLOT, VESSA_BUTTON_OPTIONAL, VESSA_BUTTON_OPTIONAL,
                              VESSA_BUTTON_OPTIONAL, VESSA_BUTTON_SKIP, VESSA_BUTTON_SKIP)
};

// Every field may be unset; an unset field leaves the value to the next level.
struct ButtonStyle {
    VESSA_BUTTON_STYLE_FIELDS(VESSA_BUTTON_SLOT, VESSA_BUTTON_OPTIONAL, VESSA_BUTTON_STATED,
                              VESSA_BUTTON_SKIP, VESSA_BUTTON_STATED, VESSA_BUTTON_OPTIONAL)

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

// A button style fully resolved for one set of states: required values are plain, the rest may be
// unset.
struct ResolvedButtonStyle {
    VESSA_BUTTON_STYLE_FIELDS(VESSA_BUTTON_SLOT, VESSA_BUTTON_RESOLVED, VESSA_BUTTON_OPTIONAL,
                              VESSA_BUTTON_SKIP, VESSA_BUTTON_OPTIONAL, VESSA_BUTTON_RESOLVED)
};

#undef VESSA_BUTTON_SKIP
#undef VESSA_BUTTON_OPTIONAL
#undef VESSA_BUTTON_SLOT
#undef VESSA_BUTTON_STATED
#undef VESSA_BUTTON_RESOLVED

// Resolves own → theme → defaults for `states`. The defaults must set every REQUIRED and
// STYLE_REQUIRED field of the list above.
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
