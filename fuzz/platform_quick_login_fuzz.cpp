// The one-time console URL the service hands out: the first line of the input is the route asked
// for, the rest the URL text. The check ends with a URL or its own FormatException; an accepted URL
// keeps the trusted origin, the path "/" and no query, and its fragment names the route.
#include "app/common/errors.h"
#include "app/platform/platform_notification_routing.h"
#include "fuzz/fuzz_input.h"

#include <QUrlQuery>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const std::string_view input = fuzz::textOf(data, size);
    const auto newline = input.find('\n');
    const std::string route(input.substr(0, std::min(newline, input.size())));
    const std::string text(newline == std::string_view::npos ? std::string_view()
                                                             : input.substr(newline + 1));
    constexpr const char* kConsole = "https://console.orbelle.test:8443";
    try {
        const QUrl url = parsePlatformQuickLoginUri(kConsole, route, text);
        fuzz::expect(platformUrlOrigin(url) == kConsole, "accepted URL keeps the console origin", text);
        fuzz::expect(url.path() == QLatin1String("/") && !url.hasQuery() && url.userInfo().isEmpty(),
                     "accepted URL has the path / and no query or user", text);
        const QUrlQuery fragment(QUrl(url.fragment(QUrl::FullyEncoded)));
        fuzz::expect(fragment.queryItemValue(QStringLiteral("redirect"), QUrl::FullyDecoded).toStdString() ==
                         route,
                     "accepted URL redirects to the route", text);
        fuzz::expect(!fragment.queryItemValue(QStringLiteral("verify")).isEmpty(),
                     "accepted URL carries a verify value", text);
    } catch (const FormatException&) {
    }
    return 0;
}
