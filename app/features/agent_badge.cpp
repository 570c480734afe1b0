#include "app/features/agent_badge.h"

#include "app/widgets/simple_view.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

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
    : QWidget(parent), label_(label), tone_(tone) {
    setObjectName("agent-badge");
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize AgentBadge::sizeHint() const {
    const QFontMetricsF fm(simpleTextStyle(SimpleTextStyle::badge, this).toFont());
    return QSize(int(std::ceil(9 + 5 + 5 + fm.horizontalAdvance(label_) + 9)), 3 + 17 + 3);
}

QSize AgentBadge::minimumSizeHint() const {
    return QSize(9 + 5 + 5 + 9, 23);
}

void AgentBadge::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) update();
}

void AgentBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    painter.fillPath(vessa::AppShape::pill().outerPath(QRectF(rect())),
                     vessa::colorOf(vessa::raisedSurfaceLevel(this), scheme));
    const QColor color = agentToneColor(tone_, this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(9, (height() - 5) / 2.0, 5, 5));
    painter.setFont(simpleTextStyle(SimpleTextStyle::badge, this).toFont());
    painter.setPen(color);
    const QRectF textRect(19, 0, std::max(0, width() - 19 - 9), height());
    const QString shown = QFontMetricsF(painter.font()).elidedText(label_, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace orbelle
