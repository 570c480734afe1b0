#pragma once
// Shows and hides a child by collapsing it along one axis while it slides out and fades.
#include <QPointer>
#include <QWidget>

namespace vessa {

class AnimationController;
class CurvedAnimation;

enum class VisibilityMotion {
    // Horizontal, collapsing towards the top-start corner, sliding one width towards the start.
    sidebar,
    // Vertical, collapsing towards the bottom-start corner, sliding one height downwards.
    bottomNavigation,
};

class AnimatedVisibility : public QWidget {
    Q_OBJECT
public:
    AnimatedVisibility(VisibilityMotion motion, bool visibility, QWidget* parent = nullptr);
    ~AnimatedVisibility() override;

    // The child to show; taken over. While hidden, the old child stays presented during the exit
    // and the new one is presented the next time the widget is shown.
    void setChild(QWidget* child);
    QWidget* presentedChild() const { return presented_; }

    bool visibility() const { return visibility_; }
    void setVisibility(bool visibility);

    // Whether the presented child is part of the widget (false once hidden completely).
    bool includesChild() const { return include_; }
    // The curved progress: 1 shown, 0 hidden.
    double value() const;
    AnimationController* controller() const { return controller_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void present(QWidget* child);
    void drop();
    void placeChild();
    void onTick();
    void excludeFocus(bool exclude);

    VisibilityMotion motion_;
    bool visibility_;
    bool include_;
    QPointer<QWidget> presented_;
    QPointer<QWidget> latest_;
    AnimationController* controller_;
    CurvedAnimation* curved_;
    QList<QPair<QPointer<QWidget>, Qt::FocusPolicy>> excludedFocus_;
};

} // namespace vessa
