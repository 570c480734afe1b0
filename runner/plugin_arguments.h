// What the desktop program's channel handlers share: the arguments of a call read with type checks,
// and the error answers a handler gives.
//
//   Arguments args(call.arguments);          // anything but a map reads as an empty one
//   const bool inactive = args.requiredBool("inactive");   // throws ArgumentError("inactive")
//   co_return answerPluginCall(call.method, [&] { return table.run(call.method, args); });
#pragma once

#include "app/common/json.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace orbelle {

// A missing or ill-typed argument; answered as "bad_args" with "<method>: <key>".
class ArgumentError : public std::runtime_error {
public:
    explicit ArgumentError(std::string key)
        : std::runtime_error("bad argument " + key), key_(std::move(key)) {}
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

// A failure with its own code and message.
class PluginError : public std::runtime_error {
public:
    PluginError(std::string code, std::string message)
        : std::runtime_error(message), code_(std::move(code)), message_(std::move(message)) {}
    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    std::string code_;
    std::string message_;
};

class Arguments {
public:
    // A call's arguments; a value that is not a map counts as an empty map.
    explicit Arguments(const Json& values);

    bool has(const char* key) const;
    // Absent or null gives none; a value of another type throws ArgumentError(key).
    std::optional<double> optionalDouble(const char* key) const;
    std::optional<std::int64_t> optionalInt(const char* key) const;
    std::optional<std::string> optionalString(const char* key) const;
    // Present and of the type, or ArgumentError(key).
    bool requiredBool(const char* key) const;
    double requiredDouble(const char* key) const;
    std::string requiredString(const char* key) const;

private:
    const Json* find(const char* key) const;
    Json values_;
};

// Runs one handler and turns its failures into the channel's error answers: ArgumentError as
// "bad_args" "<method>: <key>", PluginError as its own code and message, anything else as
// "unsupported" with the failure's text. A handler for an unknown method throws
// MissingPluginException, which passes through.
Json answerPluginCall(const std::string& method, const std::function<Json()>& handler);

} // namespace orbelle
