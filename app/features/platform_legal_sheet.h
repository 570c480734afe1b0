// The website's terms of service and privacy policy, shown inside the application in a snap sheet.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace orbelle {

class ProviderContainer;

// Opens the sheet for `page` ("protocol": the terms of service; any other: the privacy policy) on
// the sheet navigator of `context`; completes when it closes.
QCoro::Task<void> showPlatformLegalSheet(QWidget* context, std::string page);

class PlatformLegalSheet : public QWidget {
    Q_OBJECT
public:
    PlatformLegalSheet(ProviderContainer& container, std::string page, QWidget* parent = nullptr);

    QString title() const;
    const std::optional<QUrl>& address() const { return address_; }
    bool failed() const { return failed_; }
    int generation() const { return generation_; }
    // The web page once the address is known, else null.
    QWidget* webPage() const { return webPage_; }

    // Asks for the page's address again (Retry).
    void resolve();

private:
    void rebuild();

    ProviderContainer& container_;
    std::string page_;
    std::optional<QUrl> address_;
    bool failed_ = false;
    int generation_ = 0;
    QPointer<QWidget> content_;
    QPointer<QWidget> webPage_;
};

} // namespace orbelle
