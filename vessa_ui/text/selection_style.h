#pragma once
// The cursor and selection colours that editable and selectable text below a widget use.
#include "vessa_ui/foundation/scope.h"

#include <QColor>

#include <optional>

namespace vessa {

struct SelectionStyleData {
    std::optional<QColor> cursorColor = std::nullopt;
    std::optional<QColor> selectionColor = std::nullopt;
    bool operator==(const SelectionStyleData&) const = default;
};

class DefaultSelectionStyle : public ValueScope<DefaultSelectionStyle, SelectionStyleData> {
public:
    using ValueScope::ValueScope;
    // The nearest style (the caller then depends on it); empty colours without a scope.
    static SelectionStyleData of(const QWidget* context) {
        const DefaultSelectionStyle* scope = nearest(context);
        return scope ? scope->value() : SelectionStyleData();
    }
};

} // namespace vessa
