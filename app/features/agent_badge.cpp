#include "app/features/agent_badge.h"

namespace orbelle {

AgentStatusBadgeLook agentStatusBadge(const AppLocalizations&, const PlatformAgentOverview&) {
    return {};
}

AgentBadge::AgentBadge(const QString&, AgentTone, QWidget* parent) : QWidget(parent) {
    setFixedSize(0, 0);
    hide();
}

} // namespace orbelle
