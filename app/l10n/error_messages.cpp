/*
 * Picks the sentence shown for an error by testing its type in a fixed order in messageFor().
 * Request and core errors are first offered to networkErrorMessage(), then a start blocked by
 * policy is checked, then single exception types, and the error's own text comes last. The two
 * userFacingErrorMessage() overloads differ in how they get the exception pointer the policy check
 * needs. Both are noexcept, so whatever is thrown while a text is built is caught and replaced by
 * the "unknown" text.
 */
#include "app/l10n/error_messages.h"

#include "app/common/errors.h"
#include "app/core/core_protocol.h"
#include "app/core/desktop/core_failure.h"
#include "app/core/desktop/core_launcher.h"
#include "app/core/launch_policy.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/network_error_message.h"

namespace orbelle {
namespace {

// The transport error underneath a request, past request failures that wrap other ones.
std::optional<HttpClientFailure::Cause> requestCause(std::exception_ptr cause) {
    using C = HttpClientFailure::Cause::Kind;
    // Each turn rethrows the current cause to learn its type, and the limit of 16 ends an overlong
    // or circular chain. For a request failure around another one around a TimeoutException, turns
    // 0 and 1 step inwards and turn 2 returns the timeout kind.
    for (int depth = 0; cause && depth < 16; ++depth) {
        try {
            std::rethrow_exception(cause);
        } catch (const RequestException& wrapped) {
            cause = wrapped.cause();
            // Handlers are tried from top to bottom, so the one for std::exception has to stay
            // below the specific types; above them it would report those derived from it as
            // `other`.
            continue;
        } catch (const TlsException& e) {
            return HttpClientFailure::Cause{C::tls, e.what(), e.what()};
        } catch (const TimeoutException& e) {
            return HttpClientFailure::Cause{C::timeout, e.what(), e.what()};
        } catch (const SocketException& e) {
            return HttpClientFailure::Cause{C::socket, e.what(), e.what()};
        } catch (const HttpProtocolException& e) {
            return HttpClientFailure::Cause{C::httpProtocol, e.what(), e.what()};
        } catch (const std::exception& e) {
            return HttpClientFailure::Cause{C::other, e.what(), e.what()};
        } catch (...) {
            return HttpClientFailure::Cause{C::other, {}, compactError(cause)};
        }
    }
    // Reached when there was no cause at all, or when 16 layers were request failures.
    return std::nullopt;
}

HttpClientFailure httpClientFailure(const RequestException& request) {
    HttpClientFailure failure;
    // The two enumerations list the same kinds in the same order.
    failure.kind = static_cast<decltype(failure.kind)>(request.kind());
    failure.statusCode = request.statusCode();
    failure.message = request.message();
    failure.cause = requestCause(request.cause());
    return failure;
}

// A copy of a core start failure, for the policy check that reads one; none for other errors.
std::exception_ptr launchFailureCopy(const std::exception& error) {
    // make_exception_ptr() copies by static type. Passing `error` itself would keep just its
    // std::exception part and lose the type the policy check looks for, so each start failure is
    // cast to its own type first.
    if (const auto* f = dynamic_cast<const DesktopCoreFailure*>(&error)) return std::make_exception_ptr(*f);
    if (const auto* s = dynamic_cast<const ProcessStartException*>(&error))
        return std::make_exception_ptr(*s);
    if (const auto* h = dynamic_cast<const HelperServiceException*>(&error))
        return std::make_exception_ptr(*h);
    return nullptr;
}

std::string messageFor(const std::exception& error, const std::exception_ptr& launchFailure,
                       const AppLocalizations& l10n) {
    const auto* request = dynamic_cast<const RequestException*>(&error);
    const auto* core = dynamic_cast<const CoreMethodException*>(&error);
    if (request) {
        // No text means the failure has no network sentence; it then runs on through the later
        // rules and may end at its own message or what().
        if (auto text = networkErrorMessage(httpClientFailure(*request), l10n)) return std::move(*text);
    }
    if (core) {
        if (auto text =
                networkErrorMessage(CoreRequestFailure{core->code(), core->message(), core->details()}, l10n))
            return std::move(*text);
    }
    if (launchFailure) {
        if (auto text = coreLaunchBlockedMessage(launchFailure, l10n)) return std::move(*text);
    }
    if (dynamic_cast<const AgeSecretKeyRequiredException*>(&error)) return l10n.ageSecretKeyRequiredTip();
    if (dynamic_cast<const ReleaseNotVerifiedException*>(&error)) return l10n.updateNotVerified();
    // The core error is looked at a second time here: its code decides only after the network,
    // policy, key and release rules have given no text.
    if (core) {
        if (core->code() == "rule_set_empty") return l10n.ruleSetEmptyTip();
        if (core->code() == "rule_set_mixed") return l10n.ruleSetMixedTip();
        if (core->code() == "rule_set_invalid") return l10n.ruleSetInvalidTip();
        return core->message();
    }
    if (const auto* message = dynamic_cast<const MessageException*>(&error)) return message->message();
    return error.what();
}

// The last resort when even the catalogue fails (out of memory): an empty sentence, not a throw.
std::string unknownText(const AppLocalizations& l10n) noexcept {
    // An exception leaving a noexcept function ends the program, so even this lookup is guarded.
    try {
        return l10n.unknown();
    } catch (...) {
        return {};
    }
}

} // namespace

std::string userFacingErrorMessage(const std::exception_ptr& error, const AppLocalizations& l10n) noexcept {
    try {
        // Rethrowing a null exception_ptr is undefined, so it is answered before the rethrow.
        if (!error) return l10n.unknown();
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // A handler's own exceptions aren't caught by the handlers beside it. Without this inner
        // try, a throw from messageFor() would leave the noexcept function and terminate the
        // program.
        try {
            return messageFor(e, error, l10n);
        } catch (...) {
        }
    } catch (...) {
    }
    return unknownText(l10n);
}

std::string userFacingErrorMessage(const std::exception& error, const AppLocalizations& l10n) noexcept {
    try {
        // There is just a reference here and no exception_ptr, so a copy is made for the policy
        // check; for other error types it is null and messageFor() skips that rule.
        return messageFor(error, launchFailureCopy(error), l10n);
    } catch (...) {
        return unknownText(l10n);
    }
}

std::optional<std::string> coreLaunchBlockedMessage(const std::exception_ptr& error,
                                                    const AppLocalizations& l10n) {
    if (!isPolicyBlockedLaunch(error)) return std::nullopt;
    // The tip shows 0 when the blocked start carries no system error number.
    return l10n.coreBlockedByPolicyTip(launchOsError(error).value_or(0));
}

std::string delayFailureText(int delay, const AppLocalizations& l10n) {
    return delay == -1 ? l10n.timeout() : l10n.delayFailed();
}

} // namespace orbelle
