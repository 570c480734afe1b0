// Small pieces of the registration and password-reset page: the agreement paragraph with its
// links and the badge beside an invite code filled in from a link.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QEvent;
class QPaintEvent;

namespace orbelle {

// The agreement sentence and its two links as one paragraph that wraps as a whole. The links
// name the service's pages ("protocol", "privacypolicy"); they take Tab and Enter too.
class AgreementText : public QLabel {
public:
    AgreementText(QString agreement, QString terms, QString privacy, std::function<void(const QString&)> open,
                  QWidget* parent);

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    QString agreement_, terms_, privacy_;
};

// A small pill in the success-container colour.
class AuthBadge : public QWidget {
public:
    AuthBadge(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace orbelle
