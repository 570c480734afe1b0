#pragma once
// The elastic press's paint-transform seam: a widget holding a press amount and the paint transform
// its content is drawn with, listeners told about every move, and the bounds a box is painted at
// after every such transform above it. Goo surfaces read presses through it.
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <vector>

namespace vessa {

// Holds one child, laid out to fill it; its content is painted through `paintTransform`.
class PressTransform : public QWidget {
    Q_OBJECT
public:
    explicit PressTransform(QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // The raw press depth, 0..1. Setting an equal value does nothing; otherwise it is a move.
    double press() const { return press_; }
    void setPress(double press);
    // The deformation, in this widget's coordinates. A change is a move.
    const QTransform& paintTransform() const { return transform_; }
    void setPaintTransform(const QTransform& transform);

    using MoveListener = std::function<void()>;
    int addMoveListener(MoveListener listener);
    void removeMoveListener(int id);
    std::size_t moveListenerCount() const { return listeners_.size(); }

    // The nearest press transform above `widget` (not the widget itself), or none.
    static PressTransform* above(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Tells every listener and repaints.
    void moved();

    QWidget* child_ = nullptr;
    double press_ = 0;
    QTransform transform_;
    struct Listener {
        int id;
        MoveListener callback;
    };
    std::vector<Listener> listeners_;
    int nextId_ = 1;
};

// The statics of the elastic press that other parts of the kit read.
class ElasticPress {
public:
    // The box's own rectangle as painted after every press transform above it, in the box's
    // coordinates; the plain rectangle when there is none.
    static QRectF paintBoundsOf(const QWidget* box);
    // Calls `onChange` on every move of each press transform above `object`; the returned callback
    // stops that (safe to call after any of them is gone, and more than once).
    static std::function<void()> followPresses(const QWidget* object, std::function<void()> onChange);
};

} // namespace vessa
