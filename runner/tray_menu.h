// The tray item's menu, built from the item maps the application sends with the tray channel's
// "show": separators, plain and checkable items (those sharing a "group" are one exclusive choice),
// submenus, the enabled flag, the detail text in the shortcut column and the id as each action's
// data. Choosing an item reports its id once.
//
//   TrayMenu menu(items, [](std::int64_t id) { ... }, [] { /* closed */ });
//   QMenu* native = menu.menu();
#pragma once

#include "app/common/json.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QKeySequence;
class QMenu;
class QPalette;

namespace orbelle {

class TrayMenu : public QObject {
public:
    using OnSelect = std::function<void(std::int64_t id)>;

    // A map of the wrong type, and each key of the wrong type, falls back to its default.
    TrayMenu(const Json& items, OnSelect onSelect, std::function<void()> onClose = {});
    ~TrayMenu() override;

    QMenu* menu() const { return menu_.get(); }
    // Colours the menu and every submenu (each is a window of its own, which inherits no palette).
    void applyPalette(const QPalette& palette);
    // The key sequence a detail such as "Ctrl+Alt+S" names; empty when it names none.
    static QKeySequence shortcutOf(const std::string& detail);

private:
    void fill(QMenu* menu, const Json& items);

    std::unique_ptr<QMenu> menu_;
    OnSelect onSelect_;
    std::function<void()> onClose_;
};

} // namespace orbelle
