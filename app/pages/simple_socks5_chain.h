// The proxy chain: the user's own SOCKS5 exit behind the service's nodes. The page switches it on
// and off and opens the form that edits the exit; the guide explains what it is for. Saving stores
// the settings for the account, then (once start-up has finished) applies the profile and closes
// every open connection, so that the new route holds at once.
//
//   pushSocks5ChainPage(row);   // from the Me screen
#pragma once

#include "app/common/subscription.h"
#include "app/models/socks5_chain.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace vessa {
class TextEditingController;
}

namespace orbelle {

class FormPage;
class FormRow;
class ProviderContainer;
class Scaffold;

// The e-mail of the signed-in account's subscription; none when signed out or without one.
std::optional<std::string> socks5ChainAccountEmail(ProviderContainer& container);

class SimpleSocks5ChainPage : public QWidget {
    Q_OBJECT
public:
    explicit SimpleSocks5ChainPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~SimpleSocks5ChainPage() override;

    Scaffold* scaffold() const { return scaffold_; }
    bool saving() const { return saving_; }
    // What the switch does when asked for `value`: ignored while saving; settings with a problem
    // open the form instead of switching on.
    void switchTo(bool value);
    // The form on `settings`; its result is saved unless the account changed meanwhile.
    QCoro::Task<void> edit(Socks5ChainConfig settings);
    // Store, then apply and close the connections; a failure shows a banner.
    QCoro::Task<void> save(Socks5ChainConfig settings);

private:
    void refresh();
    void setSaving(bool saving);
    QWidget* content();

    ProviderContainer& container_;
    Scaffold* scaffold_;
    QWidget* holder_;
    QPointer<QWidget> shown_;
    bool saving_ = false;
    SubscriptionBag subscriptions_;
};

// The exit's form: host, port, username and password, checked before the sheet closes with them.
class Socks5ChainForm : public QWidget {
    Q_OBJECT
public:
    enum class Field { host, port, username, password };

    // The sheet closes with the accepted settings as its result (a Socks5ChainConfig).
    Socks5ChainForm(ProviderContainer& container, const Socks5ChainConfig& config,
                    std::optional<std::string> accountEmail, QWidget* parent = nullptr);
    ~Socks5ChainForm() override;

    // The settings as typed: enabled, the host trimmed, the port's digits (0 when there are none).
    Socks5ChainConfig config() const;
    // Chaining is allowed and the account is still the one the form was opened for.
    bool allowed() const;
    bool showsErrors() const { return showErrors_; }
    std::optional<QString> message() const;
    FormPage* page() const { return page_; }
    FormRow* row(Field field) const;
    // Save: closes the sheet with the settings, or shows what is wrong.
    void submit();

private:
    void refresh();

    ProviderContainer& container_;
    std::optional<std::string> accountEmail_;
    vessa::TextEditingController* host_;
    vessa::TextEditingController* port_;
    vessa::TextEditingController* username_;
    vessa::TextEditingController* password_;
    FormRow* rows_[4] = {};
    FormPage* page_ = nullptr;
    bool showErrors_ = false;
    SubscriptionBag subscriptions_;
};

// The port field's digits as a port; a digit string past any port stays out of range.
std::int64_t socks5ChainPortOf(const QString& digits);

// The guide: what a chain is for and what it needs.
class Socks5ChainHelpPage : public QWidget {
    Q_OBJECT
public:
    explicit Socks5ChainHelpPage(QWidget* parent = nullptr);
    Scaffold* scaffold() const { return scaffold_; }

private:
    Scaffold* scaffold_;
};

QWidget* createSimpleSocks5ChainPage(QWidget* parent);
void pushSocks5ChainPage(QWidget* context);
void pushSocks5ChainHelpPage(QWidget* context);

} // namespace orbelle

Q_DECLARE_METATYPE(orbelle::Socks5ChainConfig)
