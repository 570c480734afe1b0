#include "vessa_ui/scaffold_seams.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vessa {

QWidget* scaffoldFloatingHeader(QWidget*, QWidget* bar, QColor, double, double) {
    // Stand-in until the sheet header's floating background is in the kit: the bar as it is.
    return bar;
}

QWidget* scaffoldSheetHeaderBody(QWidget* parent, QColor, QWidget* appBar, bool, QWidget* content,
                                 QWidget* foot) {
    // Stand-in until the sheet header is in the kit: toolbar, content and foot in a column.
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (appBar) column->addWidget(appBar, 0);
    column->addWidget(content, 1);
    if (foot) column->addWidget(foot, 0, Qt::AlignHCenter);
    return body;
}

double scaffoldBottomSheetRadius(const QWidget*) {
    return 24;
}

} // namespace vessa
