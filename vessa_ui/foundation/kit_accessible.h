#pragma once
// How the kit's own controls describe themselves to screen readers: a widget implements
// `KitAccessible` and calls `installKitAccessibility()` once; Qt's accessibility then reports the
// role, the states and the actions the widget gives.
#include <QAccessible>
#include <QString>

#include <optional>

namespace vessa {

struct KitAccessibleInfo {
    QAccessible::Role role = QAccessible::Button;
    bool enabled = true;
    bool selected = false;
    // A press action is offered (and `accessiblePress` runs it).
    bool hasPress = false;
    bool focusable = false;
    // Set: the control is checkable and in this state.
    std::optional<bool> checked = std::nullopt;
    // A toggle action is offered (and `accessiblePress` runs it).
    bool hasToggle = false;
    // Set: the text a screen reader reads as the control's value ("40%").
    std::optional<QString> value = std::nullopt;
};

class KitAccessible {
public:
    virtual KitAccessibleInfo accessibleInfo() const = 0;
    virtual void accessiblePress() {}

protected:
    ~KitAccessible() = default;
};

// Installs the kit's accessibility factory (once per process).
void installKitAccessibility();

} // namespace vessa
