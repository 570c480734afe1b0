// Where the banners and dialogs of code without a widget of its own appear: the kit's banner host
// above the root navigator, its alert dialog and its floating dialog on the root navigator, or on the
// navigator of an alert-like sheet that holds the focus.
#pragma once

#include "app/services/dialogs.h"

namespace orbelle {

class KitDialogsHost : public DialogsHost {
public:
    bool mounted() const override;
    void showBanner(const QString& message, BannerLevel level, std::function<void()> onTap) override;
    QCoro::Task<std::optional<bool>> showMessageDialog(MessageDialogSpec spec, QWidget* context) override;
    QCoro::Task<QVariant> showFloatingDialog(QWidget* dialog, QWidget* context, bool dismissible) override;
    QWidget* dialogContext() override;
};

// Installs `host`, when no other host is installed, for as long as the guard lives.
class DialogsHostInstallation {
public:
    explicit DialogsHostInstallation(DialogsHost* host);
    ~DialogsHostInstallation();
    DialogsHostInstallation(const DialogsHostInstallation&) = delete;
    DialogsHostInstallation& operator=(const DialogsHostInstallation&) = delete;

private:
    DialogsHost* host_;
    DialogsHost* previous_;
};

} // namespace orbelle
