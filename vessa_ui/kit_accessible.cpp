/*
 * Connects the kit's widgets to Qt's accessibility. A factory gives widgets that also implement
 * KitAccessible an interface that asks them for fresh information on each call, so role, state,
 * value and actions follow the widget without being cached. Requests to press or toggle travel
 * back through accessiblePress().
 */
#include "vessa_ui/kit_accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace vessa {

namespace {
class KitAccessibleWidget final : public QAccessibleWidget {
public:
    KitAccessibleWidget(QWidget* widget, KitAccessible* source)
        : QAccessibleWidget(widget, source->accessibleInfo().role), source_(source) {}

    QAccessible::Role role() const override { return source_->accessibleInfo().role; }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const KitAccessibleInfo info = source_->accessibleInfo();
        s.disabled = !info.enabled;
        // A selected widget must also count as selectable; otherwise Qt's own answer stands.
        s.selectable = s.selectable || info.selected;
        s.selected = info.selected;
        s.focusable = info.focusable;
        // An empty value means the widget is not a check control, so Qt's check flags are left
        // alone.
        if (info.checked) {
            s.checkable = true;
            s.checked = *info.checked;
        }
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            if (auto value = source_->accessibleInfo().value) return *value;
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Qt's own press and toggle entries go first, so each appears once and only if the widget
        // offers it. Press is prepended last and so leads the list.
        names.removeAll(pressAction());
        names.removeAll(toggleAction());
        const KitAccessibleInfo info = source_->accessibleInfo();
        if (info.hasToggle) names.prepend(toggleAction());
        if (info.hasPress) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // Asked again at call time. An action the widget does not offer is dropped here and
            // not passed on to Qt's default.
            if (source_->accessibleInfo().hasPress) source_->accessiblePress();
            return;
        }
        if (name == toggleAction()) {
            if (source_->accessibleInfo().hasToggle) source_->accessiblePress();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    KitAccessible* source_;
};

QAccessibleInterface* kitAccessibleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Returning null for other objects leaves them to Qt's remaining factories.
    if (auto* source = dynamic_cast<KitAccessible*>(widget)) return new KitAccessibleWidget(widget, source);
    return nullptr;
}
} // namespace

void installKitAccessibility() {
    // A local static is initialised once, so repeated calls install the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vessa
