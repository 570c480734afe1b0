// The Advanced settings page: the routing mode for everyone; for plans with advanced settings the
// private-network and LAN-sharing switches and the address other devices use; for the others the
// reason and the way to get them, with the switches as locked rows. The page applies nothing to the
// core itself: the core follows the settings through the core manager.
//
//   pushSimpleAdvancedPage(row);                          // from the Me screen
//   subscriptions_.add(installAllowLanGuard(container));  // once, with the home page
#pragma once

#include "app/common/subscription.h"
#include "app/enum/enum.h"
#include "app/providers/provider.h"
#include "app/widgets/simple_account_presentation.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace orbelle {

class Scaffold;
class SimplePageBody;
class SimpleSegmentedControlBase;

// "<ip>:<port>"; none without a local address (an empty one counts as none).
std::optional<std::string> simpleLanAddress(const std::optional<std::string>& localIp, std::int64_t port);

struct SimpleAdvancedModel {
    SimpleAccountPresentation account{{}, false};
    bool advanced = false;
    bool guest = false;
    bool allowLan = false;
    std::optional<std::string> lanAddress;
    Mode mode = Mode::rule;
    bool operator==(const SimpleAdvancedModel&) const = default;
};
extern const Provider<SimpleAdvancedModel> simpleAdvancedModelProvider;

class SimpleAdvancedSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SimpleAdvancedSettingsPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~SimpleAdvancedSettingsPage() override;

    Scaffold* scaffold() const { return scaffold_; }
    SimplePageBody* body() const { return body_; }
    SimpleSegmentedControlBase* modeControl() const;

private:
    void show(const SimpleAdvancedModel& model);
    void rebuild(const SimpleAdvancedModel& model);
    QWidget* networkSection(const SimpleAdvancedModel& model);
    void copyLanAddress(const QString& address);

    ProviderContainer& container_;
    Scaffold* scaffold_;
    SimplePageBody* body_;
    QPointer<QWidget> mode_;
    std::optional<SimpleAdvancedModel> shown_;
    SubscriptionBag subscriptions_;
};

// The page as a row opens it (the state from the nearest container scope).
QWidget* createSimpleAdvancedSettingsPage(QWidget* parent);
void pushSimpleAdvancedPage(QWidget* context);

// Turns a stored allow-LAN off once the account is known to lack advanced settings, so the proxy
// is never left open to the local network with no switch in sight. A failed or running sync
// clears nothing.
[[nodiscard]] Subscription installAllowLanGuard(ProviderContainer& container);

} // namespace orbelle
