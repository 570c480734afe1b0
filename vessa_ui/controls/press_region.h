#pragma once
// Light-weight pressable areas for menu rows, bar and sidebar items, checkbox hit areas and edit-menu
// buttons: `PressRegion` tracks pressed, hovered and focused, paints an optional background and, when
// given an overlay, a state-dependent overlay colour that fades in 50 ms; it is focusable, activated
// by Enter and Space, and offers a press action to accessibility. `ActivateBox` lets pointer input
// reach its child only while it is active.
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/foundation/widget_state.h"
#include "vessa_ui/theme/app_shape.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vessa {

class AnimationController;
class TapGestureRecognizer;

// The kit's default overlay: focus shows 31/255 of white (dark) or black (light); hover 10/255 when
// `showsHover`.
struct StateOverlay {
    bool showsHover = false;
    bool operator==(const StateOverlay&) const = default;
};
// A caller's overlay: a colour for a set of states, or none.
using StateColor = std::function<std::optional<QColor>(const WidgetStates&)>;
using PressOverlay = std::variant<StateOverlay, StateColor>;

struct PressRegionParams {
    // None disables the region.
    std::function<void()> onPressed = nullptr;
    // None: a plain rectangle.
    std::optional<AppShape> shape = std::nullopt;
    std::optional<QColor> color = std::nullopt;
    // None: no overlay, and state changes repaint nothing.
    std::optional<PressOverlay> overlay = std::nullopt;
    bool focusable = true;
    // The caller describes the region to accessibility itself: no press action here.
    bool excludeTapSemantics = false;
    // None: the click cursor when enabled, the parent's otherwise.
    std::optional<Qt::CursorShape> cursor = std::nullopt;
};

class PressRegion : public QWidget, public PointerParticipant, public KitAccessible {
    Q_OBJECT
public:
    explicit PressRegion(QWidget* parent = nullptr);
    explicit PressRegion(const PressRegionParams& params, QWidget* parent = nullptr);
    ~PressRegion() override;

    const PressRegionParams& params() const { return params_; }
    void setParams(const PressRegionParams& params);
    // Takes over `child`, which fills the region (the previous one is deleted).
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    bool isActive() const { return bool(params_.onPressed); }
    const WidgetStates& states() const { return states_; }
    // The overlay colour for the current states (none without an overlay or when it gives none).
    std::optional<QColor> overlayTarget() const;
    // The overlay colour painted right now (mid-fade it lies between two targets).
    QColor overlayOnScreen() const;
    // Enter, Space and the accessibility press: `onPressed`.
    void activate();

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    bool claimsTaps() const override { return isActive(); }
    KitAccessibleInfo accessibleInfo() const override;
    void accessiblePress() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void apply();
    void setState(WidgetState state, bool on);
    void retargetOverlay();

    PressRegionParams params_;
    QPointer<QWidget> child_;
    WidgetStates states_;
    bool hovering_ = false;
    std::unique_ptr<TapGestureRecognizer> tap_;
    // The overlay fade: from `fadeFrom_` to `fadeTo_` as the controller runs.
    AnimationController* fade_ = nullptr;
    QColor fadeFrom_ = Qt::transparent;
    QColor fadeTo_ = Qt::transparent;
};

// Pointer input reaches the child (and whatever it covers) only while active; inactive, presses
// and hover fall through to what lies beneath.
class ActivateBox : public QWidget {
    Q_OBJECT
public:
    explicit ActivateBox(QWidget* child = nullptr, bool active = true, QWidget* parent = nullptr);
    bool isActive() const { return active_; }
    void setActive(bool active);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

private:
    bool active_ = true;
    QPointer<QWidget> child_;
};

} // namespace vessa
