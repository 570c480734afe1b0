/*
 * Fixes the text of a request failure at construction and turns a held error into one line for
 * logs. The two functions taking an exception_ptr rethrow it and let the catch clauses sort it by
 * type. compactError then passes a std::exception by reference to its other overload, whose
 * dynamic_cast picks out a RequestException.
 */
#include "app/common/errors.h"

namespace orbelle {

RequestException::RequestException(RequestFailureKind kind, std::string message,
                                   std::optional<int> statusCode, std::exception_ptr cause)
    : kind_(kind), message_(std::move(message)), statusCode_(statusCode), cause_(std::move(cause)) {
    // Reads the member message_, because the parameter has already been moved from. The text is
    // stored since what() hands out a pointer into it.
    text_ = "RequestException [" + std::string(enumName(kind_)) + "]: " + message_;
}

std::string errorText(const std::exception_ptr& error) {
    if (!error) return "null";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string compactError(const std::exception& error) {
    if (const auto* request = dynamic_cast<const RequestException*>(&error)) {
        std::string out = "RequestException(";
        out += enumName(request->kind());
        if (request->statusCode()) out += ", HTTP " + std::to_string(*request->statusCode());
        out += ')';
        return out;
    }
    return error.what();
}

std::string compactError(const std::exception_ptr& error) {
    if (!error) return "null";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return compactError(e);
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s;
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace orbelle
