// The scaffold of a store page, built once: each rebuild swaps only the content under the bar.
//
//   frame_.show(this, new StorePaymentBody(std::move(children)), title);
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace orbelle {

class Scaffold;

class StorePageFrame {
public:
    // `content` in place of the previous one, under a bar titled `title`; the scaffold joins
    // `page`'s layout the first time, and takes a new title when it changed.
    void show(QWidget* page, QWidget* content, const QString& title);
    QWidget* content() const { return content_; }

private:
    Scaffold* scaffold_ = nullptr;
    QWidget* holder_ = nullptr;
    QPointer<QWidget> content_;
};

} // namespace orbelle
