// The base of the store's pages: the token of the account signed in as the page opens (an answer
// that arrives once another account, or none, is signed in is dropped) and a scaffold built once,
// under which each rebuild swaps only the content.
//
//   showPage(new StorePaymentBody(std::move(children)), title);
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace orbelle {

class Scaffold;

class StorePage : public QWidget {
public:
    ~StorePage() override;

protected:
    StorePage(const char* name, QWidget* parent);

    // Whether the account the page opened with is still the one signed in.
    bool sameAccount() const;
    // `content` in place of the previous one, under a bar titled `title`; the bar takes a new title
    // when it changed.
    void showPage(QWidget* content, const QString& title);

private:
    std::optional<std::string> token_;
    Scaffold* scaffold_ = nullptr;
    QWidget* holder_ = nullptr;
};

} // namespace orbelle
