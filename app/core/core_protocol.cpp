/*
 * Converts calls, errors and responses between structs and JSON, and sorts failed core calls by
 * kind. Each fromJson owns its document, checks that it is an object, reads text members through
 * shared helpers and moves nested values out. Wrong shapes surface as CoreProtocolError. The
 * functions at the end look at exception types and error codes to tell whether a call went
 * unanswered and how loudly its failure is logged.
 */
#include "app/core/core_protocol.h"

#include "app/common/errors.h"

namespace orbelle {
namespace {

// A missing key and an explicit null both give nullopt, while a value of another type throws. An
// id of 7, for example, fails with "id" must be text, not number.
std::optional<std::string> optionalText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw CoreProtocolError(std::string("\"") + key + "\" must be text, not " + it->type_name());
    return it->get<std::string>();
}

// Unlike optionalText, this refuses null and a missing key, with the same message as for a wrong
// type.
std::string requiredText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw CoreProtocolError(std::string("\"") + key + "\" must be text");
    return it->get<std::string>();
}

void requireObject(const Json& json) {
    if (!json.is_object())
        throw CoreProtocolError(std::string("expected an object, not ") + json.type_name());
}

// Moves the member out: a value from the core is never copied, however it nests.
Json takeOrNull(Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? Json() : std::move(*it);
}

// Text is returned as it is because dump would put quotes round it; null details come out as the
// word null.
std::string detailsText(const Json& details) {
    if (details.is_string()) return details.get<std::string>();
    return details.dump();
}

} // namespace

Json CoreMethodCall::toJson() const {
    Json out = Json::object();
    // An absent id is left out rather than written as null, which gives the shape of a callback.
    if (id) out["id"] = *id;
    out["method"] = std::string(wireName(method));
    out["arguments"] = arguments;
    return out;
}

CoreMethodCall CoreMethodCall::fromJson(Json json) {
    requireObject(json);
    CoreMethodCall call;
    call.id = optionalText(json, "id");
    const std::string name = requiredText(json, "method");
    try {
        call.method = coreMethodFromWireName(name);
    } catch (const std::invalid_argument& e) {
        // Rethrown as the protocol's own type, so a caller handles an unknown method like any
        // other malformed message.
        throw CoreProtocolError(e.what());
    }
    call.arguments = takeOrNull(json, "arguments");
    return call;
}

Json CoreMethodError::toJson() const {
    Json out = Json::object();
    out["code"] = code;
    out["message"] = message;
    out["details"] = details;
    return out;
}

CoreMethodError CoreMethodError::fromJson(Json json) {
    requireObject(json);
    std::string code = requiredText(json, "code");
    std::string message = requiredText(json, "message");
    return CoreMethodError{std::move(code), std::move(message), takeOrNull(json, "details")};
}

Json CoreMethodResponse::toJson() const {
    Json out = Json::object();
    if (id) out["id"] = *id;
    out["result"] = result;
    if (error) out["error"] = error->toJson();
    if (file) out["file"] = *file;
    return out;
}

CoreMethodResponse CoreMethodResponse::fromJson(Json json) {
    requireObject(json);
    CoreMethodResponse response;
    response.id = optionalText(json, "id");
    response.result = takeOrNull(json, "result");
    // An error object whose code or message is missing or not text throws here and fails the whole
    // response.
    if (auto it = json.find("error"); it != json.end() && it->is_object())
        response.error = CoreMethodError::fromJson(std::move(*it));
    response.file = optionalText(json, "file");
    return response;
}

bool isCoreCallback(const Json& document) {
    return document.is_object() && document.contains("method");
}

CoreMethodException::CoreMethodException(std::string code, std::string message, Json details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
    text_ = "CoreMethodException(" + code_ + ", " + message_ + ", " + detailsText(details_) + ")";
}

bool CoreMethodException::isCoreUnavailable() const {
    return code_ == core_error::transportDisconnected || code_ == core_error::transportError ||
           code_ == core_error::coreUnavailable;
}

std::string coreMethodTimeoutText(CoreMethod method) {
    return "Core method " + std::string(wireName(method)) + " timed out";
}

// A lost transport does not count as unanswered: transport_disconnected and transport_error give
// false here although isCoreUnavailable accepts them. The two sets share just core_unavailable.
bool isUnansweredCoreError(const std::exception& error) {
    if (dynamic_cast<const TimeoutException*>(&error)) return true;
    if (auto* core = dynamic_cast<const CoreMethodException*>(&error))
        return core->code() == core_error::noResponse || core->code() == core_error::coreUnavailable;
    return false;
}

bool isUnansweredCoreError(const std::exception_ptr& error) {
    return errorIs<std::exception>(error, [](const std::exception& e) { return isUnansweredCoreError(e); });
}

// The level follows isCoreUnavailable, not isUnansweredCoreError, so no_response is logged as a
// warning while transport_disconnected stays at debug.
LogLevel coreFailureLogLevel(const std::exception& error) {
    if (dynamic_cast<const TimeoutException*>(&error)) return LogLevel::debug;
    if (auto* core = dynamic_cast<const CoreMethodException*>(&error); core && core->isCoreUnavailable())
        return LogLevel::debug;
    return LogLevel::warning;
}

LogLevel coreFailureLogLevel(const std::exception_ptr& error) {
    // Anything but a failure the core's absence explains is a warning.
    const bool quiet = errorIs<std::exception>(
        error, [](const std::exception& e) { return coreFailureLogLevel(e) == LogLevel::debug; });
    return quiet ? LogLevel::debug : LogLevel::warning;
}

} // namespace orbelle
