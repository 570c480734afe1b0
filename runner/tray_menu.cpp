#include "runner/tray_menu.h"

#include <QAction>
#include <QMenu>

#include <string>

namespace orbelle {

namespace {

std::string trayItemText(const Json& map, const char* key) {
    auto it = map.find(key);
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool trayItemFlag(const Json& map, const char* key, bool fallback) {
    auto it = map.find(key);
    return it != map.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The item's texts are plain text: a '&' is shown, never taken as a mnemonic marker.
QString trayItemPlainText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::int64_t trayItemId(const Json& map) {
    auto it = map.find("id");
    return it != map.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

} // namespace

TrayMenu::TrayMenu(const Json& items, OnSelect onSelect, std::function<void()> onClose)
    : menu_(std::make_unique<QMenu>()), onSelect_(std::move(onSelect)), onClose_(std::move(onClose)) {
    menu_->setObjectName("tray-menu");
    fill(menu_.get(), items);
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        if (onClose_) onClose_();
    });
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::fill(QMenu* menu, const Json& items) {
    if (!items.is_array()) return;
    static const Json noKeys = Json::object();
    for (const Json& entry : items) {
        const Json& map = entry.is_object() ? entry : noKeys;
        const std::string type = trayItemText(map, "type");
        if (type == "separator") {
            menu->addSeparator();
            continue;
        }
        QString text = trayItemPlainText(trayItemText(map, "label"));
        // Text after a tab is drawn right-aligned, in the shortcut column.
        const std::string detail = trayItemText(map, "detail");
        if (!detail.empty()) text += QLatin1Char('\t') + trayItemPlainText(detail);
        const std::int64_t id = trayItemId(map);
        if (type == "submenu") {
            QMenu* sub = menu->addMenu(text);
            sub->menuAction()->setData(qint64(id));
            sub->menuAction()->setEnabled(trayItemFlag(map, "enabled", true));
            auto it = map.find("items");
            if (it != map.end()) fill(sub, *it);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setData(qint64(id));
        action->setEnabled(trayItemFlag(map, "enabled", true));
        if (type == "checkbox") {
            action->setCheckable(true);
            action->setChecked(trayItemFlag(map, "checked", false));
        }
        connect(action, &QAction::triggered, this, [this, id] {
            if (onSelect_) onSelect_(id);
        });
    }
}

} // namespace orbelle
