// The share poster: a fixed 300 × 500 card with the brand, the headline, the user's code and a QR
// code of the invitation link, and under it Save image, Copy link, Copy code and More (share).
// The poster is drawn at text scale 1 so that it looks the same at every text size, and is saved or
// shared as a 900 × 1500 PNG.
#pragma once

#include "app/models/platform_invite.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vessa {
class IconButton;
class Text;
} // namespace vessa

namespace orbelle {

class AppLocalizations;

// The text shared with the poster: with the friend's bonus when there is one.
std::string inviteShareText(const AppLocalizations& l10n, const PlatformInviteOverview& overview);

class InvitePoster : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 500;
    static constexpr int kPixelRatio = 3;

    explicit InvitePoster(const PlatformInviteOverview& overview, QWidget* parent = nullptr);
    QString headline() const;
    // The poster as a PNG of 900 × 1500 pixels, whatever the window; none when it does not encode.
    std::optional<QByteArray> renderPng();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    vessa::Text* headline_ = nullptr;
};

class InvitePosterPage : public QWidget {
    Q_OBJECT
public:
    explicit InvitePosterPage(const PlatformInviteOverview& overview, QWidget* parent = nullptr);

    InvitePoster* poster() const { return poster_; }
    bool busy() const { return busy_; }
    // The four actions; each is ignored while another runs.
    void save();
    void copyLink();
    void copyCode();
    void share();

private:
    void run(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> runHeld(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> saveImage();
    void syncButtons();

    PlatformInviteOverview overview_;
    InvitePoster* poster_ = nullptr;
    std::vector<vessa::IconButton*> buttons_;
    std::vector<std::function<void()>> actions_;
    bool busy_ = false;
};

} // namespace orbelle
