// The About page behind the Me page's support section: the mark, the product's name, version and
// build, the update check, the service's official channels and customer support. Five quick taps on
// the mark turn developer mode on.
//
//   ListItem::open(params, buildAboutView);   // the Me page's About row
#pragma once

#include "app/common/clock.h"
#include "app/common/subscription.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace orbelle {

class ProviderContainer;
class Scaffold;

// Counts taps: five, each less than a second after the one before, trigger once and start the
// count again; a second without a tap starts it again too. The pause runs on the application clock.
class DeveloperModeTapCounter {
public:
    static constexpr int kTaps = 5;
    static constexpr std::chrono::milliseconds kPause{1000};

    explicit DeveloperModeTapCounter(std::function<void()> onTriggered);
    ~DeveloperModeTapCounter();
    DeveloperModeTapCounter(const DeveloperModeTapCounter&) = delete;
    DeveloperModeTapCounter& operator=(const DeveloperModeTapCounter&) = delete;

    void tap();
    int taps() const { return taps_; }

private:
    void resetCounter();
    void cancelResetTimer();

    std::function<void()> onTriggered_;
    Clock& clock_;
    int taps_ = 0;
    std::optional<Clock::TimerId> resetTimer_;
};

class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(ProviderContainer& container, QWidget* parent = nullptr);
    ~AboutView() override;

    // The user's update check; does nothing while one runs.
    void checkUpdate();
    // Sets developer mode on and says so (every time, never off).
    void enableDeveloperMode();

    Scaffold* scaffold() const { return scaffold_; }
    const DeveloperModeTapCounter& tapCounter() const { return taps_; }

private:
    void showChecking(bool checking);

    ProviderContainer& container_;
    DeveloperModeTapCounter taps_;
    Scaffold* scaffold_ = nullptr;
    QPointer<QWidget> checkButtonSlot_;
    QPointer<QWidget> checkButton_;
    SubscriptionBag subscriptions_;
};

// The page for a builder (an open row): the About page on the container of `parent`.
QWidget* buildAboutView(QWidget* parent);

} // namespace orbelle
