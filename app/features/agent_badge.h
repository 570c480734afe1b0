// The agent's status badge. Until the agent screens arrive the badge is empty and takes no space,
// and the status gives no text.
#pragma once

#include "app/models/platform_agent.h"

#include <QWidget>

#include <string>

namespace orbelle {

class AppLocalizations;

enum class AgentTone { neutral, accent, success, warning, error };

struct AgentStatusBadgeLook {
    std::string label;
    AgentTone tone = AgentTone::neutral;
    bool operator==(const AgentStatusBadgeLook&) const = default;
};

AgentStatusBadgeLook agentStatusBadge(const AppLocalizations& l10n, const PlatformAgentOverview& overview);

class AgentBadge : public QWidget {
    Q_OBJECT
public:
    AgentBadge(const QString& label, AgentTone tone, QWidget* parent = nullptr);
};

} // namespace orbelle
