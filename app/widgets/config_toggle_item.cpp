/*
 * Shows one boolean of the container as a switch row. A flip by the user only calls onChanged; a
 * changed value arrives through the subscription in take(), which sets the switch. The texts take
 * a separate path: retitle() fills them when the row is polished, shown, given a new parent or
 * told of a locale change.
 */
#include "app/widgets/config_toggle_item.h"

#include "app/l10n/app_ui_localizations.h"
#include "app/widgets/list_item.h"
#include "app/widgets/size_policy.h"

#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/text/text.h"

#include <QEvent>

#include <stdexcept>

namespace orbelle {

ConfigToggleItem::ConfigToggleItem(ProviderContainer& container, ConfigToggleItemParams params,
                                   QWidget* parent)
    : FilledWidget(parent), params_(std::move(params)) {
    setObjectName("config-toggle-item");
    value_ = params_.provider.read(container);
    // Left empty here, as the text needs a catalogue that retitle() looks up later.
    auto* title = new vessa::Text;
    if (params_.titleStyle) title->setStyle(params_.titleStyle);
    title_ = title;
    if (params_.subtitleBuilder) subtitle_ = new vessa::Text;
    // Both callbacks below test this pointer, so a call that arrives after the row is gone does
    // nothing.
    QPointer<ConfigToggleItem> self(this);
    item_ = ListItem::toggle(
        {.leading = params_.leading, .title = title, .subtitle = subtitle_.data()}, value_,
        [self](bool next) {
            if (self && self->params_.onChanged) self->params_.onChanged(self, next);
        },
        this);
    fillWith(item_);
    ++builds_;
    // Only this boolean: other changes of the same record are not heard.
    subscriptions_.add(params_.provider.listen(container, [self](bool next) {
        if (self) self->take(next);
    }));
    setSizePolicy(heightForWidthPolicy());
}

ConfigToggleItem::~ConfigToggleItem() = default;

void ConfigToggleItem::take(bool value) {
    // An equal value neither counts as a build nor reaches the item.
    if (value == value_) return;
    value_ = value;
    ++builds_;
    item_->setValue(value);
}

void ConfigToggleItem::retitle() {
    // The texts come from the tree the row stands in; a locale change sends them again.
    vessa::UiLocalizationsScope::nearest(this);
    const AppLocalizations* l10n = nullptr;
    try {
        l10n = &appLocalizationsOf(this);
    } catch (const std::logic_error&) {
        // A window without its own catalogue scope (the program's pages) shows the loaded catalogue.
        try {
            l10n = &currentAppLocalizations();
        } catch (const std::exception&) {
            // With no catalogue to be had, the texts stay as they are until a later event tries
            // again.
            return;
        }
    }
    const QString title = QString::fromStdString(params_.titleBuilder(*l10n));
    if (auto* t = qobject_cast<vessa::Text*>(title_.data())) t->setText(title);
    item_->setAccessibleName(title);
    // subtitle_ is null when no builder was given, so the builder is called only if it exists.
    if (auto* s = qobject_cast<vessa::Text*>(subtitle_.data()))
        s->setText(QString::fromStdString(params_.subtitleBuilder(*l10n)));
}

bool ConfigToggleItem::event(QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::Polish || t == QEvent::Show || t == QEvent::ParentChange ||
        t == vessa::UiLocalizationsScope::changeEventType())
        retitle();
    if (t == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

} // namespace orbelle
