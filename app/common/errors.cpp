#include "common/errors.h"

namespace orbelle {

const char* requestFailureKindName(RequestFailureKind kind) {
    switch (kind) {
    case RequestFailureKind::connectionTimeout:
        return "connectionTimeout";
    case RequestFailureKind::sendTimeout:
        return "sendTimeout";
    case RequestFailureKind::receiveTimeout:
        return "receiveTimeout";
    case RequestFailureKind::transformTimeout:
        return "transformTimeout";
    case RequestFailureKind::badCertificate:
        return "badCertificate";
    case RequestFailureKind::badResponse:
        return "badResponse";
    case RequestFailureKind::cancel:
        return "cancel";
    case RequestFailureKind::connectionError:
        return "connectionError";
    case RequestFailureKind::unknown:
        return "unknown";
    }
    return "unknown";
}

RequestException::RequestException(RequestFailureKind kind, std::string message,
                                   std::optional<int> statusCode, std::exception_ptr cause)
    : kind_(kind), message_(std::move(message)), statusCode_(statusCode), cause_(std::move(cause)) {
    text_ = "RequestException [" + std::string(requestFailureKindName(kind_)) + "]: " + message_;
}

std::string compactError(const std::exception& error) {
    if (const auto* request = dynamic_cast<const RequestException*>(&error)) {
        std::string out = "RequestException(";
        out += requestFailureKindName(request->kind());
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
