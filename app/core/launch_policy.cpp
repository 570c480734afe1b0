/*
 * Turns a failed core start into an operating-system error number and tests it against the
 * policy-block codes, reads the core's digest from the manifest, and fills in the helper client's
 * settings. Failure classification runs from the policy check into the error lookup, which unwraps
 * the exception by rethrowing it. Unreadable input at any of these steps becomes an empty result
 * instead of an exception. The helper client's default digest comes from the same manifest reader,
 * with "" standing for none.
 */
#include "app/core/launch_policy.h"

#include "app/common/app_path.h"
#include "app/core/desktop/core_failure.h"
#include "app/core/desktop/core_launcher.h"

#include <QFile>

#include <regex>

namespace orbelle {

HelperServiceException::HelperServiceException(std::string code, const std::string& message,
                                               nlohmann::ordered_json details)
    : std::runtime_error(message), code_(std::move(code)), details_(std::move(details)) {}

std::optional<std::int64_t> launchOsError(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure& failure) {
        // The recursion ends at a failure with no cause, because a null pointer gives none.
        return launchOsError(failure.cause);
    } catch (const ProcessStartException& start) {
        if (start.errorNumber() == 0) return std::nullopt;
        return start.errorNumber();
    } catch (const HelperServiceException& helper) {
        if (helper.code() != "processLaunchFailed") return std::nullopt;
        const auto& details = helper.details();
        // An integer in the details wins; otherwise the number is taken from the message, so "os
        // error 1260" gives 1260.
        if (details.is_object() && details.contains("osError") && details["osError"].is_number_integer())
            return details["osError"].get<std::int64_t>();
        static const std::regex pattern(R"(os error (\d+))");
        std::smatch match;
        // The match keeps iterators into this string, so it must outlive the use of match[1].
        const std::string message = helper.what();
        if (std::regex_search(message, match, pattern)) {
            try {
                return std::stoll(match[1].str());
            } catch (const std::out_of_range&) {
                // Too many digits for stoll end here; thrown from inside a handler, the exception
                // would not reach the catch-all below.
                return std::nullopt;
            }
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

bool isPolicyBlockedLaunch(const std::exception_ptr& error) {
    const auto code = launchOsError(error);
    return code && (*code == 225 || *code == 577 || *code == 1260);
}

namespace CoreManifest {

std::optional<std::string> readCoreSha256From(const std::string& manifestPath) {
    QFile file(QString::fromStdString(manifestPath));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // With exceptions turned off, malformed JSON gives a discarded value, which fails the object
    // test below.
    const auto document = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    if (!document.is_object() || !document.contains("coreSha256") || !document["coreSha256"].is_string())
        return std::nullopt;
    static const std::regex hex("^[0-9a-f]{64}$");
    const std::string value = document["coreSha256"].get<std::string>();
    if (!std::regex_match(value, hex)) return std::nullopt;
    return value;
}

std::optional<std::string> readCoreSha256() {
    return readCoreSha256From(appPath().executableDirPath() + "/manifest.json");
}

} // namespace CoreManifest

HelperClient::HelperClient(Settings settings) : settings_(std::move(settings)) {
    // Only empty settings get a default. Each default is evaluated when called, so the manifest is
    // read then, not at construction.
    if (!settings_.baseAddress) settings_.baseAddress = [] { return std::string("http://127.0.0.1:47890"); };
    if (!settings_.helperPath)
        settings_.helperPath = [] { return appPath().executableDirPath() + "/OrbelleHelperService"; };
    if (!settings_.coreSha256)
        settings_.coreSha256 = [] { return CoreManifest::readCoreSha256().value_or(""); };
}

const Service<HelperClient> helperClientService{"helperClient"};

HelperClient& helperClient() {
    return helperClientService.get();
}

} // namespace orbelle
