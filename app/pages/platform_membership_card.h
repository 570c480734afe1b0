// The account on the simple screens: the membership card (plan, remaining data, usage bar, expiry
// or reset countdown, the action) in a compact and a detailed form, the Me page's account card, the
// sync progress line and the countdown to a free plan's daily reset.
//
//   new PlatformMembershipCard(container, {.detailed = true, .prominent = true});
#pragma once

#include "app/common/subscription.h"
#include "app/widgets/next_turn_call.h"
#include "app/widgets/simple_account_presentation.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace vessa {
struct ColorScheme;
class Text;
} // namespace vessa

namespace orbelle {

class ProviderContainer;

// The figures the card shows. Traffic counts only when upload, download and total are all 0 or more.
struct PlatformMembershipFigures {
    bool hasTraffic = false;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t total = 0;
    double remainingShare = 0; // remaining / total
    double usedShare = 0;      // (upload + download) / total within 0..1
    bool operator==(const PlatformMembershipFigures&) const = default;
};
PlatformMembershipFigures platformMembershipFigures(const SimpleAccountPresentation& account);
// "Less than 1% remaining" strictly between 0 and 0.01, else the rounded percentage.
std::string platformRemainingShareText(double share);
// Error when expired or used up; warning from a used share of 0.8; else success.
QColor platformMembershipTone(const SimpleAccountPresentation& account, double usedShare,
                              const vessa::ColorScheme& scheme);
// "05:04:03"; hours are not capped ("100:00:00"), a negative time reads as zero.
std::string platformCountdownText(std::int64_t secondsLeft);

// A spinner and the sync step's label.
class PlatformSyncProgress : public QWidget {
    Q_OBJECT
public:
    PlatformSyncProgress(ProviderContainer& container, Qt::Alignment alignment = Qt::AlignCenter,
                         QWidget* parent = nullptr);

private:
    void showStep(std::optional<PlatformSyncStep> step);
    Qt::Alignment alignment_;
    vessa::Text* label_ = nullptr;
    SubscriptionBag subscriptions_;
};

// The time left until `resetAt` (epoch seconds), redrawn every second. Thirty seconds after the
// reset it fetches the account again, once per reset time.
class PlatformResetCountdown : public QWidget {
    Q_OBJECT
public:
    PlatformResetCountdown(ProviderContainer& container, std::int64_t resetAt, QWidget* parent = nullptr);
    ~PlatformResetCountdown() override;
    void setResetAt(std::int64_t resetAt);
    QString text() const;

protected:
    bool event(QEvent* event) override;

private:
    void tick();
    void restyle();
    ProviderContainer& container_;
    std::int64_t resetAt_;
    std::optional<std::int64_t> refreshedFor_;
    std::optional<std::uint64_t> timer_;
    vessa::Text* label_ = nullptr;
};

struct PlatformMembershipCardOptions {
    bool detailed = false;
    bool prominent = false;
    bool showStoreEntry = false;
};

class PlatformMembershipCard : public QWidget {
    Q_OBJECT
public:
    PlatformMembershipCard(ProviderContainer& container, PlatformMembershipCardOptions options = {},
                           QWidget* parent = nullptr);
    const PlatformMembershipCardOptions& options() const { return options_; }
    // The colour the usage bar is painted in now.
    QColor tone() const { return tone_; }

private:
    void rebuild();
    QWidget* compact(const SimpleAccountPresentation& account);
    QWidget* detailed(const SimpleAccountPresentation& account);

    ProviderContainer& container_;
    PlatformMembershipCardOptions options_;
    QColor tone_;
    NextTurnCall rebuildSoon_;
    QPointer<QWidget> card_;
    SubscriptionBag subscriptions_;
};

// The Me page's account card: the brand mark and the account's e-mail (or the brand name), the sync
// progress while restoring, or the sign-in action while signed out.
class PlatformAccountCard : public QWidget {
    Q_OBJECT
public:
    explicit PlatformAccountCard(ProviderContainer& container, QWidget* parent = nullptr);
    QString title() const { return title_; }

private:
    void rebuild();
    ProviderContainer& container_;
    QPointer<QWidget> card_;
    QString title_;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
