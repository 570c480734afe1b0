// The agent rules page: becoming an agent, the rates, withdrawals and the notice, with the figures
// of the current rules.
#pragma once

#include "app/common/subscription.h"

#include <QWidget>

namespace orbelle {

class ProviderContainer;
class Scaffold;
struct AgentRuleSection;
struct PlatformAgentState;

class AgentRulesPage : public QWidget {
    Q_OBJECT
public:
    explicit AgentRulesPage(QWidget* parent = nullptr);

private:
    void show(const PlatformAgentState& state);

    ProviderContainer& container_;
    Scaffold* scaffold_ = nullptr;
    SubscriptionBag subscriptions_;
};

// One section: the title, its lines (numbered when more than one) and the example in a well.
QWidget* agentRuleSectionView(const AgentRuleSection& section, bool first, const QWidget* context);

} // namespace orbelle
