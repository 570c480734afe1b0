/*
 * Ties a page to the account signed in when it is built, and hosts its content as page, scaffold,
 * holder, content. The first showPage() call creates the scaffold and holder together, so both
 * pointers are null or both are set; later calls empty and refill the holder.
 */
#include "app/features/store_page_frame.h"

#include "app/features/store_payment_widgets.h"
#include "app/widgets/scaffold.h"

#include <QLayout>
#include <QVBoxLayout>

namespace orbelle {

StorePage::StorePage(const char* name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    token_ = storeAccountToken(this);
}

StorePage::~StorePage() = default;

bool StorePage::sameAccount() const {
    return storeSameAccount(this, token_);
}

void StorePage::showPage(QWidget* content, const QString& title) {
    if (!scaffold_) {
        holder_ = new QWidget;
        auto* layout = new QVBoxLayout(holder_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        scaffold_ = new Scaffold({.body = holder_, .title = title}, this);
        this->layout()->addWidget(scaffold_);
    } else if (scaffold_->params().title != title) {
        scaffold_->setParams({.body = nullptr, .title = title});
    }
    QLayout* layout = holder_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // A rebuild may be running inside a handler of the old content, so deletion waits for
            // the event loop and hiding removes it from view at once.
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands the layout item over, and deleting it does not delete its widget.
        delete item;
    }
    content->setParent(holder_);
    layout->addWidget(content);
    content->show();
}

} // namespace orbelle
