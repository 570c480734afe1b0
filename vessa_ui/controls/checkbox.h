#pragma once
// The kit's checkbox: an 18 × 18 box whose check writes itself in (150 ms ease-out), in a circular
// 40 × 40 press region centred in a 48 × 48 touch target. The parent owns the value: a tap, Enter,
// Space or the accessibility toggle asks `onChanged` for the opposite one.
#include "vessa_ui/foundation/kit_accessible.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace vessa {

class AnimationController;
class PressRegion;

// The check mark of an 18 × 18 box of width `s`, from its top-left corner.
QPainterPath checkboxCheckPath(double s);
// The first `t` (0..1) of the path's length.
QPainterPath checkboxPartialPath(const QPainterPath& path, double t);

class Checkbox : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit Checkbox(bool value = false, std::function<void(bool)> onChanged = nullptr,
                      QWidget* parent = nullptr);
    ~Checkbox() override;

    bool value() const { return value_; }
    // A new value animates the check from where it stands.
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    bool isActive() const { return bool(onChanged_); }
    // The check's progress on screen, 0..1.
    double progress() const;
    PressRegion* region() const { return region_; }

    QSize sizeHint() const override { return {48, 48}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    KitAccessibleInfo accessibleInfo() const override;
    void accessiblePress() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Mark;
    void toggle();
    void applyRegion();

    bool value_;
    std::function<void(bool)> onChanged_;
    PressRegion* region_ = nullptr;
    Mark* mark_ = nullptr;
    AnimationController* progress_ = nullptr;
};

} // namespace vessa
