/*
 * Turns a JSON list of item maps into a QMenu tree and reports choices by id. The constructor
 * fills the top menu and fill calls itself for submenus, so the plain items of every level report
 * to the same onSelect_. Small readers replace a missing or ill-typed value with a default, so a
 * bad entry still yields an item instead of failing the whole menu.
 */
#include "runner/tray_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>

#include <map>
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

// Items without an integer id share the id 0 and report that when chosen.
std::int64_t trayItemId(const Json& map) {
    auto it = map.find("id");
    return it != map.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

} // namespace

QKeySequence TrayMenu::shortcutOf(const std::string& detail) {
    QString text = QString::fromStdString(detail);
    // The desktop's word for the logo key; Qt spells it Meta.
    text.replace(QStringLiteral("Super+"), QStringLiteral("Meta+"));
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Just one chord is accepted: "Super+S" becomes "Meta+S" and passes, while "Ctrl+K, Ctrl+C"
    // holds two and gives an empty sequence, so fill shows it as text instead.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) return {};
    return sequence;
}

namespace {} // namespace

TrayMenu::TrayMenu(const Json& items, OnSelect onSelect, std::function<void()> onClose)
    : menu_(std::make_unique<QMenu>()), onSelect_(std::move(onSelect)), onClose_(std::move(onClose)) {
    menu_->setObjectName("tray-menu");
    fill(menu_.get(), items);
    // Connected on the top menu alone, so closing a submenu does not call onClose_.
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        if (onClose_) onClose_();
    });
}

// Defined here because the header only declares QMenu, and the unique_ptr needs the full type to
// delete it.
TrayMenu::~TrayMenu() = default;

void TrayMenu::applyPalette(const QPalette& palette) {
    menu_->setPalette(palette);
    // The search is recursive, so submenus of submenus are found too.
    for (QMenu* sub : menu_->findChildren<QMenu*>())
        sub->setPalette(palette);
}

void TrayMenu::fill(QMenu* menu, const Json& items) {
    if (!items.is_array()) return;
    // Stands in for an entry that is no map, which then becomes an enabled item with no text and
    // id 0. It is static so that the reference below stays valid.
    static const Json noKeys = Json::object();
    // Local to one call, so the same group number in a submenu makes a separate exclusive choice.
    std::map<std::int64_t, QActionGroup*> groups;
    for (const Json& entry : items) {
        const Json& map = entry.is_object() ? entry : noKeys;
        const std::string type = trayItemText(map, "type");
        if (type == "separator") {
            menu->addSeparator();
            continue;
        }
        QString text = trayItemPlainText(trayItemText(map, "label"));
        // A hot key goes in the shortcut column, where tray hosts draw it too; a detail that is no
        // key sequence still stands right-aligned after a tab.
        const std::string detail = trayItemText(map, "detail");
        const QKeySequence shortcut = detail.empty() ? QKeySequence() : shortcutOf(detail);
        if (!detail.empty() && shortcut.isEmpty()) text += QLatin1Char('\t') + trayItemPlainText(detail);
        const std::int64_t id = trayItemId(map);
        if (type == "submenu") {
            QMenu* sub = menu->addMenu(text);
            // The id is stored as data only: no triggered handler is connected here, so opening a
            // submenu reports nothing.
            sub->menuAction()->setData(qint64(id));
            sub->menuAction()->setEnabled(trayItemFlag(map, "enabled", true));
            auto it = map.find("items");
            if (it != map.end()) fill(sub, *it);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setData(qint64(id));
        action->setEnabled(trayItemFlag(map, "enabled", true));
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            // Shown only: the hot key itself is global and handled elsewhere.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        if (type == "checkbox") {
            action->setCheckable(true);
            action->setChecked(trayItemFlag(map, "checked", false));
            auto group = map.find("group");
            if (group != map.end() && group->is_number_integer() && group->get<std::int64_t>() != 0) {
                // The lookup inserts null for a new number, and the reference lets the new group
                // be stored in place: two items with group 2 share one QActionGroup. The menu owns
                // it, so it outlives this map.
                QActionGroup*& shared = groups[group->get<std::int64_t>()];
                if (!shared) {
                    shared = new QActionGroup(menu);
                    shared->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
                }
                shared->addAction(action);
            }
        }
        connect(action, &QAction::triggered, this, [this, id] {
            if (onSelect_) onSelect_(id);
        });
    }
}

} // namespace orbelle
