#pragma once
// The kit's modal alert: a centred card with a title, a scrolling message and a row or stack of
// actions over a tinted scrim. The card springs in (scale 1.2 → 1 with a fade), swells a little under
// the finger and stretches when dragged past its edge. The route's motion and veil live in
// `AlertMotionRouteMixin` so other alert-like routes (the form sheet) reuse them.
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/overlays/navigator.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vessa {

class Animation;
class ElasticPress;
class ScrollView;
class Surface;
class Text;
struct ColorScheme;

// ---- action layout ----

// What the action layout needs of one action: its widest natural width and its height at a width.
struct AlertActionMeasure {
    double maxIntrinsicWidth = 0;
    std::function<double(double width)> heightFor;
};

struct AlertActionsGeometry {
    bool sideBySide = false;
    QSizeF size;
    // One rectangle per action, in the input order.
    std::vector<QRectF> rects;
};

inline constexpr double kAlertActionGap = 8;

// Two actions sit side by side when each fits (W − 8) / 2, the first at the leading edge; otherwise
// they stack with the first action at the bottom. W is `maxWidth`, or the widest action without one.
AlertActionsGeometry layoutAlertActions(std::optional<double> maxWidth,
                                        const std::vector<AlertActionMeasure>& actions, bool rightToLeft);

// The look of action `primary`/`destructive` over the neutral `fill` (none: the raised surface).
ButtonStyle alertActionStyle(const QWidget* context, bool primary, bool destructive,
                             std::optional<QColor> fill);

// Lays out its actions by `layoutAlertActions`; each action sits in a box carrying its button look as
// the text-button theme, so a kit text button placed there takes it. The last action is the primary
// one, or the destructive one when `destructive`.
class AlertActions : public QWidget {
    Q_OBJECT
public:
    AlertActions(std::vector<QWidget*> actions, std::optional<QColor> fill, bool destructive,
                 QWidget* parent = nullptr);

    int count() const { return int(boxes_.size()); }
    QWidget* actionBox(int index) const { return boxes_[std::size_t(index)]; }
    double maxIntrinsicWidth() const;
    void setFill(std::optional<QColor> fill);
    AlertActionsGeometry geometryFor(std::optional<double> width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // An action's size changed (its look arrived): the card lays out again.
    void measuresChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<AlertActionMeasure> measures() const;
    void relayout();
    std::vector<QWidget*> boxes_;
};

// ---- the card ----

struct AlertDialogParams {
    QString title;
    // The message; none shows only the title and actions.
    QWidget* content = nullptr;
    // A plain-text message, used when `content` is none.
    QString message;
    std::vector<QWidget*> actions;
    // The last action is styled as destructive instead of as the primary action.
    bool destructive = false;
};

inline constexpr double kAlertRadius = 34;
inline constexpr double kAlertMinWidth = 280;
inline constexpr double kAlertMessageMaxWidth = 288;

// Fills the route's page; places its card in the middle of what the margins (40 / 24) and the
// keyboard leave. Presses beside the card count as presses on the barrier.
class AlertDialog : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit AlertDialog(const AlertDialogParams& params, QWidget* parent = nullptr);
    ~AlertDialog() override;

    // The card's rectangle in this widget's coordinates.
    QRectF cardRect() const;
    QWidget* card() const;
    Text* titleText() const { return title_; }
    ScrollView* messageView() const { return messageView_; }
    AlertActions* actions() const { return actions_; }
    ElasticPress* elasticPress() const;
    const QString& title() const { return params_.title; }

    KitAccessibleInfo accessibleInfo() const override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Elastic;
    class Frame;
    void restyle();
    void relayout();
    void barrierPressed();

    AlertDialogParams params_;
    Elastic* elastic_ = nullptr;
    Frame* frame_ = nullptr;
    Surface* surface_ = nullptr;
    Text* title_ = nullptr;
    QWidget* message_ = nullptr;
    ScrollView* messageView_ = nullptr;
    class DefaultTextStyle* messageStyle_ = nullptr;
    AlertActions* actions_ = nullptr;
};

// ---- motion ----

// The alert's curve: a 275 ms spring without bounce, sampled over 0.404 s.
CurvePtr alertSpringCurve();
inline constexpr std::chrono::milliseconds kAlertTransitionDuration{404};

// 1.2 − 0.2 × value, except that a closing alert keeps the scale it had when it began to close.
class AlertScaleFreeze {
public:
    double scaleAt(double value) const { return frozen_ ? *frozen_ : 1.2 - 0.2 * value; }
    // A run in reverse freezes the current scale; any other status clears it.
    void statusChanged(bool reverse, double value) {
        if (reverse) {
            if (!frozen_) frozen_ = 1.2 - 0.2 * value;
        } else {
            frozen_.reset();
        }
    }
    bool isFrozen() const { return frozen_.has_value(); }

private:
    std::optional<double> frozen_;
};

// Builds the alert motion inside `view`: a barrier under a veil from clear to `barrierColor`, and the
// page fading and scaling along `spring`. Presses on the barrier pop the route when it is
// `dismissible`; `barrierLabel` names the barrier for accessibility.
QWidget* buildAlertMotion(ModalRoute* route, QWidget* view, QWidget* page, Animation* spring,
                          const QColor& barrierColor, bool dismissible, const QString& barrierLabel);
// The route's animation along the alert curve (its flipped form in reverse), owned by `owner`.
Animation* alertSpringAnimation(Animation* animation, QObject* owner);

// Marks routes that host an alert: the application's dialogs open further dialogs from such a route.
class AlertHostRoute {
public:
    virtual ~AlertHostRoute() = default;
    static bool is(const Route* route) { return dynamic_cast<const AlertHostRoute*>(route) != nullptr; }
};

// Gives a modal route the alert's motion: 404 ms each way along the alert curve, the veiled barrier.
template <class Base> class AlertMotionRouteMixin : public Base {
public:
    using Base::Base;
    std::chrono::milliseconds transitionDuration() const override { return kAlertTransitionDuration; }
    std::chrono::milliseconds reverseTransitionDuration() const override { return kAlertTransitionDuration; }
    // The mixin builds its own veiled barrier.
    bool modalBarrier() const override { return false; }
    Animation* alertSpring() {
        if (!spring_) spring_ = alertSpringAnimation(this->animation(), this);
        return spring_;
    }

protected:
    virtual QColor alertBarrierColor() const = 0;
    virtual QString alertBarrierLabel() const { return {}; }
    QWidget* buildTransitions(QWidget* view, QWidget* page) override {
        return buildAlertMotion(this, view, page, alertSpring(), alertBarrierColor(),
                                this->barrierDismissible(), alertBarrierLabel());
    }

private:
    Animation* spring_ = nullptr;
};

// The route `showFloatingDialog` pushes.
class AlertRoute : public AlertMotionRouteMixin<PopupRoute>, public AlertHostRoute {
    Q_OBJECT
public:
    AlertRoute(QWidget* dialog, QColor barrierColor, bool dismissible, QString barrierLabel);
    bool barrierDismissible() const override { return dismissible_; }

protected:
    QWidget* buildPage(QWidget* parent) override;
    QColor alertBarrierColor() const override { return barrierColor_; }
    QString alertBarrierLabel() const override { return barrierLabel_; }

private:
    QPointer<QWidget> dialog_;
    QColor barrierColor_;
    bool dismissible_;
    QString barrierLabel_;
};

// Shows `dialog` (normally an AlertDialog) on the navigator of `context` over the alert scrim; a
// press on the scrim closes it when `dismissible`. The future yields the route's result.
RouteFuture showFloatingDialog(QWidget* dialog, QWidget* context, bool dismissible = true);

} // namespace vessa
