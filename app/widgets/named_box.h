// A named widget and the row or column that lays it out: the holder every built block starts with.
#pragma once

#include <QBoxLayout>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace orbelle {

template <class Layout> struct NamedBox {
    QWidget* widget;
    Layout* layout;
};

// A widget under `parent`, laid out by a fresh `Layout` (a QVBoxLayout or QHBoxLayout) inside
// `margins`, `spacing` apart when it is given (the style's spacing otherwise).
template <class Layout = QVBoxLayout>
NamedBox<Layout> layoutBox(QWidget* parent, QMargins margins = {},
                           std::optional<int> spacing = std::nullopt) {
    auto* widget = new QWidget(parent);
    auto* layout = new Layout(widget);
    layout->setContentsMargins(margins);
    if (spacing) layout->setSpacing(*spacing);
    return {widget, layout};
}

// The same, named `name`.
template <class Layout = QVBoxLayout>
NamedBox<Layout> namedBox(QWidget* parent, const char* name, QMargins margins = {},
                          std::optional<int> spacing = std::nullopt) {
    NamedBox<Layout> box = layoutBox<Layout>(parent, margins, spacing);
    box.widget->setObjectName(name);
    return box;
}

} // namespace orbelle
