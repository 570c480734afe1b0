#pragma once
// The kit's one interactive surface: a filled, bordered shape around a child that answers presses,
// hover, keyboard focus and keyboard or accessibility activation, and calls `onPressed`.
//
// It decides when press feedback shows and goes: the tint waits 150 ms inside a view that can
// scroll (a quick tap there shows none); ink shows from the pointer down for a mouse and from the
// tap down for touch; releases fade (ink 200 ms linear, tint 250 ms ease-in-out); a scroll that wins
// the pointer removes a shown tint at once. It reports its states to an optional controller, swaps
// its border for the focus ring after a key moved focus, and animates fill, content colour and
// border changes over 200 ms from the look on screen (a hidden surface takes a new look at once).
// Nothing is allocated for animation until a press or a look change needs it.
#include "vessa_ui/controls/card_surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/text_style.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vessa {

class AnimationController;
class CurvedAnimation;
class DefaultTextStyle;
class IconTheme;
class WidgetStatesController;
enum class WidgetState : std::uint8_t;

struct PressSurfaceParams {
    QColor fill = Qt::transparent;
    AppShape shape = AppShape();
    PressLook look = PressLook::ink;
    // Border while the focus ring is not shown.
    BorderSide side = BorderSide::none();
    // Replaces the ring's colour (the scheme's primary).
    std::optional<QColor> ringColor = std::nullopt;
    // The ring stands off the edge instead of lying inside it.
    bool ringStandsOff = false;
    // Content colour (icons, text), animated with the look; also the ink colour's fallback.
    std::optional<QColor> foregroundColor = std::nullopt;
    std::optional<QColor> inkColor = std::nullopt;
    std::optional<double> iconSize = std::nullopt;
    std::optional<TextStyle> textStyle = std::nullopt;
    QMarginsF padding = {};
    BoxConstraints minimum = {};
    // Minimum hit size; the painted surface is centred inside.
    QSizeF tapTarget = {};
    // None disables the surface.
    std::function<void()> onPressed = nullptr;
    // Ignores presses even with `onPressed` set.
    bool inert = false;
    bool selected = false;
    // Receives pressed, hovered, focused and disabled.
    WidgetStatesController* statesController = nullptr;
    // Hover changes reach the states controller.
    bool reportsHover = false;
    // The hover highlight is painted.
    bool showsHover = true;
    // The child gets the inner constraints as they are instead of loosened ones.
    bool childFills = false;
    bool clipsChild = false;
};

class PressSurface : public CardSurface {
    Q_OBJECT
public:
    explicit PressSurface(QWidget* parent = nullptr);
    explicit PressSurface(const PressSurfaceParams& params, QWidget* parent = nullptr);
    ~PressSurface() override;

    const PressSurfaceParams& params() const { return params_; }
    // Applies new parameters, as a parent rebuilding the surface would: a disabled surface drops
    // its press; a new states controller hears the current states.
    void setParams(const PressSurfaceParams& params);
    void setOnPressed(std::function<void()> onPressed);
    void setFill(const QColor& fill);
    void setSelected(bool selected);
    void setInert(bool inert);

    // `onPressed` is set and the surface is not inert.
    bool isActive() const { return bool(params_.onPressed) && !params_.inert; }
    // The focus ring is drawn (focused, and a key moved focus there).
    bool showsFocusRing() const;
    // The press value on screen, 0..1.
    double pressValue() const;
    // For inspection: none until first needed.
    AnimationController* pressController() const { return press_; }
    AnimationController* transitionController() const { return transition_; }
    PressSparkles* sparkles() const { return sparkles_; }
    bool isPressDelayPending() const { return pressTimer_.isActive(); }

    // Keyboard Enter or Space, and the accessibility press: a short press flash, then `onPressed`.
    void activate();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    using CardSurface::setConfig;
    struct Look {
        QColor fill;
        std::optional<QColor> foreground;
        BorderSide side;
        bool operator==(const Look&) const = default;
    };
    class TapRecognizer;
    // Painted since it was last shown: only then is there a look on screen to move from.
    bool painted_ = false;

    void rebuild();
    void moveLook(const Look& next);
    Look lookOnScreen() const;
    BorderSide sideOf() const;
    void updateContent();
    bool canRequestFocus() const;
    bool inScrollView() const;
    void report(WidgetState state, bool on);

    void handlePointerDown(const PointerEvent& event);
    void handlePointerEnd(const PointerEvent& event);
    void handleHover(bool hovering);
    void handleFocusChange(bool focused);
    void handleTapDown(const PointerEvent& down);
    void showPress();
    void fadeInInk();
    void releasePress();
    void cancelPress();
    void invoke();
    void ensurePressController(double value);
    void pressSettled();

    PressSurfaceParams params_;
    // The states controller of `params_`, cleared should it go first.
    QPointer<WidgetStatesController> states_;
    std::unique_ptr<TapRecognizer> tap_;
    PressSparkles* sparkles_ = nullptr;
    AnimationController* press_ = nullptr;
    AnimationController* transition_ = nullptr;
    CurvedAnimation* curved_ = nullptr;
    std::optional<Look> target_;
    Look start_;
    std::optional<int> trackedPointer_;
    KitTimer pressTimer_;
    bool inkPress_ = false;
    bool inkShown_ = false;
    bool releasing_ = false;
    bool focused_ = false;
    bool watchingKeys_ = false;
    IconTheme* iconScope_ = nullptr;
    DefaultTextStyle* textScope_ = nullptr;
};

} // namespace vessa
