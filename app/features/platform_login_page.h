// The sign-in page. Until the account screens provide the form, it is the
// titled page frame alone, so that every "Sign in" press already leads
// somewhere.
#pragma once

#include <QWidget>

namespace orbelle {

class PlatformLoginPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformLoginPage(QWidget* parent = nullptr);
};

// Pushes the sign-in page on the navigator of `context`.
void pushPlatformLoginPage(QWidget* context);

} // namespace orbelle
