// The messages of the core's RPC protocol and the failures core calls end with.
//
//   request   {"id":"1","method":"core.initialized","arguments":null}
//   response  {"id":"1","result":true}  or  {"id":"1","result":null,"error":{"code":..,"message":..}}
//   callback  {"method":"message","arguments":[{"type":"log","data":{...}}]}
#pragma once

#include "app/common/json.h"
#include "app/core/core_method.h"
#include "app/enum/enum.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace orbelle {

using Json = nlohmann::ordered_json;

// A document that is not a protocol message of the expected shape.
class CoreProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CoreMethodCall {
    std::optional<std::string> id;
    CoreMethod method = CoreMethod::message;
    Json arguments; // null when the method takes none; always written

    bool operator==(const CoreMethodCall&) const = default;

    Json toJson() const;
    // Throws CoreProtocolError (id not text, method missing or not a wire name).
    static CoreMethodCall fromJson(Json json);
};

struct CoreMethodError {
    std::string code;
    std::string message;
    Json details;

    bool operator==(const CoreMethodError&) const = default;

    Json toJson() const;
    static CoreMethodError fromJson(Json json);
};

struct CoreMethodResponse {
    std::optional<std::string> id;
    Json result;
    std::optional<CoreMethodError> error;
    std::optional<std::string> file; // a spilled response: the whole document lies in this file

    bool operator==(const CoreMethodResponse&) const = default;

    Json toJson() const;
    // An "error" that is not an object counts as absent. Throws CoreProtocolError.
    static CoreMethodResponse fromJson(Json json);
};

// An object with a "method" key (whatever its value) is a call from the core.
bool isCoreCallback(const Json& document);

// How a failed core call reaches its caller. what(): "CoreMethodException(<code>, <message>, <details>)".
class CoreMethodException : public std::exception {
public:
    CoreMethodException(std::string code, std::string message, Json details = nullptr);
    explicit CoreMethodException(const CoreMethodError& error)
        : CoreMethodException(error.code, error.message, error.details) {}

    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }
    const Json& details() const { return details_; }

    // The transport or the core itself is not there to answer.
    bool isCoreUnavailable() const;

private:
    std::string code_;
    std::string message_;
    Json details_;
    std::string text_;
};

namespace core_error {
inline constexpr const char* transportDisconnected = "transport_disconnected";
inline constexpr const char* transportError = "transport_error";
inline constexpr const char* coreUnavailable = "core_unavailable";
inline constexpr const char* noResponse = "no_response";
inline constexpr const char* emptyResult = "empty_result";
inline constexpr const char* spillError = "spill_error";
inline constexpr const char* serviceRefused = "service_refused";
inline constexpr const char* configRejected = "config_rejected";
inline constexpr const char* ruleSetEmpty = "rule_set_empty";
inline constexpr const char* ruleSetMixed = "rule_set_mixed";
inline constexpr const char* ruleSetInvalid = "rule_set_invalid";
} // namespace core_error

// The time-out text of a call that was sent and not answered in time.
std::string coreMethodTimeoutText(CoreMethod method);

// A time-out, or the core saying it could not answer ("no_response", "core_unavailable").
bool isUnansweredCoreError(const std::exception_ptr& error);
bool isUnansweredCoreError(const std::exception& error);

// debug for time-outs and unavailable cores, warning for everything else.
LogLevel coreFailureLogLevel(const std::exception_ptr& error);
LogLevel coreFailureLogLevel(const std::exception& error);

} // namespace orbelle
