/*
 * Turns a failed request into a localized sentence for the user. A classify() overload reduces
 * each failure type to a Failure, and text() picks the AppLocalizations message for it, so both
 * sources word the same kind alike. The NetworkFailureSource overload only forwards the failure it
 * holds. The result is nullopt when a core failure has a code not handled here or when building
 * the text throws.
 */
#include "app/l10n/network_error_message.h"

#include "app/common/utf8.h"
#include "app/l10n/app_localizations.h"

#include <charconv>
#include <climits>

namespace orbelle {
namespace {

enum class Kind { timeout, hostLookup, connection, tls, httpStatus, cancelled, unknown };

// detail may also be filled for other kinds, but text() reads it only for unknown.
struct Failure {
    Kind kind = Kind::unknown;
    std::optional<int> statusCode;     // httpStatus
    std::optional<std::string> detail; // unknown
};

// nullopt means that the cause doesn't settle the kind, and classify() goes on to the failure's
// own message.
std::optional<Kind> transportKind(const HttpClientFailure::Cause& cause) {
    using C = HttpClientFailure::Cause::Kind;
    switch (cause.kind) {
    case C::tls:
        return Kind::tls;
    case C::timeout:
        return Kind::timeout;
    case C::socket:
        // A failed host lookup arrives as a socket cause too, so only the start of its message
        // tells it apart.
        return cause.message.starts_with("Failed host lookup") ? Kind::hostLookup : Kind::connection;
    case C::httpProtocol:
        return Kind::connection;
    case C::other:
        return std::nullopt;
    }
    return std::nullopt;
}

// A kind that names the reason decides at once. Only connectionError and unknown go on to the
// cause, which may be more exact: a connectionError caused by a TLS failure gives the TLS text.
Failure classify(const HttpClientFailure& f) {
    using K = RequestFailureKind;
    switch (f.kind) {
    case K::connectionTimeout:
    case K::sendTimeout:
    case K::receiveTimeout:
    case K::transformTimeout:
        return {Kind::timeout, {}, {}};
    case K::badCertificate:
        return {Kind::tls, {}, {}};
    case K::cancel:
        return {Kind::cancelled, {}, {}};
    case K::badResponse:
        if (f.statusCode) return {Kind::httpStatus, f.statusCode, {}};
        // Without a status there is no detail either, so the user gets the general unknown-error
        // text.
        return {Kind::unknown, {}, {}};
    case K::connectionError:
    case K::unknown:
        break;
    }
    if (f.cause) {
        if (auto kind = transportKind(*f.cause)) return {*kind, {}, {}};
    }
    std::optional<std::string> detail;
    // The failure's own message comes first, the cause's text second. A message of blanks counts
    // as empty, so it doesn't hide the cause's text.
    if (std::string message = trim(f.message, WhiteSpace::ascii); !message.empty())
        detail = std::move(message);
    else if (f.cause)
        detail = f.cause->text;
    return {f.kind == K::connectionError ? Kind::connection : Kind::unknown, {}, std::move(detail)};
}

// "statusCode" of the details when it is an integer there, else the message's first word.
std::optional<int> coreStatusCode(const CoreRequestFailure& f) {
    if (f.details.is_object()) {
        const auto it = f.details.find("statusCode");
        if (it != f.details.end() && it->is_number_integer()) {
            const auto v = it->get<long long>();
            // Checked before narrowing to int; a value out of range is not used, and the message
            // is tried instead.
            if (v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
        }
    }
    std::string_view word(f.message);
    word = word.substr(0, word.find(' '));
    // from_chars() doesn't accept a leading plus sign, so it is removed first: "+404" gives 404.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole first word must be a number: "404 Not Found" gives 404, while "404: Not Found"
    // gives nullopt because of the colon.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// A bad response without a readable status is not given up: it is classified by "reason", just
// like request_error.
std::optional<Failure> classify(const CoreRequestFailure& f) {
    const bool badResponse = f.code == "request_bad_response";
    if (!badResponse && f.code != "request_error") return std::nullopt;
    if (badResponse) {
        if (auto status = coreStatusCode(f)) return Failure{Kind::httpStatus, status, {}};
    }
    // Stays unknown when "reason" is absent, not a string or not listed below; the message passed
    // on as detail is then shown.
    Kind kind = Kind::unknown;
    if (f.details.is_object()) {
        const auto it = f.details.find("reason");
        if (it != f.details.end() && it->is_string()) {
            const auto& reason = it->get_ref<const std::string&>();
            if (reason == "timeout")
                kind = Kind::timeout;
            else if (reason == "dns")
                kind = Kind::hostLookup;
            else if (reason == "tls")
                kind = Kind::tls;
            else if (reason == "connection")
                kind = Kind::connection;
        }
    }
    return Failure{kind, {}, f.message};
}

std::string httpStatusText(int status, const AppLocalizations& l10n) {
    switch (status) {
    case 401:
    case 403:
    case 407:
        return l10n.networkAccessDeniedError(status);
    case 404:
    case 410:
        return l10n.networkNotFoundError(status);
    case 429:
        return l10n.networkRateLimitedError();
    default:
        break;
    }
    // Statuses with a text of their own are already handled, so 503 gives the server text, and 400
    // or 418 the general bad-response text.
    if (status >= 500 && status <= 599) return l10n.networkServerError(status);
    return l10n.networkBadResponseError(status);
}

std::string text(const Failure& f, const AppLocalizations& l10n) {
    switch (f.kind) {
    case Kind::timeout:
        return l10n.networkTimeoutError();
    case Kind::hostLookup:
        return l10n.networkHostLookupError();
    case Kind::connection:
        return l10n.networkConnectionError();
    case Kind::tls:
        return l10n.networkTlsError();
    case Kind::httpStatus:
        // Both classify() overloads set a status along with httpStatus; the 0 only covers a
        // Failure built without one and would give the bad-response text.
        return httpStatusText(f.statusCode.value_or(0), l10n);
    case Kind::cancelled:
        return l10n.networkCancelledError();
    case Kind::unknown:
        break;
    }
    if (f.detail && !f.detail->empty()) return l10n.networkRequestFailed(*f.detail);
    return l10n.unknownNetworkError();
}

// Never throws: a text that cannot be built is no classification.
template <class F> std::optional<std::string> guarded(F&& build) noexcept {
    // Building a text can throw, for instance std::invalid_argument from a message that uses an
    // argument it isn't given. Since the function is noexcept, an exception that got past the
    // catch would end the program.
    try {
        return build();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> networkErrorMessage(const HttpClientFailure& failure,
                                               const AppLocalizations& l10n) {
    return guarded([&]() -> std::optional<std::string> { return text(classify(failure), l10n); });
}

std::optional<std::string> networkErrorMessage(const CoreRequestFailure& failure,
                                               const AppLocalizations& l10n) {
    // The return type is written out because the lambda returns both nullopt and a string, from
    // which it could not be deduced.
    return guarded([&]() -> std::optional<std::string> {
        const auto classified = classify(failure);
        if (!classified) return std::nullopt;
        return text(*classified, l10n);
    });
}

std::optional<std::string> networkErrorMessage(const NetworkFailureSource& failure,
                                               const AppLocalizations& l10n) {
    // Overload resolution picks the function for the held type. A type added to
    // NetworkFailureSource needs its own overload; without one it could convert back to the
    // variant and call this function again without end.
    return std::visit([&](const auto& f) { return networkErrorMessage(f, l10n); }, failure);
}

} // namespace orbelle
