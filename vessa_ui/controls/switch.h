#pragma once
// The kit's on/off switch: a 52 × 32 pill track whose round thumb slides 20 with an overshoot,
// stretches in mid-travel and widens while pressed (turning into a glass lens where glass is on). Tapped,
// dragged one to one over its travel (half way decides), or flipped by Enter, Space and the accessibility
// toggle. The parent owns the value: the switch asks `onChanged` for the opposite one and shows what
// `setValue` gives it.
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/pointer_arena.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace vessa {

class AnimationController;
class CurvedAnimation;
class DragGestureRecognizer;
class LiquidGlassPane;
class TapGestureRecognizer;

// What the switch paints for a toggle value t (0 off, 1 on, clamped), the thumb's position value
// (through its curve) and the eased press value p, in a box of `boxSize`.
struct SwitchGeometry {
    QRectF track;
    QRectF thumb;
    static SwitchGeometry of(QSizeF boxSize, double t, double position, double p, bool rightToLeft);
};

class Switch : public QWidget, public PointerParticipant, public KitAccessible {
    Q_OBJECT
public:
    Switch(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    ~Switch() override;

    bool value() const { return value_; }
    // The parent's new value: the thumb moves there (across with a short swell when it rests far).
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged) { onChanged_ = std::move(onChanged); }

    // The raw on-ness (0..1), the thumb's position value and the eased press value on screen.
    double toggleValue() const;
    double positionValue() const;
    double pressValue() const;
    bool isDragging() const { return dragging_; }
    SwitchGeometry geometryNow() const;
    // Whether the pressed thumb shows as a glass lens (glass on here and pressed at all).
    bool showsLens() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    bool claimsTaps() const override { return true; }
    KitAccessibleInfo accessibleInfo() const override;
    void accessiblePress() override { flip(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ensureControllers();
    void applyDurations();
    void flip();
    void press();
    void unpress();
    void lift();
    void settle();
    void release();
    void cancel();
    void useLinearCurves(bool linear);
    bool rightToLeft() const { return layoutDirection() == Qt::RightToLeft; }

    bool value_;
    std::function<void(bool)> onChanged_;
    AnimationController* toggle_ = nullptr;
    CurvedAnimation* position_ = nullptr;
    AnimationController* pressController_ = nullptr;
    CurvedAnimation* press_ = nullptr;
    std::unique_ptr<TapGestureRecognizer> tap_;
    std::unique_ptr<DragGestureRecognizer> drag_;
    KitTimer liftTimer_;
    KitTimer settleTimer_;
    bool dragging_ = false;
    // The lens of the pressed thumb under glass, made on first use.
    std::unique_ptr<LiquidGlassPane> lens_;
};

} // namespace vessa
