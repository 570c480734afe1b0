// The QR sign-in tab of the sign-in page, and the texts of its phases.
#pragma once

#include "app/common/subscription.h"
#include "app/providers/provider.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orbelle {

struct PlatformQrState;

// The title and hint of a QR sign-in phase, in the current language.
std::pair<std::string, std::string> platformQrStatusTexts(const PlatformQrState& state);
// Seconds until `expiresAt` (epoch seconds) on the application clock, within 0..999.
std::int64_t platformQrSecondsLeft(std::int64_t expiresAt);

// The QR tab: a fresh code when it is shown, given back when it goes, with its countdown and status.
class PlatformQrPanel : public QWidget {
public:
    PlatformQrPanel(ProviderContainer& container, std::function<void()> onSuccess, QWidget* parent = nullptr);
    ~PlatformQrPanel() override;
    QString title() const;
    QString hint() const;
    // The countdown text; empty while none shows.
    QString expiresText() const;
    bool showsCode() const;
    QWidget* refreshButton() const { return refresh_; }

private:
    void rebuild();
    void tick();

    ProviderContainer& container_;
    std::function<void()> onSuccess_;
    std::optional<std::uint64_t> timer_;
    bool succeeded_ = false;
    QWidget* body_ = nullptr;
    QWidget* refresh_ = nullptr;
    QString title_, hint_, expires_;
    bool showsCode_ = false;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
