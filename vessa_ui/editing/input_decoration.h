#pragma once
// What a text field looks like around its text: the decoration value (hint, affixes, icons, error
// line, borders per state), the theme that supplies its defaults to a subtree, the border a field
// shows for its state, the pure geometry of the decorated field, and `InputDecorator`, the painted
// container whose border animates between states.
#include "vessa_ui/foundation/box_constraints.h"
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/text_style.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

namespace vessa {

class AnimationController;
class TextPainter;
struct ColorScheme;

// A border that draws nothing: its interior is the plain rectangle.
struct NoInputBorder {
    bool operator==(const NoInputBorder&) const = default;
};

using InputBorder = std::variant<AppInputBorder, NoInputBorder>;

BorderSide inputBorderSide(const InputBorder& border);
bool isAppInputBorder(const InputBorder& border);
// Two kit borders blend side and radius; anything else switches half way.
InputBorder lerpInputBorder(const InputBorder& a, const InputBorder& b, double t);
void paintInputBorder(QPainter* painter, const QRectF& rect, const InputBorder& border);
void paintInputInterior(QPainter* painter, const QRectF& rect, const InputBorder& border,
                        const QColor& color);

enum class TextAlignVertical { top, center, bottom };

struct InputDecorationThemeData;

// The fields a decoration takes from the theme where it has none of its own, in their order in both
// structs: FIELD(T, name) is unset in both, SWITCH(T, name, fallback) is unset in a decoration and
// always set in the theme. `InputDecoration::applyDefaults` is made from this list.
// clang-format off
#define VESSA_INPUT_THEMED_FIELDS(FIELD, SWITCH)                                                              \
    /* Directional: left is the start side, right the end side. */                                         \
    FIELD(QMarginsF, contentPadding)                                                                       \
    SWITCH(bool, isDense, false)                                                                           \
    SWITCH(bool, isCollapsed, false)                                                                       \
    FIELD(bool, filled)                                                                                    \
    FIELD(QColor, fillColor)                                                                               \
    FIELD(QColor, hoverColor)                                                                              \
    FIELD(InputBorder, border)                                                                             \
    FIELD(InputBorder, enabledBorder)                                                                      \
    FIELD(InputBorder, disabledBorder)                                                                     \
    FIELD(InputBorder, focusedBorder)                                                                      \
    FIELD(InputBorder, errorBorder)                                                                        \
    FIELD(InputBorder, focusedErrorBorder)
// clang-format on

// The decoration of one field. Hint and icon widgets are handed over to the field that shows them.
struct InputDecoration {
    // Shown in place of `hintText` while the field is empty; it takes no pointer input.
    QPointer<QWidget> hint = nullptr;
    std::optional<QString> hintText = std::nullopt;
    std::optional<TextStyle> hintStyle = std::nullopt;
    std::optional<int> hintMaxLines = std::nullopt;
    std::optional<QString> errorText = std::nullopt;
    std::optional<QString> prefixText = std::nullopt;
    std::optional<QString> suffixText = std::nullopt;
    QPointer<QWidget> prefixIcon = nullptr;
    QPointer<QWidget> suffixIcon = nullptr;
    std::optional<BoxConstraints> prefixIconConstraints = std::nullopt;
    std::optional<BoxConstraints> suffixIconConstraints = std::nullopt;
    std::optional<BoxConstraints> constraints = std::nullopt;
#define VESSA_DECORATION_FIELD(T, name, ...) std::optional<T> name = std::nullopt;
    VESSA_INPUT_THEMED_FIELDS(VESSA_DECORATION_FIELD, VESSA_DECORATION_FIELD)
#undef VESSA_DECORATION_FIELD
    bool enabled = true;

    bool operator==(const InputDecoration&) const = default;
    // Where this decoration has no value, the theme's padding, fill, hover and six borders; dense and
    // collapsed default to false.
    InputDecoration applyDefaults(const InputDecorationThemeData& theme) const;
};

struct InputDecorationThemeData {
#define VESSA_THEME_FIELD(T, name) std::optional<T> name = std::nullopt;
#define VESSA_THEME_SWITCH(T, name, fallback) T name = fallback;
    VESSA_INPUT_THEMED_FIELDS(VESSA_THEME_FIELD, VESSA_THEME_SWITCH)
#undef VESSA_THEME_FIELD
#undef VESSA_THEME_SWITCH
    bool operator==(const InputDecorationThemeData&) const = default;

    // What fields see with no theme above: a 1-wide outline of radius 16.
    static const InputDecorationThemeData& fallback();
};

// The decoration defaults of a subtree.
class InputDecorationTheme : public Scope {
    Q_OBJECT
public:
    InputDecorationTheme(InputDecorationThemeData data, QWidget* host);
    const InputDecorationThemeData& data() const { return data_; }
    void setData(InputDecorationThemeData data);
    // The nearest data (the caller hears of changes), else the fallback.
    static InputDecorationThemeData of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<InputDecorationTheme>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<InputDecorationTheme>::changeEventType(); }

protected:
    void setDataFromSubclass(InputDecorationThemeData data) { setData(std::move(data)); }

private:
    InputDecorationThemeData data_;
};

// The filled look of forms: no outline until focused, then 2-wide primary (error while in error),
// filled in the raised surface colour, no hover tint. Follows the theme around it.
class FilledInputTheme : public InputDecorationTheme {
    Q_OBJECT
public:
    explicit FilledInputTheme(QWidget* host, std::optional<QMarginsF> contentPadding = std::nullopt);
    static InputDecorationThemeData dataFor(const QWidget* context, std::optional<QMarginsF> contentPadding);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QMarginsF> contentPadding_;
};

// The state a field is drawn for.
struct InputFieldState {
    bool focused = false;
    bool hovering = false;
    bool enabled = true;
    bool operator==(const InputFieldState&) const = default;
};

// The border of a decoration (defaults applied) in a state.
InputBorder resolveInputBorder(const InputDecoration& decoration, const ColorScheme& scheme,
                               const InputFieldState& state);

// Where the pieces of a decorated field go. Margins are directional (left = start).
struct InputDecoratorGeometry {
    double affixInset = 0;
    QMarginsF contentPadding;
    double top = 0;
    double bottom = 0;
    double startInset = 0;
    double endInset = 0;
    double minHeight = 0;
    // Around the error line.
    QMarginsF errorPadding;
    bool operator==(const InputDecoratorGeometry&) const = default;
};

// `decoration` has its defaults applied; `border` is the resolved one; `densityAdjustment` is the
// visual density's vertical base size adjustment.
InputDecoratorGeometry inputDecoratorGeometry(const InputDecoration& decoration, const InputBorder& border,
                                              double densityAdjustment,
                                              std::optional<TextAlignVertical> alignment, bool hasPrefixIcon,
                                              bool hasSuffixIcon);

// The fill of a decoration: none unless filled.
std::optional<QColor> inputFillColor(const InputDecoration& decoration, const ColorScheme& scheme);
std::optional<QColor> inputHoverColor(const InputDecoration& decoration, const ColorScheme& scheme,
                                      bool hovering);

// A widget that holds the editable text and decorates it. The editor is laid out inside; the
// container, hint, affix texts and error line are painted.
class InputDecorator : public QWidget {
    Q_OBJECT
public:
    explicit InputDecorator(QWidget* parent = nullptr);
    ~InputDecorator() override;

    // The decoration as given (the theme's defaults are applied here); icon widgets are taken over.
    void setDecoration(const InputDecoration& decoration);
    const InputDecoration& decoration() const { return decoration_; }
    void setBaseStyle(const TextStyle& style);
    void setTextAlignVertical(std::optional<TextAlignVertical> alignment);
    void setFocused(bool focused);
    void setHovering(bool hovering);
    void setEmpty(bool empty);
    // The editor: laid out in the input area; its baseline is where hint and affixes sit.
    void setChild(QWidget* editor, std::function<double(double height)> baselineOf = nullptr);
    QWidget* child() const { return editor_; }
    // The decoration's hint widget, once taken over.
    QWidget* hintWidget() const { return hint_; }

    // After the theme's defaults.
    const InputDecoration& effectiveDecoration() const { return effective_; }
    InputBorder targetBorder() const;
    // The border as painted now (mid-motion between states).
    InputBorder currentBorder() const;
    bool isAnimatingBorder() const;
    double hintOpacity() const;
    double prefixOpacity() const;
    // 0..1 of the error line's fade and slide; 0 without an error.
    double errorProgress() const;
    InputDecoratorGeometry geometry() const;
    // The container (without the error line) and the editor's area, in this widget.
    QRectF containerRect() const;
    QRect inputRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Parts;
    void refresh(bool animate);
    void relayout();
    void adoptIcon(QPointer<QWidget>& slot, QWidget* icon);
    void adoptHint(QWidget* hint);
    void applyHintOpacity();
    // The editor's own height, and the height of the stack of the editor and the hint widget.
    double editorOwnHeight() const;
    double fieldHeightFor(double width) const;
    double errorHeightFor(double width) const;
    double editorHeight() const;
    void forwardMouse(QMouseEvent* event);

    InputDecoration decoration_;
    InputDecoration effective_;
    TextStyle baseStyle_;
    std::optional<TextAlignVertical> alignment_;
    bool focused_ = false;
    bool hovering_ = false;
    bool empty_ = true;
    QPointer<QWidget> editor_;
    std::function<double(double)> baselineOf_;
    QPointer<QWidget> prefixIcon_;
    QPointer<QWidget> suffixIcon_;
    QPointer<QWidget> hint_;
    QWidget* prefixBox_ = nullptr;
    QWidget* suffixBox_ = nullptr;
    std::unique_ptr<Parts> d;
};

} // namespace vessa
