#pragma once
// Pages that move as cards: a pushed page slides in from the trailing edge on a spring over the page
// below, which slides a little towards the leading edge (or recedes towards its centre) and dims.
// The geometry is a pure function; the view paints it without relayout, moving a picture of the page
// where the page may be drawn from one and the live page elsewhere.
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/simulation.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/theme/app_shape.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vessa {

class Animation;
class DoubleNotifier;
class SnapshotTransition;

// The push spring: 300 ms, no bounce.
const SpringDescription& cardPushSpring();
// Distance 0.001, time 0.001, velocity 0.01.
Tolerance cardSettleTolerance();
// The settling time of the push spring from 0 to 1 at 9 per second: 449 ms.
std::chrono::milliseconds cardTransitionDuration();
// The velocity a settle starts with when none is given: 9 per second times the distance to go.
inline double cardSettleVelocity(double value, double target) {
    return (target - value) * 9.0;
}

// min(0.2, 34.667 / width): how much of its width a receding page loses at full cover.
double recededShrinkOf(QSizeF size);
// `rect` scaled about the centre of `size` by 1 − shrink × t, and back.
QRectF recededRect(const QRectF& rect, QSizeF size, double t);
QRectF unrecededRect(const QRectF& rect, QSizeF size, double t);

struct CardPose {
    double animation = 1; // this route's own value
    double secondary = 0; // the covering route's value
    double overdrag = 0;  // this route pulled past rest (a swipe towards the leading edge)
    double coveringOverdrag = 0;
    bool recedes = false;
    bool rightToLeft = false;
    double devicePixelRatio = 1;
};

struct CardGeometry {
    // The card's horizontal shift, snapped to device pixels.
    double shift = 0;
    QRectF card;
    // Card width ÷ box width.
    double scale = 1;
    double cover = 0;
    // Black over the whole box while covered.
    double dimOpacity = 0;
};
CardGeometry cardGeometry(QSizeF box, const CardPose& pose);

// The leading-edge shadow: 36 px beside the card, its colours (black at 0.04 × the stops' weights)
// from the edge outwards, and where it goes (empty when the corners leave no room).
constexpr double kCardShadowWidth = 36.0;
const std::array<double, 6>& cardShadowStops();
std::array<QColor, 6> cardShadowColors();
QRectF cardShadowRect(const QRectF& card, const BorderRadius& radius, bool rightToLeft);
// The backdrop beside a sliding card: the strips left and right of it and a square at each corner,
// clipped to the box, empty ones left out.
std::vector<QRectF> cardBackdropRects(const QRectF& box, const QRectF& card, const BorderRadius& radius);
// The outline a moving card is cut to: the display's corners around the card rect; empty (no cut)
// when the display has square corners, or when a receding page is fully in (it fills the screen).
QPainterPath cardClipPath(const QRectF& card, const BorderRadius& radius, bool recedes,
                          bool animationCompleted);

// Runs `callback` with the pages' paint transforms held at rest, so that positions measured inside
// are those of the pages at rest; the flag is restored also when the callback throws.
void measureAtRest(const std::function<void()>& callback);
bool isMeasuringAtRest();

// Whether the motion of `animation` has come far enough to count: dismissed false; forward value > 0;
// reverse value = 1; completed true.
bool hasCome(const Animation* animation);

struct BarItemsState {
    bool covered = false;
    bool moving = false;
    bool shown = true;
    std::optional<double> uncovering;
    bool operator==(const BarItemsState&) const = default;
};

// When the page is drawn from a picture while it moves.
struct CardSnapshotInput {
    bool recedes = false;
    bool openContainer = false;
    AnimationStatus animation = AnimationStatus::completed;
    AnimationStatus secondary = AnimationStatus::dismissed;
    bool userGesture = false;
};
bool cardSnapshotAllowed(const CardSnapshotInput& input);

// The radii of the display's corners, zero when the platform reports none.
BorderRadius displayRadiusOf(const QWidget* context);

class CardRoute;

// Paints one card route: the page inside it is the live page at rest, and a picture of it while it
// moves where the snapshot rules allow one; value changes only repaint or move, never relayout.
class CardTransitionView : public QWidget {
    Q_OBJECT
public:
    CardTransitionView(CardRoute* route, Animation* animation, Animation* secondary, DoubleNotifier* overdrag,
                       QWidget* parent = nullptr);
    ~CardTransitionView() override;

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // Filled under the page at rest (the page surface, or nothing).
    void setSettledFill(QColor fill);
    bool isMoving() const;
    CardGeometry geometry() const;
    // The child's transform while moving (identity at rest and while measuring at rest).
    QTransform childTransform() const;
    bool isSnapshotting() const { return snapshot_ != nullptr; }
    // Drops the picture and takes a fresh one when the rules still allow it.
    void retakeSnapshot();
    void updateMotion();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Dim;
    void placeChild();
    void setSnapshotting(bool on);

    // The route may go before its widgets (a navigator being destroyed): only guarded parts are used.
    CardRoute* route_;
    QPointer<TransitionRoute> routeObject_;
    QPointer<Animation> animation_, secondary_;
    QPointer<DoubleNotifier> overdrag_, covering_, recedes_;
    QPointer<QWidget> child_;
    QColor settledFill_ = Qt::transparent;
    SnapshotTransition* snapshot_ = nullptr;
    Dim* dim_ = nullptr;
};

// What every card route carries: whether the page below recedes, its bar items' state, the overdrag
// of the route above and the settle on the push spring. Mixed in by CardRouteMixin.
class CardRoute {
public:
    CardRoute();
    virtual ~CardRoute();

    virtual TransitionRoute* cardRoute() = 0;
    // Whether the page below recedes when this route covers it.
    virtual bool recedesBelow() const { return false; }
    // The covering route's uncovering progress for the bar items below (none for card pages).
    virtual std::optional<double> barItemsUncovering() const { return std::nullopt; }
    virtual bool isOpenContainer() const { return false; }
    // A swipe back is driving the route (the swipe settles it).
    virtual bool cardDragging() const { return false; }
    virtual DoubleNotifier* cardOverdrag() const { return nullptr; }

    DoubleNotifier* recedes() const { return recedes_; }
    DoubleNotifier* coveringOverdrag() const { return coveringOverdrag_; }
    const BarItemsState& barItems() const { return barItems_; }
    virtual BarItemsState computeBarItems() const;
    void updateBarItems();
    // Listeners of the bar items; the id removes one again.
    int onBarItemsChanged(std::function<void(const BarItemsState&)> listener) {
        barItemsListeners_.push_back({++barItemsListenerId_, std::move(listener)});
        return barItemsListenerId_;
    }
    void removeBarItemsListener(int id) {
        std::erase_if(barItemsListeners_, [id](const auto& l) { return l.first == id; });
    }

    // Drives the controller to `target` on the push spring, from its velocity or (target − v) × 9.
    // Routes with springs of their own per direction override it.
    virtual void settleTo(double target, std::optional<double> velocity = std::nullopt);
    // Drives the controller to `target` on `spring` from `velocity`, snapping to the end.
    void settleOnSpring(const SpringDescription& spring, double target, double velocity);
    CardTransitionView* cardView() const { return view_; }
    // The card view around `page`.
    QWidget* buildCardTransitions(QWidget* view, QWidget* page, QColor settledFill);
    // The card view for a page that only ever moves as the covered page (it enters some other way):
    // its own motion held complete, no overdrag, nothing filled at rest.
    QWidget* buildCoveredTransition(QWidget* view, QWidget* page);
    // Pictures of the page taken for its motion are taken again (what they show changed).
    virtual void retakeSnapshot();

protected:
    void cardInstall();
    void cardDidPush();
    // False when the framework refused the pop; the settle is skipped while a swipe runs.
    void cardDidPop(double rememberedVelocity, bool wasAnimating);
    void cardDidChangeNext(Route* next);
    void cardDispose();

private:
    DoubleNotifier* recedes_;
    DoubleNotifier* coveringOverdrag_;
    BarItemsState barItems_;
    std::vector<std::pair<int, std::function<void(const BarItemsState&)>>> barItemsListeners_;
    int barItemsListenerId_ = 0;
    CardRoute* nextCard_ = nullptr;
    QMetaObject::Connection nextOverdrag_;
    QPointer<CardTransitionView> view_;
};

// Gives a modal route the card motion. `Base` is a TransitionRoute-derived route class.
template <class Base> class CardRouteMixin : public Base, public CardRoute {
public:
    using Base::Base;
    TransitionRoute* cardRoute() override { return this; }
    std::chrono::milliseconds transitionDuration() const override { return cardTransitionDuration(); }
    bool canTransitionTo(TransitionRoute* next) const override { return dynamic_cast<CardRoute*>(next); }

protected:
    void install() override {
        Base::install();
        cardInstall();
    }
    void didPush() override {
        Base::didPush();
        cardDidPush();
    }
    bool didPop(const QVariant& result) override {
        AnimationController* c = this->controller();
        const bool animating = c->isRunning();
        const double velocity = c->velocity();
        if (!Base::didPop(result)) return false;
        cardDidPop(velocity, animating);
        return true;
    }
    void didPopNext(Route* next) override {
        Base::didPopNext(next);
        retakeSnapshot();
    }
    void didChangeNext(Route* next) override {
        cardDidChangeNext(next);
        Base::didChangeNext(next);
        retakeSnapshot();
    }
    void dispose() override {
        cardDispose();
        Base::dispose();
    }
};

// The application's first route: a card page without swipe back or deferred push.
class HomeRoute : public CardRouteMixin<PageRoute> {
public:
    explicit HomeRoute(std::function<QWidget*(QWidget* parent)> builder);

protected:
    QWidget* buildPage(QWidget* parent) override;
    QWidget* buildTransitions(QWidget* view, QWidget* page) override;

private:
    std::function<QWidget*(QWidget*)> builder_;
};

} // namespace vessa
