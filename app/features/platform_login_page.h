// The sign-in page and the login gate that every feature needing an account passes first.
#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>

namespace orbelle {

class ProviderContainer;

class PlatformLoginPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformLoginPage(QWidget* parent = nullptr);
};

// Pushes the sign-in page on the navigator of `context`.
void pushPlatformLoginPage(QWidget* context);

// True when the account holds a session, after showing the sign-in page if it did not. The answer
// is the account's token afterwards, not how the page was left; false once `context` is gone.
QCoro::Task<bool> ensurePlatformLogin(QWidget* context, ProviderContainer& ref);

// Runs `action` only when the user is, or becomes, signed in and `context` is still there.
QCoro::Task<void> runPlatformLoginAction(QWidget* context, ProviderContainer& ref,
                                         std::function<QCoro::Task<void>()> action);

} // namespace orbelle
