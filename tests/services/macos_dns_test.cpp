/*
 * Tests how the macOS DNS code reads the output of system commands and how it deals with their
 * failures. Finding the service to change takes two steps, from the default route to an interface
 * and from the interface to a network service name, and each parser is first fed text directly.
 * The last test joins the steps through a fake process runner, so no real command is run and the
 * exact arguments can be compared.
 */
#include "app/services/macos_dns.h"

#include "tests/support/capture_log.h"
#include "tests/support/run_task.h"
#include "tests/support/system_fake_process.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using system_proxy::ProcessException;
using system_proxy::ProcessResult;
using test::SystemFakeProcess;

TEST(MacOSDnsParsers, DnsServerListings) {
    using Servers = std::vector<std::string>;
    // The tool answers with a sentence when no servers are set, and that must not be taken for an
    // address.
    EXPECT_EQ(MacOS::parseDnsServers("There aren't any DNS Servers set on Wi-Fi.\n"), Servers{});
    EXPECT_EQ(MacOS::parseDnsServers("192.168.1.1\n2001:db8::1\n"), (Servers{"192.168.1.1", "2001:db8::1"}));
    EXPECT_EQ(MacOS::parseDnsServers(""), Servers{});
    // Windows line ends, a blank line and a missing final newline leave no empty or padded
    // entries.
    EXPECT_EQ(MacOS::parseDnsServers("1.1.1.1\r\n\r\n8.8.8.8"), (Servers{"1.1.1.1", "8.8.8.8"}));
}

TEST(MacOSDnsParsers, DefaultRouteInterface) {
    // The interface line counts only with exactly two parts, the label and one name; with more or
    // fewer there is no answer.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"   route to: default\ndestination: default\n  interface: en0\n      flags: <UP,GATEWAY>\n", "en0"},
        {"   route to: default\ndestination: default\n", std::nullopt}, // no interface line
        {"  interface: en0 extra\n", std::nullopt},                     // more than two parts
        {"  interface:\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, interface] : cases)
        EXPECT_EQ(MacOS::parseDefaultInterface(output), interface) << output;
}

TEST(MacOSDnsParsers, ServiceOfAnInterface) {
    // The name stands on the numbered line, the device on the line below it. The en10 block comes
    // first on purpose: looking for en1 as plain text would match it and give the wrong service.
    const std::string order = "An asterisk (*) denotes that a network service is disabled.\n"
                              "(1) Thunderbolt 10\n"
                              "(Hardware Port: Thunderbolt Bridge, Device: en10)\n"
                              "\n"
                              "(2)   Wi-Fi  \n"
                              "(Hardware Port: Wi-Fi, Device: en1)\n"
                              "\n"
                              "(Hardware Port: Orphan, Device: en5)\n"
                              "\n"
                              "(*) Disabled\n"
                              "(Hardware Port: Ethernet, Device: en7)\n";
    EXPECT_EQ(MacOS::parseServiceName(order, "en1"), "Wi-Fi"); // not en10's block
    EXPECT_EQ(MacOS::parseServiceName(order, "en10"), "Thunderbolt 10");
    // A blank line ends a block, so the Wi-Fi name above must not carry over to this device.
    EXPECT_EQ(MacOS::parseServiceName(order, "en5"), std::nullopt); // no numbered line
    // A disabled service has an asterisk where the number would be, so it gives no name.
    EXPECT_EQ(MacOS::parseServiceName(order, "en7"), std::nullopt);
    EXPECT_EQ(MacOS::parseServiceName(order, "en2"), std::nullopt);
    // Numbered, but with no name after the number.
    EXPECT_EQ(MacOS::parseServiceName("(1) \n(Hardware Port: X, Device: en0)", "en0"), std::nullopt);
}

TEST(MacOSDnsPort, CommandsAndTheirFailures) {
    SystemFakeProcess fake;
    // Answers by command: the first two succeed and lead from en0 to Wi-Fi, reading the servers
    // fails to start, and whatever else is called, here the write, exits with 4.
    fake.answer = [](const SystemFakeProcess::Call& call) -> ProcessResult {
        if (call[0] == "route") return ProcessResult{0, "  interface: en0\n", ""};
        if (call[1] == "-listnetworkserviceorder") return ProcessResult{0, "(1) Wi-Fi\n(Device: en0)\n", ""};
        if (call[1] == "-getdnsservers") throw ProcessException("Failed to start networksetup");
        return ProcessResult{4, "", "** Error: unknown service\n"};
    };
    MacOS macos(fake.function());
    test::CaptureLog log;
    EXPECT_EQ(test::runTask(macos.resolveDefaultService()), "Wi-Fi");
    // A command that cannot start is turned into an empty result and a warning instead of an
    // exception.
    EXPECT_EQ(test::runTask(macos.readDnsServers("Wi-Fi")), std::nullopt);
    EXPECT_TRUE(log.contains("[APP] networksetup -getdnsservers failed: Failed to start networksetup"));
    EXPECT_EQ(log.entries().back().second, LogLevel::warning);

    EXPECT_FALSE(test::runTask(macos.writeDnsServers("Wi-Fi", {})));
    // An empty list is sent as the word Empty, which networksetup takes as the order to clear the
    // servers.
    EXPECT_EQ(fake.calls.back(),
              (SystemFakeProcess::Call{"networksetup", "-setdnsservers", "Wi-Fi", "Empty"}));
    // The error text is logged without its final newline, and a failed write counts as an error
    // where a failed read was a warning.
    EXPECT_TRUE(log.contains("[APP] networksetup -setdnsservers exited with 4: ** Error: unknown service"));
    EXPECT_EQ(log.entries().back().second, LogLevel::error);
    // The fake still exits with 4, so the result is ignored; what matters is that each server is
    // an argument of its own, in the given order.
    test::runTask(macos.writeDnsServers("Wi-Fi", {"10.0.0.1", "1.1.1.1"}));
    EXPECT_EQ(fake.calls.back(),
              (SystemFakeProcess::Call{"networksetup", "-setdnsservers", "Wi-Fi", "10.0.0.1", "1.1.1.1"}));
}

} // namespace
} // namespace orbelle
