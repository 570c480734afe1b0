/*
 * Wraps a child in the elastic press through an inner holder widget. The holder carries a button
 * theme whose four styles have the press look switched off, and it stays in place while its child
 * is swapped.
 */
#include "vessa_ui/controls/elastic_button.h"

#include "vessa_ui/controls/button_style.h"

#include <QHBoxLayout>

namespace vessa {

namespace {
ButtonThemeDataPtr elasticButtonTheme() {
    ButtonStyle none;
    none.pressLook = PressLook::none;
    static const ButtonThemeDataPtr data =
        std::make_shared<const ButtonThemeData>(ButtonThemeData{none, none, none, none});
    return data;
}
} // namespace

ElasticButton::ElasticButton(QWidget* child, QWidget* parent)
    : ElasticPress(nullptr, parent), themed_(new QWidget) {
    ButtonTheme::merge(elasticButtonTheme(), themed_);
    auto* layout = new QHBoxLayout(themed_);
    layout->setContentsMargins(0, 0, 0, 0);
    setChild(themed_);
    setButtonChild(child);
}

void ElasticButton::setButtonChild(QWidget* child) {
    // Empties the layout and deletes the widget it held, unless the same child is passed again,
    // which is then put back.
    QLayout* layout = themed_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget() != child) delete item->widget();
        delete item;
    }
    if (child) layout->addWidget(child);
    updateGeometry();
}

} // namespace vessa
