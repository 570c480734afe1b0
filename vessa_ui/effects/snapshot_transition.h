#pragma once
// Moves a picture of a widget instead of the widget: the live widget is grabbed into a pixmap and
// hidden (keeping its place in layouts), the pixmap is painted with a transform and an opacity over a
// stage, and the live widget comes back when the motion ends. Scaling or transforming live children
// would otherwise relayout or repaint them on every frame.
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>

namespace vessa {

class Animation;

class SnapshotTransition : public QWidget {
    Q_OBJECT
public:
    // `stage` holds the picture and bounds where it can be seen: the target's parent by default.
    explicit SnapshotTransition(QWidget* target, QWidget* stage = nullptr);
    // Swaps the live widget back when that has not happened yet.
    ~SnapshotTransition() override;

    // Applied to the picture in the target's own coordinates (origin at its top-left).
    void setPictureTransform(const QTransform& transform);
    void setPictureOpacity(double opacity);
    // Where the picture may paint, in this widget's coordinates; an empty path clips nothing.
    void setPictureClip(const QPainterPath& clip);
    const QTransform& pictureTransform() const { return transform_; }
    double pictureOpacity() const { return opacity_; }
    const QPixmap& snapshot() const { return snapshot_; }
    QWidget* target() const { return target_; }
    bool isFinished() const { return finished_; }

    // Shows the live widget again and removes the picture (deleted later).
    void finish();

    // Drives the picture from `animation`, value by value, and finishes when the animation completes
    // or is dismissed.
    static SnapshotTransition* follow(QWidget* target, Animation* animation,
                                      std::function<QTransform(double)> transformAt,
                                      std::function<double(double)> opacityAt, QWidget* stage = nullptr);

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restoreTarget();

    QPointer<QWidget> target_;
    QPixmap snapshot_;
    QPoint origin_;
    QTransform transform_;
    double opacity_ = 1.0;
    QPainterPath clip_;
    bool finished_ = false;
    bool retainedSize_ = false;
    QPointer<QWidget> focus_;
};

// The enter motion of pages and content on a picture of `target`: rising from 12 px below and fading
// in over the first quarter of `animation`.
SnapshotTransition* fadeSlideEnter(QWidget* target, Animation* animation, QWidget* stage = nullptr);

} // namespace vessa
