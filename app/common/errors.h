// The application's own exception types and the one-line text of any error for log lines.
#pragma once

#include "app/enum/enum_table.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace orbelle {

// An error whose whole text is its message; the exceptions below that carry nothing else build on it.
class TextException : public std::exception {
public:
    explicit TextException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// A message meant for the user, shown unchanged.
class MessageException : public TextException {
public:
    using TextException::TextException;
};

// A downloaded release whose checksum or signature did not verify.
class ReleaseNotVerifiedException : public std::exception {
public:
    explicit ReleaseNotVerifiedException(std::string message)
        : message_(std::move(message)), text_("ReleaseNotVerifiedException: " + message_) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& message() const { return message_; }

private:
    std::string message_;
    std::string text_;
};

// An age-encrypted profile met without its secret key.
class AgeSecretKeyRequiredException : public std::exception {
public:
    const char* what() const noexcept override { return "AgeSecretKeyRequiredException"; }
};

// Input that does not have the shape an operation requires. `source` is the offending text when the
// thrower kept it (what() stays the message alone, as the user may see it).
class FormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    FormatException(const std::string& message, std::string source)
        : std::runtime_error(message), source_(std::move(source)) {}
    const std::optional<std::string>& source() const { return source_; }

private:
    std::optional<std::string> source_;
};

// A deadline that passed ("Core method config.setup timed out").
class TimeoutException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Transport failures underneath a request.
class SocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class TlsException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class HttpProtocolException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed request of the application's HTTP client.
ORBELLE_ENUM_CLASS(RequestFailureKind, connectionTimeout, sendTimeout, receiveTimeout, transformTimeout,
                   badCertificate, badResponse, cancel, connectionError, unknown)

class RequestException : public std::exception {
public:
    RequestException(RequestFailureKind kind, std::string message = {},
                     std::optional<int> statusCode = std::nullopt, std::exception_ptr cause = nullptr);
    const char* what() const noexcept override { return text_.c_str(); }
    RequestFailureKind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    // Set when the failure carries a response.
    std::optional<int> statusCode() const { return statusCode_; }
    // The transport error underneath, if any.
    std::exception_ptr cause() const { return cause_; }

private:
    RequestFailureKind kind_;
    std::string message_;
    std::optional<int> statusCode_;
    std::exception_ptr cause_;
    std::string text_;
};

// Whether the held error is an E for which `test` holds: telling failures apart where they are
// kept as std::exception_ptr, without a rethrow and catch written at each place.
//   errorIs<CoreMethodException>(error, [](const auto& e) { return e.code() == "service_refused"; })
template <class E, class Test> bool errorIs(const std::exception_ptr& error, Test test) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return test(e);
    } catch (...) {
        return false;
    }
}

// The error's own text (what()), as log lines, crash events and user messages show it; "null" when
// there is none, "unknown error" for something that is not a std::exception.
std::string errorText(const std::exception_ptr& error);

// "RequestException(badResponse, HTTP 503)" for a request failure, the error's own text otherwise.
std::string compactError(const std::exception& error);
std::string compactError(const std::exception_ptr& error);

} // namespace orbelle
