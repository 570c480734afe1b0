// The envelope pieces the stand-in's stateful routes answer with, and readers of a request's body
// and query.
#pragma once

#include "tools/orbelle-platform/platform_server.h"

#include <QUrlQuery>

#include <chrono>
#include <cstdint>
#include <string>

namespace orbelle::standin::replies {

inline StandInRoute replyJson(int status, const StandInJson& body) {
    return StandInRoute{status, body.dump(), "application/json", {}, {}, {}, false};
}

inline StandInRoute ok(StandInJson data) {
    StandInJson body;
    body["data"] = std::move(data);
    return replyJson(200, body);
}

inline StandInRoute refuse(int status, const std::string& code, const std::string& message,
                           StandInJson data = nullptr, StandInJson errors = StandInJson::object()) {
    StandInJson body;
    body["code"] = code;
    body["message"] = message;
    body["data"] = std::move(data);
    body["errors"] = std::move(errors);
    return replyJson(status, body);
}

// What every signed-in request of a suspended account gets.
inline StandInRoute suspendedAccount() {
    return refuse(403, "ACCOUNT_SUSPENDED", "This account has been suspended. Contact support.");
}

inline StandInRoute invalidField(const std::string& field) {
    return refuse(422, "INVALID_REQUEST", "The request is not valid.", nullptr,
                  {{field, {"The " + field + " field is not valid."}}});
}

// The body as a JSON object (anything else: an empty object that fails every field check).
inline StandInJson bodyOf(const StandInRequest& request) {
    StandInJson body = StandInJson::parse(request.body, nullptr, false);
    return body.is_object() ? body : StandInJson::object();
}

inline std::string textOf(const StandInJson& body, const std::string& key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

inline std::string queryOf(const StandInRequest& request, const std::string& key) {
    const auto mark = request.path.find('?');
    if (mark == std::string::npos) return {};
    const QUrlQuery query(QString::fromStdString(request.path.substr(mark + 1)));
    return query.queryItemValue(QString::fromStdString(key), QUrl::FullyDecoded).toStdString();
}

inline std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace orbelle::standin::replies
