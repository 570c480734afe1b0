// The Me tab: the account area and entries (devices, agent centre, invitation), the connection
// preferences (proxy chain, connect on launch, launch at login, TUN), notifications, language,
// theme and advanced settings, customer support with About, and sign-out. It keeps no state: every
// value is watched in the container and every change goes through a settings notifier.
//
//   QWidget* page = createSimpleMeView(container, parent); // the Me tab's page
#pragma once

#include "app/common/subscription.h"
#include "app/pages/simple_me_model.h"
#include "app/widgets/next_turn_call.h"

#include <QPointer>
#include <QWidget>

namespace orbelle {

class ProviderContainer;
class Scaffold;
class SimplePageBody;

class SimpleMeView : public QWidget {
    Q_OBJECT
public:
    explicit SimpleMeView(ProviderContainer& container, QWidget* parent = nullptr);
    ~SimpleMeView() override;

    Scaffold* scaffold() const { return scaffold_; }
    SimplePageBody* body() const { return body_; }
    const SimpleMeModel& model() const { return model_; }
    // The page built again from the current model; a change of the model does it on the next turn
    // of the event loop, so that a row is never deleted inside its own callback.
    void rebuild();

private:
    std::vector<QWidget*> accountArea();
    QWidget* accountSection();
    QWidget* connectSection();
    QWidget* notificationsSection();
    QWidget* generalSection();
    QWidget* supportSection();
    QWidget* column(const std::vector<QWidget*>& items, const char* key);

    ProviderContainer& container_;
    SimpleMeModel model_;
    Scaffold* scaffold_ = nullptr;
    SimplePageBody* body_ = nullptr;
    NextTurnCall rebuildSoon_{this, [this] { rebuild(); }};
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
