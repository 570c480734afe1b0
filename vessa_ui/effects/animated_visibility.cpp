/*
 * Shows or hides a child by animating the space it asks for, its position and its opacity
 * together. One controller runs between 0 and 1, and each tick of its curved value updates the
 * size hint and places the child again. Three flags of progress matter: visibility_ is the wanted
 * state, include_ says whether the child still takes up space, and presented_ is the child on
 * display while latest_ is the newest one set. A child replaced while hidden or hiding therefore
 * waits until the next showing.
 */
#include "vessa_ui/effects/animated_visibility.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/theme/context.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace vessa {

AnimatedVisibility::AnimatedVisibility(VisibilityMotion motion, bool visibility, QWidget* parent)
    : QWidget(parent), motion_(motion), visibility_(visibility), include_(visibility) {
    // Starting at the end value shows the first state without an animation.
    controller_ = new AnimationController(
        {.duration = motionDuration(this, std::chrono::milliseconds(300)), .value = visibility ? 1.0 : 0.0},
        this);
    curved_ = new CurvedAnimation(controller_, cubic(0.0, 0.0, 0.0, 1.0),
                                  std::make_shared<FlippedCurve>(cubic(0.3, 0.0, 1.0, 1.0)));
    connect(curved_, &Animation::valueChanged, this, &AnimatedVisibility::onTick);
    connect(controller_, &Animation::statusChanged, this, [this](AnimationStatus status) {
        // The child is dropped only when the hiding run has ended; testing visibility_ keeps a
        // child that is wanted again.
        if (status == AnimationStatus::dismissed && !visibility_ && include_) drop();
        onTick();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents, !visibility);
}

AnimatedVisibility::~AnimatedVisibility() = default;

namespace {
// The size the child asks for, within its own minimum and maximum.
QSize naturalSize(const QWidget* child) {
    QSize size = child->sizeHint();
    if (!size.isValid()) size = size.expandedTo(QSize(0, 0));
    return size.expandedTo(child->minimumSizeHint())
        .expandedTo(child->minimumSize())
        .boundedTo(child->maximumSize());
}
} // namespace

double AnimatedVisibility::value() const {
    return curved_->value();
}

void AnimatedVisibility::setChild(QWidget* child) {
    if (child == latest_) return;
    // A waiting child that was never presented is deleted here; the presented one stays, so a
    // hiding run keeps its content.
    if (latest_ && latest_ != presented_) latest_->deleteLater();
    latest_ = child;
    if (child) {
        child->setParent(this);
        child->hide();
    }
    if (visibility_) present(child);
}

void AnimatedVisibility::present(QWidget* child) {
    if (child == presented_) return;
    if (presented_ && presented_ != latest_)
        presented_->deleteLater();
    else if (presented_)
        presented_->hide();
    presented_ = child;
    if (presented_ && include_) presented_->show();
    placeChild();
    updateGeometry();
}

void AnimatedVisibility::drop() {
    include_ = false;
    if (presented_) presented_->hide();
    updateGeometry();
}

void AnimatedVisibility::setVisibility(bool visibility) {
    if (visibility == visibility_) return;
    visibility_ = visibility;
    // Input is cut off as soon as hiding starts, not when it ends, so clicks pass through the
    // fading child.
    setAttribute(Qt::WA_TransparentForMouseEvents, !visibility);
    excludeFocus(!visibility);
    controller_->setDuration(motionDuration(this, std::chrono::milliseconds(300)));
    if (visibility) {
        include_ = true;
        present(latest_);
        if (presented_) presented_->show();
        controller_->forward();
    } else if (controller_->isDismissed()) {
        // Already at zero, so there is no run whose end would drop the child.
        drop();
    } else {
        controller_->reverse();
    }
    onTick();
}

// Saves each focus policy before setting it to NoFocus and puts it back on showing. Focus already
// inside is cleared first, as changing the policy does not take it away.
void AnimatedVisibility::excludeFocus(bool exclude) {
    if (!exclude) {
        for (auto& [widget, policy] : excludedFocus_)
            if (widget) widget->setFocusPolicy(policy);
        excludedFocus_.clear();
        return;
    }
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus) continue;
        excludedFocus_.append({w, w->focusPolicy()});
        w->setFocusPolicy(Qt::NoFocus);
    }
}

QSize AnimatedVisibility::sizeHint() const {
    if (!include_ || !presented_) return {0, 0};
    const QSize natural = naturalSize(presented_);
    const double factor = std::max(value(), 0.0);
    // Rounded up, so a partly shown child keeps at least a pixel: 240 wide at 0.5 asks for 120,
    // and at 0.001 for 1.
    if (motion_ == VisibilityMotion::sidebar)
        return {int(std::ceil(natural.width() * factor)), natural.height()};
    return {natural.width(), int(std::ceil(natural.height() * factor))};
}

void AnimatedVisibility::placeChild() {
    if (!presented_ || !include_) return;
    const QSize natural = naturalSize(presented_);
    const double v = value();
    const double slide = 1.0 - v;
    QRect geometry;
    if (motion_ == VisibilityMotion::sidebar) {
        const int w = natural.width();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Aligned to the start edge, then slid towards the start by the hidden share of its width.
        const double alignedX = rtl ? width() - w : 0;
        // With a width of 240 and value 0.5 the widget is 120 wide. Left to right, x is -120 and
        // the child's right half shows; right to left, -120 + 120 gives 0 and its left half shows.
        const double x = alignedX + (rtl ? 1 : -1) * w * slide;
        geometry = QRect(int(std::lround(x)), 0, w, height());
    } else {
        const int h = natural.height();
        // Aligned to the bottom, then pushed down. For a height of 50 at 0.5, a widget shrunk to
        // 25 gives y = -25 + 25 = 0, while one still 50 high gives 25.
        const double y = (height() - h) + h * slide;
        geometry = QRect(0, int(std::lround(y)), width(), h);
    }
    presented_->setGeometry(geometry);
    // Faded with the progress; no effect once fully shown.
    if (v >= 1.0) {
        // Setting null also deletes the effect, which the child owns.
        if (presented_->graphicsEffect()) presented_->setGraphicsEffect(nullptr);
    } else {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(presented_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(presented_);
            presented_->setGraphicsEffect(effect);
        }
        effect->setOpacity(std::clamp(v, 0.0, 1.0));
    }
}

void AnimatedVisibility::onTick() {
    updateGeometry();
    placeChild();
}

void AnimatedVisibility::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The position depends on the widget's own size, which the parent's layout may change only
    // after the tick that asked for it.
    placeChild();
}

bool AnimatedVisibility::event(QEvent* event) {
    // The start edge has changed sides, so a sidebar must be placed again even if its size stays
    // the same.
    if (event->type() == QEvent::LayoutDirectionChange) placeChild();
    return QWidget::event(event);
}

} // namespace vessa
