// The sign-out button at the foot of the Me page: empty (no room taken) while signed out; pressing it
// signs out here and at the service, and a failure is shown.
#pragma once

#include "app/common/subscription.h"

#include <QPointer>
#include <QWidget>

namespace vessa {
class FilledButton;
}

namespace orbelle {

class ProviderContainer;

class PlatformLogoutButton : public QWidget {
    Q_OBJECT
public:
    explicit PlatformLogoutButton(ProviderContainer& container, QWidget* parent = nullptr);
    vessa::FilledButton* button() const { return button_; }
    void signOut();

private:
    void rebuild();
    ProviderContainer& container_;
    QPointer<vessa::FilledButton> button_;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
