// A settings row with a switch bound to one boolean of the state container. The row shows the
// boolean and asks its owner to change it; it never writes the value itself.
#pragma once

#include "app/common/subscription.h"
#include "app/providers/provider.h"
#include "app/widgets/filled_widget.h"

#include "vessa_ui/theme/text_style.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace orbelle {

class AppLocalizations;
class ListItem;

// One boolean of the container, watched so that only its own changes are heard.
struct ConfigBoolSource {
    std::function<bool(ProviderContainer&)> read;
    // Calls back with each new value; never for an equal one.
    std::function<Subscription(ProviderContainer&, std::function<void(bool)>)> listen;
};

template <class T> ConfigBoolSource configBool(const Selection<T, bool>& selection) {
    return {[selection](ProviderContainer& c) { return c.read(selection); },
            [selection](ProviderContainer& c, std::function<void(bool)> changed) {
                return c.listen(selection,
                                [changed = std::move(changed)](const bool*, const bool& v) { changed(v); });
            }};
}

inline ConfigBoolSource configBool(const ProviderOf<bool>& provider) {
    return {[&provider](ProviderContainer& c) { return c.read(provider); },
            [&provider](ProviderContainer& c, std::function<void(bool)> changed) {
                return c.listen(provider,
                                [changed = std::move(changed)](const bool*, const bool& v) { changed(v); });
            }};
}

using ConfigTextBuilder = std::function<std::string(const AppLocalizations&)>;

struct ConfigToggleItemParams {
    ConfigBoolSource provider;
    ConfigTextBuilder titleBuilder;
    // None: no subtitle line.
    ConfigTextBuilder subtitleBuilder = nullptr;
    // Applies the change the user asked for (the row's widget and the new value).
    std::function<void(QWidget* context, bool value)> onChanged;
    QWidget* leading = nullptr;
    std::optional<vessa::TextStyle> titleStyle = std::nullopt;
};

class ConfigToggleItem : public FilledWidget {
    Q_OBJECT
public:
    ConfigToggleItem(ProviderContainer& container, ConfigToggleItemParams params, QWidget* parent = nullptr);
    ~ConfigToggleItem() override;

    ListItem* item() const { return item_; }
    bool value() const { return value_; }
    // How often the row took a value from the container (once at the start, then per change).
    int buildCount() const { return builds_; }

protected:
    bool event(QEvent* event) override;

private:
    void retitle();
    void take(bool value);

    ConfigToggleItemParams params_;
    ListItem* item_;
    QPointer<QWidget> title_;
    QPointer<QWidget> subtitle_;
    bool value_;
    int builds_ = 0;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
