#pragma once
// Kit widget tests: a box of a fixed size hint, and pointer input: mouse presses through QTest (sent to the
// given widget, which hands unhandled presses on to its parents as Qt does) and touches through Qt's touch
// pipeline (the widget's window must be shown). Kit controls read event times from the frame clock, so a test
// steps a ManualFrameClock between events to set the pace.
#include <QPointingDevice>
#include <QTest>
#include <QWidget>

namespace test {

// A plain widget that asks for `size` and ignores every press.
class KitBox : public QWidget {
public:
    explicit KitBox(QSize size, QWidget* parent = nullptr) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

inline QPointingDevice* kitTouchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

inline void kitMouseDown(QWidget* widget, QPoint at) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
}
inline void kitMouseMove(QWidget* widget, QPoint at) {
    QTest::mouseMove(widget, at);
}
inline void kitMouseUp(QWidget* widget, QPoint at) {
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}
inline void kitClick(QWidget* widget, QPoint at) {
    kitMouseDown(widget, at);
    kitMouseUp(widget, at);
}

// One finger, id 0, at `at` in `widget`'s coordinates.
inline void kitTouchDown(QWidget* widget, QPoint at) {
    QTest::touchEvent(widget, kitTouchScreen()).press(0, at, widget);
}
inline void kitTouchMove(QWidget* widget, QPoint at) {
    QTest::touchEvent(widget, kitTouchScreen()).move(0, at, widget);
}
inline void kitTouchUp(QWidget* widget, QPoint at) {
    QTest::touchEvent(widget, kitTouchScreen()).release(0, at, widget);
}

} // namespace test
