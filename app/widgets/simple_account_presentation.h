// The service account as the simple screens show it: one of eight statuses and every account text
// derived from it. A presentation is a snapshot of the account state; the time-dependent texts
// (the expiry) are computed when asked, on the application clock.
//
//   const Provider<Model> model{..., [](Ref& ref) { SimpleAccountPresentation a = watchSimpleAccount(ref);
//   ... }}; a.badge(l10n);  a.status() == SimpleAccountStatus::paid;
#pragma once

#include "app/models/traffic_show.h"
#include "app/providers/platform_account.h"
#include "app/widgets/wrenly_mascot.h"

#include <cstdint>
#include <string>

namespace orbelle {

class AppLocalizations;
class Ref;

enum class SimpleAccountStatus { guest, free, paid, noPlan, expired, exhausted, loading, unavailable };

class SimpleAccountPresentation {
public:
    SimpleAccountPresentation(PlatformAccountState state, bool signedIn)
        : state_(std::move(state)), signedIn_(signedIn) {}

    const PlatformAccountState& state() const { return state_; }
    bool signedIn() const { return signedIn_; }

    SimpleAccountStatus status() const;
    bool active() const;
    bool hasAdvancedFeatures() const;
    bool hasPlan() const;
    bool freeDaily() const;
    // Allowance less the traffic used, within 0..allowance.
    std::int64_t remaining() const;
    // Zero keeps the allowance's unit ("0 GB" of a used-up 10 GB plan).
    TrafficShow remainingTraffic() const;
    // "1.5 GB".
    std::string traffic() const;
    WrenlyMascotExpression mascotExpression() const;

    std::string badge(const AppLocalizations& l10n) const;
    std::string summary(const AppLocalizations& l10n) const;
    std::string actionLabel(const AppLocalizations& l10n) const;
    std::string name(const AppLocalizations& l10n) const;
    std::string linesTitle(const AppLocalizations& l10n) const;
    std::string connectionLabel(const AppLocalizations& l10n) const;
    std::string loadingLabel(const AppLocalizations& l10n) const;
    // The plan's end: the date with the days left, "Never expires", or "—" without a plan. A plan
    // whose last day has run out reads as expired even before the account is synced again.
    std::string expiry(const AppLocalizations& l10n) const;
    std::string remainingLabel(const AppLocalizations& l10n) const;

    bool operator==(const SimpleAccountPresentation&) const = default;

private:
    PlatformAccountState state_;
    bool signedIn_;
};

// Inside a provider's build: the presentation of the account state, rebuilding the provider on
// every change of that state.
SimpleAccountPresentation watchSimpleAccount(Ref& ref);

} // namespace orbelle
