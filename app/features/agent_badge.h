// The agent's status badge: a pill with a dot and a text in the colour of a tone, which the Me
// page shows beside its agent entry and the agent screens beside their figures.
#pragma once

#include "app/features/agent_format.h"
#include "app/widgets/simple_view.h"

#include <QColor>
#include <QWidget>

namespace orbelle {

// The tone's colour on the context's scheme: neutral the muted text colour, accent the primary,
// success and warning their roles, error the error colour.
QColor agentToneColor(AgentTone tone, const QWidget* context);

class AgentBadge : public SimpleDotBadge {
    Q_OBJECT
public:
    AgentBadge(const QString& label, AgentTone tone, QWidget* parent = nullptr);
    AgentTone tone() const { return tone_; }
    QColor toneColor() const override;

private:
    AgentTone tone_;
};

} // namespace orbelle
