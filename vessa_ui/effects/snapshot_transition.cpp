/*
 * The constructor grabs the target, hides it and shows this widget over the stage; paintEvent()
 * then draws the pixmap where the target stood, using whatever transform, opacity and clip the
 * setters last stored. finish() and the destructor both go through restoreTarget(), and finished_
 * makes that swap happen once. follow() ties the setters and finish() to an animation's signals,
 * and fadeSlideEnter() is follow() with a fixed pose.
 */
#include "vessa_ui/effects/snapshot_transition.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/motion.h"

#include <QApplication>
#include <QPainter>

namespace vessa {

SnapshotTransition::SnapshotTransition(QWidget* target, QWidget* stage)
    : QWidget(stage ? stage : target->parentWidget()), target_(target) {
    Q_ASSERT_X(parentWidget(), "SnapshotTransition", "a top-level widget has no stage to move on");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    snapshot_ = target->grab();
    // Both corners are mapped to the same window, so the difference is the target's place on the
    // stage even when the stage is not its parent: (40, 100) less (10, 20) gives (30, 80).
    origin_ = target->mapTo(window(), QPoint(0, 0)) - parentWidget()->mapTo(window(), QPoint(0, 0));
    setGeometry(parentWidget()->rect());
    // Hidden, but still holding its place in the layout.
    QSizePolicy policy = target->sizePolicy();
    retainedSize_ = policy.retainSizeWhenHidden();
    policy.setRetainSizeWhenHidden(true);
    target->setSizePolicy(policy);
    // Hiding takes the focus away, so its holder is noted first. isAncestorOf() is false for the
    // widget itself, hence the second branch.
    if (QWidget* focused = QApplication::focusWidget(); focused && target->isAncestorOf(focused))
        focus_ = focused;
    else if (QApplication::focusWidget() == target)
        focus_ = target;
    target->hide();
    raise();
    show();
}

SnapshotTransition::~SnapshotTransition() {
    restoreTarget();
}

void SnapshotTransition::setPictureTransform(const QTransform& transform) {
    if (transform == transform_) return;
    transform_ = transform;
    update();
}

void SnapshotTransition::setPictureOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void SnapshotTransition::setPictureClip(const QPainterPath& clip) {
    if (clip == clip_) return;
    clip_ = clip;
    update();
}

void SnapshotTransition::restoreTarget() {
    if (finished_) return;
    finished_ = true;
    if (!target_) return;
    // Shown before the size policy is put back, so the layout does not close the gap in between,
    // and before setFocus(), since a hidden widget cannot hold the focus.
    target_->show();
    QSizePolicy policy = target_->sizePolicy();
    policy.setRetainSizeWhenHidden(retainedSize_);
    target_->setSizePolicy(policy);
    if (focus_) focus_->setFocus(Qt::OtherFocusReason);
}

void SnapshotTransition::finish() {
    // Completion and the animation's later destruction can both lead here; the second call
    // returns, so finished() is emitted at most once.
    if (finished_) return;
    restoreTarget();
    hide();
    Q_EMIT finished();
    deleteLater();
}

void SnapshotTransition::paintEvent(QPaintEvent*) {
    if (finished_ || opacity_ <= 0.0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity_);
    if (!clip_.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before the transform, so the clip stays put while the picture moves beneath it.
        painter.setClipPath(clip_);
    }
    // The left factor acts first: a picture moved by (0, 12) with origin (30, 80) has its corner
    // at (30, 92).
    painter.setTransform(transform_ * QTransform::fromTranslate(origin_.x(), origin_.y()));
    painter.drawPixmap(QPointF(0, 0), snapshot_);
}

SnapshotTransition* SnapshotTransition::follow(QWidget* target, Animation* animation,
                                               std::function<QTransform(double)> transformAt,
                                               std::function<double(double)> opacityAt, QWidget* stage) {
    auto* transition = new SnapshotTransition(target, stage);
    auto apply = [transition, animation, transformAt, opacityAt] {
        const double v = animation->value();
        if (transformAt) transition->setPictureTransform(transformAt(v));
        if (opacityAt) transition->setPictureOpacity(opacityAt(v));
    };
    // Poses the picture at the current value at once instead of waiting for the first change.
    apply();
    connect(animation, &Animation::valueChanged, transition, apply);
    connect(animation, &Animation::statusChanged, transition, [transition](AnimationStatus status) {
        if (status == AnimationStatus::completed || status == AnimationStatus::dismissed)
            transition->finish();
    });
    // An animation deleted midway sends no final status, so its destruction brings the live widget
    // back.
    connect(animation, &QObject::destroyed, transition, &SnapshotTransition::finish);
    return transition;
}

SnapshotTransition* fadeSlideEnter(QWidget* target, Animation* animation, QWidget* stage) {
    return SnapshotTransition::follow(
        target, animation,
        [](double t) { return QTransform::fromTranslate(0, fadeSlideEnterPose(t).offsetY); },
        [](double t) { return fadeSlideEnterPose(t).opacity; }, stage);
}

} // namespace vessa
