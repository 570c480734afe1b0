// The one way an error reaches the user: as a sentence of the message catalogue.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace orbelle {

class AppLocalizations;

// The sentence to show for any error, by the first rule that yields a text: a network failure (of
// the HTTP client, or a core request with a network reason) gives networkErrorMessage's text; a core
// start blocked by the system's policy its tip; an age-encrypted profile without its key and an
// unverified release their tips; the rule-set codes of a CoreMethodException their tips, any other
// CoreMethodException its message unchanged; anything else its own text (what()), and a thrown value
// that is no std::exception the catalogue's "unknown". Never throws.
std::string userFacingErrorMessage(const std::exception_ptr& error, const AppLocalizations& l10n) noexcept;
std::string userFacingErrorMessage(const std::exception& error, const AppLocalizations& l10n) noexcept;

// coreBlockedByPolicyTip with the error number when a core start was refused by the operating
// system's policy (isPolicyBlockedLaunch); none otherwise, and for every start failure on Linux.
std::optional<std::string> coreLaunchBlockedMessage(const std::exception_ptr& error,
                                                    const AppLocalizations& l10n);

// The text of a failed delay test: "timeout" for -1, "delayFailed" for any other value.
std::string delayFailureText(int delay, const AppLocalizations& l10n);

} // namespace orbelle
