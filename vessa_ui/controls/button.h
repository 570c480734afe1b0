// The kit's controls (vessa_ui/controls/): buttons, cards and press surfaces, switches, checkboxes,
// chips, list rows and sections, glyphs and tooltips. They stand on text, effects and scrolling.
#pragma once
// The kit's general buttons: `TextButton`, `FilledButton`, `OutlinedButton` and `IconButton`. Each
// resolves its `ButtonStyle` (own, then the button theme's for its kind, then the kind's defaults)
// for its current states and hands the result to a press surface, which does the pressing, hover,
// focus ring and painting. The states follow at once: a button re-resolves on every change.
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/foundation/box_constraints.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vessa {

class GlyphIcon;
class PressSurface;
class Tooltip;

enum class ButtonKind { icon, text, filled, outlined };

// Padding of a label button's kind at effective text scale `s` (15/14 at the default size).
QMarginsF labelButtonPadding(ButtonKind kind, bool withIcon, double s, bool rightToLeft = false);
// Gap between icon and label: 8 at normal text size, 4 from double size.
double labelButtonIconGap(double r);
// Minimum and maximum from the sizes, moved by the density; a finite fixed size pins its axis.
BoxConstraints styledButtonConstraints(QSizeF minimumSize, QSizeF maximumSize, const VisualDensity& density,
                                       std::optional<QSizeF> fixedSize);
// The resolved background with the resolved overlay blended over it.
QColor styledButtonFill(std::optional<QColor> background, std::optional<QColor> overlay);

// The pressable core of every kit button.
class StyledButton : public QWidget {
    Q_OBJECT
public:
    ~StyledButton() override;

    void setButtonStyle(std::optional<ButtonStyle> style);
    const std::optional<ButtonStyle>& buttonStyle() const { return style_; }
    // None disables the button (a press showing is dropped).
    void setOnPressed(std::function<void()> onPressed);
    bool isActive() const { return bool(onPressed_); }
    void setTooltip(std::optional<QString> tooltip);

    ButtonKind kind() const { return kind_; }
    const WidgetStates& states() const;
    // The style in effect for the current states.
    ResolvedButtonStyle resolved() const;
    PressSurface* surface() const { return surface_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    StyledButton(ButtonKind kind, QWidget* parent);
    // The kind's built-in style for this context.
    virtual ButtonStyle defaultsOf() const = 0;
    // The kind's style from the themes around.
    virtual std::optional<ButtonStyle> themeStyleOf() const;
    void setContent(QWidget* content);
    void setSelected(bool selected);
    void rebuild();
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncStates();
    void relayoutSurface();

    ButtonKind kind_;
    std::optional<ButtonStyle> style_;
    std::function<void()> onPressed_;
    bool selected_ = false;
    std::optional<QString> tooltip_;
    std::unique_ptr<WidgetStatesController> states_;
    PressSurface* surface_;
    // The padded content inside the surface, possibly wrapped by a tooltip and a background.
    QWidget* padded_ = nullptr;
    QWidget* content_ = nullptr;
    Tooltip* tooltipBox_ = nullptr;
    QWidget* background_ = nullptr;
    bool rebuilding_ = false;
    // The content or a box around it changed since the boxes last measured.
    bool remeasure_ = true;
};

// An optional icon before a label; the defaults of each label kind.
class LabelButton : public StyledButton {
    Q_OBJECT
public:
    // Takes over `label` (a kit `Text` or any widget) and `icon`.
    void setLabel(QWidget* label, QWidget* icon = nullptr);
    QWidget* label() const { return label_; }
    QWidget* icon() const { return icon_; }

protected:
    LabelButton(ButtonKind kind, QWidget* label, std::function<void()> onPressed,
                std::optional<ButtonStyle> style, QWidget* icon, QWidget* parent);
    ButtonStyle defaultsOf() const override;
    std::optional<ButtonStyle> themeStyleOf() const override;
    bool event(QEvent* event) override;

private:
    void relayoutContent();

    QWidget* label_ = nullptr;
    QWidget* icon_ = nullptr;
    QWidget* row_ = nullptr;
};

class TextButton : public LabelButton {
    Q_OBJECT
public:
    TextButton(const QString& text, std::function<void()> onPressed,
               std::optional<ButtonStyle> style = std::nullopt, QWidget* icon = nullptr,
               QWidget* parent = nullptr);
};

class FilledButton : public LabelButton {
    Q_OBJECT
public:
    FilledButton(const QString& text, std::function<void()> onPressed,
                 std::optional<ButtonStyle> style = std::nullopt, QWidget* icon = nullptr,
                 QWidget* parent = nullptr);
};

class OutlinedButton : public LabelButton {
    Q_OBJECT
public:
    OutlinedButton(const QString& text, std::function<void()> onPressed,
                   std::optional<ButtonStyle> style = std::nullopt, QWidget* icon = nullptr,
                   QWidget* parent = nullptr);
};

class IconButton : public StyledButton {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onPressed = nullptr;
        GlyphPtr icon = nullptr;
        GlyphPtr selectedIcon = nullptr;
        std::optional<bool> isSelected = std::nullopt;
        std::optional<QString> tooltip = std::nullopt;
        std::optional<ButtonStyle> style = std::nullopt;
        // Shown instead of the glyph (a spinner, a marked glyph); the button takes it over.
        QWidget* content = nullptr;
    };
    explicit IconButton(const Params& params, QWidget* parent = nullptr);
    void setSelectedState(std::optional<bool> isSelected);
    // The glyph shown now.
    GlyphPtr shownGlyph() const;

    // The style the ambient icon theme and button theme give icon buttons.
    static std::optional<ButtonStyle> themeStyleAt(const QWidget* context);

protected:
    ButtonStyle defaultsOf() const override;
    std::optional<ButtonStyle> themeStyleOf() const override { return themeStyleAt(this); }

private:
    void applyGlyph();
    Params params_;
    GlyphIcon* glyph_;
};

// A callback compared by identity, so that records holding one keep value equality.
using SharedCallback = std::shared_ptr<const std::function<void()>>;

// How screens describe an icon action (the app bar's actions).
struct IconButtonData {
    GlyphPtr glyph;
    SharedCallback onPressed = nullptr;
    std::optional<QString> tooltip = std::nullopt;
    bool isLoading = false;
    bool isSelected = false;

    // Glyphs and callbacks by identity, the rest by value.
    bool operator==(const IconButtonData&) const = default;
    QString toString() const;
};

std::size_t qHash(const IconButtonData& data, std::size_t seed = 0);

} // namespace vessa
