/*
 * Writes a profile that sends all connections through the given local SOCKS5 line and registers it
 * on a new demo account.
 */
#include "tools/orbelle-platform/demo_account.h"

namespace orbelle::standin {

// Copies the port and sign-in into the text, so the line needs its final port beforehand.
std::string demoLineProfile(const StandInSocks5Line& line) {
    return "proxies:\n  - {name: \"" + std::string(kDemoLineName) +
           "\", type: socks5, server: 127.0.0.1, port: " + std::to_string(line.port()) +
           ", username: " + line.user() + ", password: " + line.password() +
           "}\nproxy-groups:\n  - {name: Lines, type: select, proxies: [\"" + kDemoLineName +
           "\"]}\nrules:\n  - MATCH,Lines\n";
}

StandInAccount& addDemoAccount(StandInPlatformService& service, const StandInSocks5Line& line) {
    StandInAccount& demo = service.addAccount(kDemoEmail, kDemoPassword);
    demo.profile = demoLineProfile(line);
    demo.lines = {{"demo-line", kDemoLineName, "Demo line (this machine)", "ZZ", "Loopback"}};
    return demo;
}

} // namespace orbelle::standin
