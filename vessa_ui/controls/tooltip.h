#pragma once
// The kit's tooltip: a small box painted by the kit (not the platform's tooltip) that shows its
// message at once while a mouse hovers the wrapped control, or after a long press on touch (then for
// 1500 ms after the lift). It leaves 100 ms after the mouse does, fades in over 150 ms and out over
// 75 ms, and stands 24 below the control's centre (above when asked, or when there is no room),
// 10 from the window's edges. Any press dismisses it, and so does the control moving or hiding, or
// the window resizing. The message is also the control's accessible description. An empty message
// adds nothing.
#include "vessa_ui/foundation/pointer_arena.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vessa {

class AnimationController;
class CurvedAnimation;
class LongPressGestureRecognizer;

struct TooltipParams {
    QString message;
    bool preferBelow = true;
    // The message is not given to accessibility.
    bool excludeFromSemantics = false;
    // The tooltip forms an accessibility node of its own (Qt's widgets always do).
    bool container = false;
};

// Where a box of `size` goes for a target point `target` in an area of `area` (all in one space):
// `verticalOffset` below or above the point, centred on it horizontally and kept `margin` from the
// edges. Below when `preferBelow`, unless only the space above fits it (and the other way round).
QPointF tooltipPosition(QSizeF area, QSizeF size, QPointF target, double verticalOffset, bool preferBelow,
                        double margin);

class Tooltip : public QWidget, public PointerParticipant {
    Q_OBJECT
public:
    Tooltip(const TooltipParams& params, QWidget* child, QWidget* parent = nullptr);
    ~Tooltip() override;
    // `child` wrapped in a tooltip, or `child` itself when the message is empty.
    static QWidget* wrap(const TooltipParams& params, QWidget* child);

    const TooltipParams& params() const { return params_; }
    void setParams(const TooltipParams& params);
    void setMessage(const QString& message);
    QWidget* child() const { return child_; }

    // The box on screen (none before it first showed); visible while shown or fading.
    QWidget* box() const;
    bool isShowing() const;
    // The box's opacity on screen, 0..1.
    double opacity() const;

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Box;
    void applySemantics();
    void showTip(bool byTouch);
    void hideAfter(std::chrono::milliseconds delay);
    void dismiss();
    void placeBox();
    void watchPresses(bool on);

    TooltipParams params_;
    QPointer<QWidget> child_;
    Box* box_ = nullptr;
    AnimationController* fade_ = nullptr;
    CurvedAnimation* curved_ = nullptr;
    std::unique_ptr<LongPressGestureRecognizer> longPress_;
    KitTimer hideTimer_;
    bool shown_ = false;
    bool watchingPresses_ = false;
};

} // namespace vessa
