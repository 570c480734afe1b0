#include "app/init_error_page.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/single_instance.h"
#include "app/database/database.h"
#include "app/l10n/app_localizations.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// The start-up may have failed before the catalogue was loaded.
const AppLocalizations& initErrorTexts() {
    try {
        return currentAppLocalizations();
    } catch (const std::logic_error&) {
        AppLocalizations::load(QLocale::system().name().toStdString());
        return currentAppLocalizations();
    }
}

vessa::Text* initErrorLabel(const QString& text, const vessa::AppTextStyle& step, QWidget* parent) {
    auto* label = new vessa::Text(text, parent);
    label->setStyle(step.of(parent));
    label->setSoftWrap(true);
    return label;
}

} // namespace

InitErrorPage::InitErrorPage(QString error, QString stack, ClearAction clearData, Action exit,
                             QWidget* parent)
    : QWidget(parent), clearData_(std::move(clearData)), exit_(std::move(exit)) {
    setObjectName("init-error-page");
    const AppLocalizations& l10n = initErrorTexts();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 40, 32, 32);
    column->setSpacing(12);
    column->addWidget(
        initErrorLabel(QString::fromStdString(l10n.initFailed()), vessa::AppTextStyle::title1, this));
    column->addWidget(
        initErrorLabel(QString::fromStdString(l10n.initFailedTip()), vessa::AppTextStyle::body, this));
    auto* errorText = initErrorLabel(error, vessa::AppTextStyle::callout, this);
    errorText->setObjectName("init-error");
    column->addWidget(errorText);
    auto* stackText = initErrorLabel(stack, vessa::AppTextStyle::footnote, this);
    stackText->setObjectName("init-error-stack");
    column->addWidget(stackText);
    column->addStretch(1);
    status_ = initErrorLabel(QString(), vessa::AppTextStyle::footnote, this);
    status_->setObjectName("init-error-status");
    column->addWidget(status_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* clear =
        new vessa::OutlinedButton(QString::fromStdString(l10n.clearData()), [this] { pressClearData(); });
    clear->setObjectName("init-error-clear-data");
    auto* leave = new vessa::FilledButton(QString::fromStdString(l10n.exit()), [this] { pressExit(); });
    leave->setObjectName("init-error-exit");
    buttons->addWidget(clear);
    buttons->addWidget(leave);
    column->addLayout(buttons);
}

QString InitErrorPage::statusText() const {
    return status_->text();
}

void InitErrorPage::pressClearData() {
    detachFor(this, runClearData(), [] {});
}

void InitErrorPage::pressExit() {
    if (exit_) detachFor(this, exit_(), [] {});
}

QCoro::Task<void> InitErrorPage::runClearData() {
    QPointer<InitErrorPage> self(this);
    std::exception_ptr failure;
    bool cleared = false;
    try {
        cleared = co_await clearData_();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    const AppLocalizations& l10n = initErrorTexts();
    if (failure) {
        status_->setText(QString::fromStdString(l10n.clearDataFailed(compactError(failure))));
    } else if (!cleared) {
        status_->setText(
            QString::fromStdString(l10n.clearDataFailed("another instance of Orbelle VPN is running")));
    } else {
        // The data is gone; the next start begins afresh.
        if (exit_) co_await exit_();
    }
}

void InitErrorPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), vessa::Theme::of(this).colorScheme().surface);
}

QCoro::Task<bool> clearAppDataUnlocked(SingleInstanceLock& lock) {
    if (!lock.isHeld() && !co_await lock.acquire()) {
        commonPrint().log("clear data refused: another instance owns the data directory", LogLevel::warning);
        co_return false;
    }
    auto closeDatabase = []() -> QCoro::Task<void> {
        db::database().close();
        co_return;
    };
    co_await clearAppData(std::move(closeDatabase));
    co_return true;
}

} // namespace orbelle
