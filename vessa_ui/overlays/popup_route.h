#pragma once
// Anchored popups: where a popup goes next to its anchor (a pure placement with a pin that keeps the
// top-right corner while the popup's own size changes), the route that grows it out of the anchor and
// shrinks it back, and `PopupAnchor`, the trigger that opens it on a tap (or a short hold inside
// scrolling content) and carries the same press into the menu, so press, slide onto a row and
// release picks that row.
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/popup_morph.h"

#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vessa {

class KitTimer;

// ---- passing a press through a popup ----

// What lies under `global` in `window` once the popup's `view` is out of the way (the window itself
// over nothing of its own); none when only the view lies there.
QWidget* widgetBelowPopup(QWidget* window, QWidget* view, QPointF global);
// Sends a copy of `event` to `target` in the target's own coordinates; nothing without a target.
void forwardMouseEvent(QWidget* target, const QMouseEvent* event);

// ---- placement ----

enum class PopupPlacement {
    // Over the anchor: right edges together, top 8 above the anchor's top.
    overAnchorEnd,
    // Over the anchor: left edges together, top 8 above the anchor's top.
    overAnchorStart,
    // Below (or above) a point or caret rectangle, left edges together; may avoid a second rectangle.
    belowPoint,
};

struct PopupLayoutDelegate {
    QRectF anchor;
    // The screen's padding plus its view insets.
    QMarginsF padding;
    PopupPlacement placement = PopupPlacement::overAnchorEnd;
    std::optional<QRectF> avoid = std::nullopt;

    QMarginsF insets() const { return padding + QMarginsF(16, 16, 16, 16); }
    // Places like `other`: the same anchor, padding, placement and avoid rectangle.
    bool placesLike(const PopupLayoutDelegate& other) const {
        return anchor == other.anchor && padding == other.padding && placement == other.placement &&
               avoid == other.avoid;
    }
};

// Holds the top-right corner of the last placement, so a popup whose own size changes stays put.
class PopupPin {
public:
    void hold(const PopupLayoutDelegate& delegate, QSizeF size, QPointF topRight) {
        delegate_ = delegate;
        size_ = size;
        topRight_ = topRight;
    }
    // The held corner when it was placed by a delegate placing alike in a layout of exactly `size`.
    std::optional<QPointF> topRightFor(const PopupLayoutDelegate& delegate, QSizeF size) const {
        if (delegate_ && size_ == size && delegate_->placesLike(delegate)) return topRight_;
        return std::nullopt;
    }

private:
    std::optional<PopupLayoutDelegate> delegate_;
    QSizeF size_;
    QPointF topRight_;
};

// The popup's top-left corner in a layout area of `size` for a popup of `child` size; holds the
// result in `pin` (when given) unless the pin already placed it.
QPointF popupPosition(const PopupLayoutDelegate& delegate, QSizeF size, QSizeF child,
                      PopupPin* pin = nullptr);
// The tallest the popup may be: from where its top goes down to the bottom inset (the whole inset
// area for `belowPoint`), so a menu opened near the bottom scrolls inside the screen.
double popupMaxHeight(const PopupLayoutDelegate& delegate, QSizeF size);

// ---- what links the route and the menu inside it ----

// A press carried from the anchor into the menu; the menu fills in the callbacks.
struct PopupCarriedPress {
    std::function<void(QPointF global)> onSlide;
    std::function<void(QPointF global)> onRelease;
    std::function<void()> onCancel;
};

// The route's side of a popup: whether the morph paints the card body (the platter), the carried
// press, the menu's top submenu card, running a picked action and a submenu's unfolding.
class PopupRouteLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool platter() const { return platter_; }
    void setPlatter(bool platter);
    PopupCarriedPress carried;
    // The open submenu card's rectangle in `ancestor`'s coordinates, or none.
    std::function<std::optional<QRectF>(const QWidget* ancestor)> topCardIn;
    std::function<void(std::function<void()>)> runPicked;
    // Whether the popup takes the keyboard focus (a modal popup does; one beside a text field not).
    bool takesFocus = true;
    // The menu tells of a submenu unfolding.
    void notifyUnfold();
    bool unfolded() const { return unfolded_; }

Q_SIGNALS:
    void platterChanged(bool platter);
    void unfoldedChanged();

private:
    bool platter_ = true;
    bool unfolded_ = false;
};

// Finds the route's link from the popup's content.
class PopupScope : public Scope {
    Q_OBJECT
public:
    PopupScope(PopupRouteLink* link, QWidget* host) : Scope(host, scopeKind()), link_(link) {}
    PopupRouteLink* link() const { return link_; }
    static PopupRouteLink* maybeOf(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<PopupScope>::kind(); }

private:
    QPointer<PopupRouteLink> link_;
};

// ---- the route ----

struct AnchoredPopupParams {
    // The anchor in the navigator's coordinates; polled while the popup is open (none keeps the last).
    std::function<std::optional<QRectF>()> source;
    QString barrierLabel;
    std::function<QWidget*(QWidget* parent)> builder;
    // The anchor lay in an elevated surface: the popup keeps those colours.
    bool elevated = false;
    PopupPlacement placement = PopupPlacement::overAnchorEnd;
    std::optional<QRectF> avoid = std::nullopt;
    bool bareSource = false;
    bool modal = true;
    QColor sourceColor = QColor(Qt::transparent);
    // The trigger's picture, when the anchor takes one.
    QPointer<PopupSourceImage> sourceImage = nullptr;
};

class AnchoredPopupRoute : public PopupRoute {
    Q_OBJECT
public:
    explicit AnchoredPopupRoute(AnchoredPopupParams params);
    ~AnchoredPopupRoute() override;

    std::chrono::milliseconds transitionDuration() const override { return std::chrono::milliseconds(450); }
    std::chrono::milliseconds reverseTransitionDuration() const override {
        return std::chrono::milliseconds(params_.sourceImage ? 500 : 200);
    }
    bool modalBarrier() const override { return false; }
    bool barrierDismissible() const override { return true; }
    const AnchoredPopupParams& params() const { return params_; }
    PopupRouteLink* link() const { return link_; }
    PopupMorph* morph() const { return morph_; }
    // Runs `action` at once without a picture, else once the route has closed.
    void runPicked(std::function<void()> action);
    // Pops the route when it is current.
    void dismiss();
    const PopupPin& pin() const { return pin_; }

protected:
    QWidget* buildPage(QWidget* parent) override;
    QWidget* buildTransitions(QWidget* view, QWidget* page) override;
    void didPush() override;
    bool didPop(const QVariant& result) override;
    void dispose() override;

private:
    class Layer;
    void updatePlatter();

    AnchoredPopupParams params_;
    PopupRouteLink* link_;
    PopupPin pin_;
    QPointer<PopupMorph> morph_;
    QPointer<class SurfaceScope> pageLevel_;
    std::vector<std::function<void()>> picked_;
};

// ---- the trigger ----

// The press that opens a popup: delay 0, or 100 ms inside scrolling content (a drag within it
// scrolls instead); a quick tap opens on release.
class PopupPressRecognizer : public GestureRecognizer {
public:
    std::chrono::milliseconds delay{0};
    std::function<bool()> canOpen;
    std::function<void(const PointerEvent&)> onPress;
    std::function<void(const PointerEvent&)> onMove;
    std::function<void(const PointerEvent&)> onUp;
    std::function<void()> onCancel;

    PopupPressRecognizer();
    ~PopupPressRecognizer() override;
    bool isPointerAllowed(const PointerEvent& down) const override;
    void handleEvent(const PointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;
    bool pressed() const { return pressed_; }

protected:
    void addAllowedPointer(const PointerEvent& down) override;
    void didStopTrackingLastPointer(int pointer) override;

private:
    void press();
    void reset();
    std::optional<PointerEvent> down_;
    std::unique_ptr<KitTimer> timer_;
    bool pressed_ = false;
};

struct PopupAnchorParams {
    // The trigger; `open` opens the popup as a press would. It must hold an enabled press surface or
    // press region.
    std::function<QWidget*(QWidget* parent, std::function<void()> open)> builder;
    // The popup's content (normally a PopupMenu), built each time the route builds.
    std::function<QWidget*(QWidget* parent)> menuBuilder;
    PopupPlacement placement = PopupPlacement::overAnchorEnd;
    // The trigger has no surface of its own (plain text or a glyph).
    bool bareSource = false;
};

class PopupAnchor : public QWidget, public PointerParticipant {
    Q_OBJECT
public:
    explicit PopupAnchor(PopupAnchorParams params, QWidget* parent = nullptr);
    ~PopupAnchor() override;

    QWidget* trigger() const { return trigger_; }
    AnchoredPopupRoute* route() const { return route_; }
    bool isTriggerHidden() const { return hidden_; }
    // Whether a picture of the trigger is held (only while a popup is open).
    bool holdsSourceImage() const;
    // Opens the popup (nothing while one is open).
    void open();
    const PopupPressRecognizer& recognizer() const { return *recognizer_; }

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QRectF> sourceRect() const;
    QColor sourceColor() const;
    bool canOpen() const;
    bool targetEnabled() const;
    void setHidden(bool hidden);
    void captureSource();
    void handlePress(const PointerEvent& down);
    void handlePointerMove(const PointerEvent& event);
    void handlePointerUp(const PointerEvent& event);
    void handlePressCancel();

    PopupAnchorParams params_;
    QWidget* trigger_ = nullptr;
    QPointer<AnchoredPopupRoute> route_;
    QPointer<PopupSourceImage> image_;
    std::unique_ptr<PopupPressRecognizer> recognizer_;
    std::optional<int> pointer_;
    QPointF origin_;
    bool moved_ = false;
    PointerDeviceKind kind_ = PointerDeviceKind::mouse;
    bool hidden_ = false;
};

} // namespace vessa
