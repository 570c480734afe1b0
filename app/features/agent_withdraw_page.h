// The withdrawal form: an amount in CNY checked against the minimum and the balance, a TRON
// address, and the USDT estimate as the agent types.
#pragma once

#include "app/common/subscription.h"
#include "app/features/agent_widgets.h"
#include "app/models/platform_agent.h"
#include "vessa_ui/editing/text_editing.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vessa {
class TextField;
}

namespace orbelle {

class ProviderContainer;
class Scaffold;

// Only up to 9 integer digits and 2 decimals may be typed.
vessa::TextInputFormatter agentAmountFormatter();

// The estimate card's four values; "—" each when nothing can be computed.
struct AgentEstimateTexts {
    std::string gross;
    std::string fee;
    std::string payout;
    std::string inactiveFee;
    bool operator==(const AgentEstimateTexts&) const = default;
};
AgentEstimateTexts agentEstimateTexts(std::optional<std::int64_t> cents,
                                      const PlatformAgentWithdrawRule& rule, const std::string& waived);

class AgentWithdrawPage : public AgentForm {
    Q_OBJECT
public:
    explicit AgentWithdrawPage(QWidget* parent = nullptr);
    ~AgentWithdrawPage() override;

    // The amount field's and the address field's error texts as shown now.
    std::optional<std::string> amountError() const;
    std::optional<std::string> addressError() const;
    std::optional<std::int64_t> amountCents() const;

private:
    void show();
    bool ready() const override;
    void refreshForm() override;
    QCoro::Task<void> runSubmit() override;
    std::optional<PlatformAgentOverview> overview() const;

    ProviderContainer& container_;
    Scaffold* scaffold_ = nullptr;
    vessa::TextEditingController* amount_;
    vessa::TextEditingController* address_;
    vessa::TextField* amountField_ = nullptr;
    vessa::TextField* addressField_ = nullptr;
    QWidget* estimate_ = nullptr;
    QWidget* messages_ = nullptr;
    QWidget* submitHolder_ = nullptr;
    bool built_ = false;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
