/*
 * Maps a tone to a colour of the scheme found at a given widget, and has the badge report the
 * colour of its own tone through an override of its base class.
 */
#include "app/features/agent_badge.h"

#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

namespace orbelle {

QColor agentToneColor(AgentTone tone, const QWidget* context) {
    const vessa::ColorScheme& scheme = vessa::colorScheme(context);
    switch (tone) {
    case AgentTone::neutral:
        return scheme.onSurfaceVariant;
    case AgentTone::accent:
        return scheme.primary;
    case AgentTone::success:
        return vessa::success(scheme);
    case AgentTone::warning:
        return vessa::warning(scheme);
    case AgentTone::error:
        break;
    }
    return scheme.error;
}

AgentBadge::AgentBadge(const QString& label, AgentTone tone, QWidget* parent)
    : SimpleDotBadge(label, 3, parent), tone_(tone) {
    setObjectName("agent-badge");
    setAccessibleName(label);
}

// Looked up on each call and not stored, so a changed scheme counts the next time the colour is
// asked for.
QColor AgentBadge::toneColor() const {
    return agentToneColor(tone_, this);
}

} // namespace orbelle
