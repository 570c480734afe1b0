// The kit's effects (vessa_ui/effects/): glass panes and their backdrop, goo, the elastic press,
// press sparkles, blur and picture transitions. They stand on the theme.
#pragma once
// Glass panes: LiquidGlassPane paints one pane of a given shape for any widget, LiquidGlass is a
// child on a pane that glows where it is pressed, LiquidGlassGroup keeps the panes below it from
// seeing each other's glass.
#include "vessa_ui/effects/liquid_glass_style.h"
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/theme/box_shadow.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>

namespace vessa {

class AnimationController;
class LiquidGlassLayer;

using LiquidGlassShape = std::variant<LiquidGlassCorners, LiquidGlassGoo>;

struct LiquidGlassPaintOptions {
    LiquidGlassGlow glow = LiquidGlassGlow();
    // Panes with the same group token do not stack capture levels against each other.
    const void* group = nullptr;
    // The area, in paint coordinates, over which the pane may move or grow while one capture serves.
    std::optional<QRectF> hold = std::nullopt;
    // The blur to capture with while held, capped by the style's blur.
    std::optional<double> holdFrost = std::nullopt;
    std::optional<LiquidGlassRim> rim = std::nullopt;
    std::span<const BoxShadow> shadows = {};
    // Keep the frost's size on screen while the painter scales the pane.
    bool steadyFrost = false;
};

// One pane a widget paints from its paintEvent. The pane is drawn from the backdrop the nearest
// glass host captured for it, or as flat frost outside any host. A widget that stops painting a
// pane calls clear().
class LiquidGlassPane {
public:
    explicit LiquidGlassPane(QWidget* owner);
    ~LiquidGlassPane();
    LiquidGlassPane(const LiquidGlassPane&) = delete;
    LiquidGlassPane& operator=(const LiquidGlassPane&) = delete;

    void paint(QPainter* painter, const QRectF& rect, const LiquidGlassShape& shape,
               const LiquidGlassStyle& style, const LiquidGlassPaintOptions& options = {});
    // Nothing is drawn until the next paint.
    void clear();
    // Clears; the pane is not used again.
    void dispose() { clear(); }

    bool hasLayer() const { return layer_ != nullptr; }
    LiquidGlassLayer* layer() const { return layer_.get(); }

private:
    void paintShadows(QPainter* painter, const QRectF& rect, const BorderRadius& radii,
                      std::span<const BoxShadow> shadows);

    QWidget* owner_;
    std::unique_ptr<LiquidGlassLayer> layer_;
    // The blurred shadows around the pane, kept per shape and shadow list.
    struct ShadowKey {
        QSizeF size;
        BorderRadius radii;
        std::vector<BoxShadow> shadows;
        double scale = 0;
        bool operator==(const ShadowKey&) const = default;
    };
    std::optional<ShadowKey> shadowKey_;
    QImage shadowImage_;
    QPointF shadowOrigin_;
};

// Panes below its host share one group token.
class LiquidGlassGroup : public Scope {
    Q_OBJECT
public:
    explicit LiquidGlassGroup(QWidget* host);
    // The nearest group's token, or none; never registers a dependency.
    static const void* of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<LiquidGlassGroup>::kind(); }
};

// A child on a glass pane. While `pressed` the pane glows around the press point, and on release the
// glow widens to four times its size as it fades. The pane fills the contents rectangle (leave
// margins for shadows to show); so does the child.
class LiquidGlass : public QWidget {
    Q_OBJECT
public:
    explicit LiquidGlass(const LiquidGlassStyle& style = LiquidGlassStyle(), QWidget* parent = nullptr);
    ~LiquidGlass() override;

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    const LiquidGlassStyle& glassStyle() const { return style_; }
    void setGlassStyle(const LiquidGlassStyle& style);
    void setHold(const std::optional<QRectF>& hold);
    void setSteadyFrost(bool steady);
    // None: a full pill.
    void setBorderRadius(const std::optional<BorderRadius>& radius);
    void setShadows(std::vector<BoxShadow> shadows);
    void setPressed(bool pressed);
    bool isPressed() const { return pressed_; }
    // An explicit glow replaces the press glow.
    void setGlow(const std::optional<LiquidGlassGlow>& glow);

    // The animated press, 0..1, and the glow painted with it.
    double press() const;
    LiquidGlassGlow currentGlow() const;
    // The corner radii the pane is painted with.
    BorderRadius paneRadii() const;
    LiquidGlassPane& pane() { return pane_; }
    // The child's, with the margins: a glass button background is measured through it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Runs `paint` with every pane suppressed, for pictures of content without its glass.
    static void withoutPanes(const std::function<void()>& paint);

    // A builder of button backgrounds: a LiquidGlass with the style for the button's states, no
    // shadows, pressed when the states hold the pressed state.
    template <class States>
    using BackgroundBuilder =
        std::function<LiquidGlass*(QWidget* context, const States& states, QWidget* child)>;
    template <class States>
    static BackgroundBuilder<States> buttonBackground(std::function<LiquidGlassStyle(const States&)> styleFor,
                                                      std::function<bool(const States&)> isPressed) {
        return [styleFor = std::move(styleFor),
                isPressed = std::move(isPressed)](QWidget* context, const States& states, QWidget* child) {
            auto* glass = new LiquidGlass(styleFor(states), context);
            glass->setPressed(isPressed(states));
            glass->setSteadyFrost(false);
            glass->setChild(child);
            return glass;
        };
    }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void animatePress();
    void pointerAt(const QPointF& position);
    void pointerOther();

    LiquidGlassPane pane_;
    QWidget* child_ = nullptr;
    LiquidGlassStyle style_;
    std::optional<QRectF> hold_;
    bool steadyFrost_ = false;
    std::optional<BorderRadius> borderRadius_;
    std::vector<BoxShadow> shadows_;
    bool pressed_ = false;
    std::optional<LiquidGlassGlow> glow_;
    std::optional<QPointF> pressPoint_;
    // The press tween: from `pressFrom_` towards the target along the controller's curved run.
    AnimationController* controller_ = nullptr;
    double pressFrom_ = 0, pressTo_ = 0;
};

} // namespace vessa
