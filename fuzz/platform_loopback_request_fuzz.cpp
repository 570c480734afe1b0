// The bytes a local process sends to the Google sign-in's loopback server: the request head as the
// server reads it, and the verdict on it as a callback of a waiting sign-in.
#include "fuzz/fuzz_input.h"

#include "app/platform/platform_google_auth.h"

#include <QString>

namespace {

// Tab is the one byte below 0x20 let through, which is why hasControlBytes cannot serve for
// values. Bytes from 0x80 up pass, thanks to the unsigned cast.
bool loopbackHeaderText(std::string_view text) {
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

// Rebuilds a head from the parsed parts, keeping the headers in their stored order. GET, /a and
// one header Host with value x give "GET /a HTTP/1.1", "Host: x" and a blank line, each ended by
// CR LF.
std::string loopbackHeadOf(const orbelle::LoopbackHttpRequest& request) {
    std::string head = request.method + " " + request.target + " HTTP/1.1";
    for (const auto& [name, value] : request.headers)
        head += "\r\n" + name + ": " + value;
    return head + "\r\n\r\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const std::string_view input = fuzz::textOf(data, size);
    const std::optional<LoopbackHttpRequest> request = loopbackRequestOf(input);
    if (request) {
        fuzz::expect(!request->method.empty() && !fuzz::hasControlBytes(request->method), "method is a token",
                     request->method);
        fuzz::expect(!request->target.empty() && request->target.front() == '/' &&
                         request->target.find(' ') == std::string::npos &&
                         !fuzz::hasControlBytes(request->target),
                     "target is an origin-form path", request->target);
        for (const auto& [name, value] : request->headers) {
            // A colon inside a name would shift the split between name and value when the rebuilt
            // head is read again.
            fuzz::expect(!name.empty() && !fuzz::hasControlBytes(name) && name.find(':') == std::string::npos,
                         "header name is a token", name);
            fuzz::expect(loopbackHeaderText(value), "header value holds no control bytes", value);
        }
        const std::string again = loopbackHeadOf(*request);
        const std::optional<LoopbackHttpRequest> reread = loopbackRequestOf(again);
        // The rebuilt head has its own spacing and version text, so its length can differ from the
        // input's; one over the size limit is not held to the round trip.
        if (again.size() <= kLoopbackMaxHeadBytes)
            fuzz::expect(reread && reread->method == request->method && reread->target == request->target &&
                             reread->headers == request->headers,
                         "a head written back reads the same", again);
    }

    GoogleCallbackContext context;
    context.authority = "127.0.0.1:40123";
    context.path = "/oauth/google/callback";
    context.challengeId = std::string(64, 'c');
    // The request is passed on even when the head was refused and the optional is empty, so the
    // verdict on an unreadable request is checked as well.
    const GoogleCallbackVerdict verdict = judgeGoogleCallback(request, context);
    if (verdict.state == GoogleCallbackState::received) {
        // The length is counted in UTF-16 units, not bytes: 4,096 two-byte UTF-8 characters take
        // 8,192 bytes and still pass, while a character outside the basic plane counts as two.
        const qsizetype length = QString::fromStdString(verdict.code).size();
        fuzz::expect(length > 0 && length <= 4096, "an accepted code has 1 to 4,096 characters",
                     verdict.code);
    }
    // This covers each state other than invalid, not just received. has_value() comes first so
    // that an empty request fails the check instead of being dereferenced.
    if (verdict.state != GoogleCallbackState::invalid)
        fuzz::expect(request.has_value() && request->method == "GET", "only a GET request is accepted");
    return 0;
}
