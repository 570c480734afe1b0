#pragma once
// The kit's card: a press surface one level above the ambient surface, with the card's colours,
// sizes and content styles. It can be tappable, selected (optionally filled), destructive, disabled
// or display-only (inert).
#include "vessa_ui/controls/press_surface.h"

#include <optional>

namespace vessa {

class IconTheme;
class SurfaceScope;
class ThemeData;
enum class SurfaceLevel;
struct VisualDensity;

struct CardParams {
    std::function<void()> onPressed = nullptr;
    // Display-only: ignores presses and never shows the disabled colours.
    bool inert = false;
    bool selected = false;
    // A selected card is filled with the primary colour.
    bool fillsSelected = false;
    // The content is laid out as wide and tall as the card (a list row), not at its own size.
    bool childFills = false;
    // Error-container colours.
    bool destructive = false;
    // None: no inset.
    std::optional<QMarginsF> padding = std::nullopt;
    // Corner radius; 16 when none.
    std::optional<double> radius = std::nullopt;
    // Replaces the radius-based shape.
    std::optional<AppShape> shape = std::nullopt;
    WidgetStatesController* statesController = nullptr;
};

class Card : public PressSurface {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    explicit Card(const CardParams& params, QWidget* parent = nullptr);

    const CardParams& cardParams() const { return card_; }
    void setCardParams(const CardParams& params);
    // Takes over `content` (the previous one is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    struct ContentColors {
        QColor icon;
        QColor text;
        bool operator==(const ContentColors&) const = default;
    };
    static ContentColors contentColorsOf(const CardParams& params, const ColorScheme& scheme);
    static QColor fillOf(const CardParams& params, const ColorScheme& scheme, SurfaceLevel level);
    // Horizontal padding only grows with the density; vertical padding follows it both ways.
    static QMarginsF paddingOf(const VisualDensity& density, const QMarginsF& padding);
    // At least 64 by 40, moved by the density.
    static BoxConstraints minimumOf(const VisualDensity& density);
    // 48 by 48 moved by the density when targets are padded; none otherwise.
    static QSizeF tapTargetOf(const ThemeData& theme);

protected:
    bool event(QEvent* event) override;

private:
    void rebuildCard();

    CardParams card_;
    QWidget* wrapper_;
    QWidget* content_ = nullptr;
    SurfaceScope* level_ = nullptr;
    IconTheme* icons_ = nullptr;
    DefaultTextStyle* text_ = nullptr;
};

} // namespace vessa
