// The agent's status badge: a pill with a dot and a text in the colour of a tone, which the Me
// page shows beside its agent entry and the agent screens beside their figures.
#pragma once

#include "app/features/agent_format.h"

#include <QColor>
#include <QWidget>

namespace orbelle {

// The tone's colour on the context's scheme: neutral the muted text colour, accent the primary,
// success and warning their roles, error the error colour.
QColor agentToneColor(AgentTone tone, const QWidget* context);

class AgentBadge : public QWidget {
    Q_OBJECT
public:
    AgentBadge(const QString& label, AgentTone tone, QWidget* parent = nullptr);
    const QString& label() const { return label_; }
    AgentTone tone() const { return tone_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString label_;
    AgentTone tone_;
};

} // namespace orbelle
