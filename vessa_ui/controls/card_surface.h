#pragma once
// The painting and hit-testing half of a press surface: it lays one child out inside padding, a
// minimum size and a minimum tap target, paints fill, hover, ink, sparkles and border in a
// continuous-corner shape, applies the tint look to itself and its child, acts as its own mouse
// region, takes pointer downs that no interactive child claims, and is a button to accessibility.
// `PressSurface` configures it; it can also be used on its own.
#include "vessa_ui/controls/press_look.h"
#include "vessa_ui/foundation/box_constraints.h"
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vessa {

class Animation;
class PressSparkles;

// The layout of a card surface as a pure function of its inputs.
struct CardSurfaceGeometry {
    // The child's size for given constraints; empty: no child.
    using ChildLayout = std::function<QSizeF(const BoxConstraints&)>;
    // The child's intrinsic extent along an axis for an extent across it; empty: no child.
    using ChildIntrinsic = std::function<double(double crossExtent)>;
    // The child's baseline from its top under given constraints; none when it has none.
    using ChildBaseline = std::function<std::optional<double>(const BoxConstraints&)>;

    struct Result {
        QPointF childOffset;
        QSizeF childSize;
        QSizeF size;
        QRectF surfaceRect;
    };

    BoxConstraints minimum = {};
    QMarginsF padding = {};
    QSizeF tapTarget = {};
    bool childFills = false;

    Result layout(const BoxConstraints& incoming, const ChildLayout& child) const;
    // Intrinsic width (for a height) or height (for a width); min and max follow the same rule.
    double intrinsicWidth(double height, const ChildIntrinsic& child) const;
    double intrinsicHeight(double width, const ChildIntrinsic& child) const;
    std::optional<double> dryBaseline(const BoxConstraints& incoming, const ChildLayout& child,
                                      const ChildBaseline& baseline) const;
};

class CardSurface : public QWidget, public PointerParticipant, public KitAccessible {
    Q_OBJECT
public:
    struct Config {
        AppShape shape = AppShape();
        QColor fill = Qt::transparent;
        QColor previousFill = Qt::transparent;
        BorderSide side = BorderSide::none();
        BorderSide previousSide = BorderSide::none();
        // Look-transition progress; none: complete.
        Animation* transition = nullptr;
        // Press value 0..1; none: not pressed.
        Animation* pressed = nullptr;
        QColor hover = Qt::transparent;
        PressSparkles* sparkles = nullptr;
        QColor inkColor = Qt::transparent;
        PressLook look = PressLook::ink;
        Brightness brightness = Brightness::light;
        QMarginsF padding = {};
        BoxConstraints minimum = {};
        QSizeF tapTarget = {};
        bool interactive = false;
        bool selected = false;
        bool childFills = false;
        bool clipsChild = false;
        std::function<void()> onActivate = nullptr;
        std::function<void(const PointerEvent&)> onPointerDown = nullptr;
        std::function<void(const PointerEvent&)> onPointerEnd = nullptr;
        std::function<void(bool)> onHover = nullptr;
    };

    explicit CardSurface(QWidget* parent = nullptr);
    ~CardSurface() override;

    // Compares with the current values and relayouts, repaints or updates accessibility only for
    // what changed.
    void setConfig(const Config& config);
    const Config& config() const { return config_; }

    // Takes over `child` (the previous one is deleted).
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    CardSurfaceGeometry geometryInputs() const;
    // The painted surface inside the widget (the tap-target margin lies around it).
    QRectF surfaceRect() const { return surfaceRect_; }
    // Whether a tint is applied right now (the surface is composited through an effect).
    bool isTinting() const { return tinting_; }
    bool isHovered() const { return hovered_; }
    // The incoming constraints a widget size stands for: tight along an axis the widget expands on,
    // else loose up to that size.
    BoxConstraints constraintsFor(QSizeF size) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    bool claimsTaps() const override { return config_.interactive; }
    KitAccessibleInfo accessibleInfo() const override;
    void accessiblePress() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Outline;
    void relayout();
    void pressTick();
    void transitionTick();
    void updateTint();
    void updateCursor();
    void updateOutline();
    void watch(Animation* before, Animation* after, void (CardSurface::*slot)());
    double pressValue() const;
    double transitionValue() const;
    BorderSide currentSide() const;
    // How far the current border reaches outside the surface rectangle.
    double sideOverhang() const;
    // The fill of this frame: the look, the hover and the press ink over each other.
    QColor currentFill() const;
    void paintSurface(QPainter& painter) const;
    void paintBorder(QPainter& painter, QPointF shift) const;

    Config config_;
    QPointer<QWidget> child_;
    QRectF surfaceRect_;
    bool hovered_ = false;
    bool tinting_ = false;
    Outline* outline_ = nullptr;
};

} // namespace vessa
