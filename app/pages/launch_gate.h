// While the launch steps run after the first frame, the home page shows the mascot with the step
// being run instead of the tab shell; the shell takes over once the application is initialised, when
// no launch sequence runs, or after 12 seconds at the latest.
#pragma once

#include "app/common/clock.h"
#include "app/common/subscription.h"
#include "app/enum/state_enum.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace vessa {
class Text;
}

namespace orbelle {

class ProviderContainer;
class WrenlyMascot;

// The line under the mascot: during the account step the account's sync step when there is one,
// else the launch step's label; "Loading…" with no step.
QString simpleLaunchStepText(std::optional<LaunchStep> step, std::optional<PlatformSyncStep> syncStep);
// Decodes the launch view's mascot picture on a worker, before the view first shows.
void precacheLaunchViewPicture(double devicePixelRatio, QObject* context);

// The mascot connecting, and the step below it (keys "simple-launch", "simple-launch-step").
class SimpleLaunchView : public QWidget {
    Q_OBJECT
public:
    SimpleLaunchView(ProviderContainer& container, QWidget* parent = nullptr);
    QString stepText() const;
    WrenlyMascot* mascot() const { return mascot_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();

    ProviderContainer& container_;
    WrenlyMascot* mascot_;
    vessa::Text* step_;
    SubscriptionBag subscriptions_;
};

class SimpleLaunchGate : public QWidget {
    Q_OBJECT
public:
    using ChildBuilder = std::function<QWidget*(QWidget* parent)>;
    static constexpr std::chrono::milliseconds kLaunchTimeout{12000};

    // The child is built the first time it shows.
    SimpleLaunchGate(ProviderContainer& container, ChildBuilder child, QWidget* parent = nullptr);
    ~SimpleLaunchGate() override;

    // Decides afresh between the launch view and the child.
    void refresh();
    bool showsLaunchView() const { return launching_; }
    bool timedOut() const { return timedOut_; }
    bool timerPending() const { return timer_.has_value(); }
    QWidget* child() const { return child_; }
    SimpleLaunchView* launchView() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startTimer();
    void cancelTimer();

    ProviderContainer& container_;
    ChildBuilder build_;
    QPointer<QWidget> child_;
    QPointer<SimpleLaunchView> view_;
    std::optional<Clock::TimerId> timer_;
    bool timedOut_ = false;
    bool launching_ = false;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
