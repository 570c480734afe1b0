/*
 * Supplies Qt's accessibility with interfaces for kit controls, for the rows of long lists and for
 * the lists themselves. The factory inspects a widget and its direct parent and wraps it in one of
 * two adapters, or declines. The adapters keep no copy of a control's state: each query calls back
 * into the widget, so answers follow its current state. A list and its rows reach each other
 * through `queryAccessibleInterface`, which leads back to this factory. The factory has to be
 * installed before Qt first asks about a widget, because Qt keeps the interface it got.
 */
#include "vessa_ui/foundation/kit_accessible.h"

#include "vessa_ui/foundation/kit_accessible_list.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace vessa {

namespace {
// A kit control (`source`), a row of a long list (`list`: the view holding it) or both.
class KitAccessibleWidget final : public QAccessibleWidget, public QAccessibleTableCellInterface {
public:
    KitAccessibleWidget(QWidget* widget, KitAccessible* source, QWidget* listView, KitAccessibleList* list)
        : QAccessibleWidget(widget, source ? source->accessibleInfo().role : QAccessible::Client),
          source_(source), listView_(listView), list_(list) {}

    // The control's own role wins even inside a list. A plain row widget is a list item only while
    // the list reports an index for it; before that it has the `Client` role given to the base
    // class.
    QAccessible::Role role() const override {
        if (source_) return source_->accessibleInfo().role;
        return rowIndex() >= 0 ? QAccessible::ListItem : QAccessibleWidget::role();
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (!source_) return s;
        const KitAccessibleInfo info = source_->accessibleInfo();
        s.disabled = !info.enabled;
        // The info has no separate flag for selectable, so a selected control is made selectable
        // here and an unselected one keeps Qt's answer.
        s.selectable = s.selectable || info.selected;
        s.selected = info.selected;
        s.focusable = info.focusable;
        // Unset and false differ: unset leaves the control not checkable, false makes it checkable
        // and unchecked.
        if (info.checked) {
            s.checkable = true;
            s.checked = *info.checked;
        }
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value && source_)
            if (auto value = source_->accessibleInfo().value) return *value;
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (!source_) return names;
        // Qt's own press and toggle entries go first, so that the control's flags alone decide and
        // no name appears twice. Prepending toggle before press puts press at the front when both
        // are offered.
        names.removeAll(pressAction());
        names.removeAll(toggleAction());
        const KitAccessibleInfo info = source_->accessibleInfo();
        if (info.hasToggle) names.prepend(toggleAction());
        if (info.hasPress) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (source_ && name == pressAction()) {
            // The flag is read again because the control may have changed since its actions were
            // listed. A press that is not offered ends here and is not passed on to the base
            // class.
            if (source_->accessibleInfo().hasPress) source_->accessiblePress();
            return;
        }
        if (source_ && name == toggleAction()) {
            if (source_->accessibleInfo().hasToggle) source_->accessiblePress();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    // The cast must come before the conversion to `void*`: the cell interface is a second base
    // class with its own address, and Qt casts the result straight back to that type.
    void* interface_cast(QAccessible::InterfaceType type) override {
        // A cell only while the widget is a built row of its list.
        if (type == QAccessible::TableCellInterface && rowIndex() >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // ---- the row as a cell of its list ----
    int rowIndex() const override { return listView_ && list_ ? list_->accessibleRowIndex(widget()) : -1; }
    int columnIndex() const override { return 0; }
    int rowExtent() const override { return 1; }
    int columnExtent() const override { return 1; }
    bool isSelected() const override { return source_ && source_->accessibleInfo().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    QAccessibleInterface* table() const override {
        return listView_ ? QAccessible::queryAccessibleInterface(listView_.data()) : nullptr;
    }

private:
    // The same object as the widget, seen through its other base class; not owned.
    KitAccessible* source_;
    // Also stands guard for `list_`, which points at the same view: `rowIndex` tests this pointer
    // first, as it turns null once the view is destroyed.
    QPointer<QWidget> listView_;
    KitAccessibleList* list_;
};

// A view of a long list: a list of every row, of which the built ones are its children.
class KitAccessibleListView final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    KitAccessibleListView(QWidget* widget, KitAccessibleList* list)
        : QAccessibleWidget(widget, QAccessible::List), list_(list) {}

    // Child indices count the existing widgets and are not row numbers. If rows 40 to 49 were the
    // only children, `child(0)` would be row 40, which `cellAt` finds at row 40.
    int childCount() const override { return int(list_->accessibleChildren().size()); }

    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> children = list_->accessibleChildren();
        if (index < 0 || index >= int(children.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(children[std::size_t(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        const std::vector<QWidget*> children = list_->accessibleChildren();
        const auto it = std::find(children.begin(), children.end(), child->object());
        return it == children.end() ? -1 : int(it - children.begin());
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // ---- the list as a table of one column ----
    int rowCount() const override { return list_->accessibleRowCount(); }
    int columnCount() const override { return 1; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (column != 0) return nullptr;
        // Rows not built have no widget to speak for them.
        QWidget* widget = list_->accessibleRow(row);
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    KitAccessibleList* list_;
};

// A list is recognised first, so a widget that implements both interfaces is served as a list. A
// null result leaves the widget to Qt's other factories and defaults.
QAccessibleInterface* kitAccessibleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* list = dynamic_cast<KitAccessibleList*>(widget)) return new KitAccessibleListView(widget, list);
    auto* source = dynamic_cast<KitAccessible*>(widget);
    // Only the direct parent counts, so a control nested deeper inside a row is not itself taken
    // for a row.
    QWidget* view = widget->parentWidget();
    auto* list = view ? dynamic_cast<KitAccessibleList*>(view) : nullptr;
    // Qt may ask about a row while it is being built, before the list knows it, and keeps the answer:
    // whatever may become a row answers for its index as it stands. Other widgets of the view (a
    // heading) keep their usual interfaces.
    if (list && !source && !list->accessibleMayBeRow(widget)) list = nullptr;
    if (!source && !list) return nullptr;
    return new KitAccessibleWidget(widget, source, list ? view : nullptr, list);
}
} // namespace

// Each control may call this; the initializer of the static local runs on the first call only.
void installKitAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vessa
