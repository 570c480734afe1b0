/*
 * Checks how a DNS override is laid over a service's own servers and taken away again. The
 * coordinator reads the default service through an in-memory port, keeps the original list as a
 * record in a preferences file and writes that list with the override appended. Turning it off
 * writes the recorded list back and drops the record. Calls are queued and return shared futures,
 * which settle waits for; a step looks at the wanted state when it runs, not when it was queued.
 */
#include "app/services/system_dns.h"

#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace orbelle {
namespace {

using DnsServers = std::vector<std::string>;
using DnsWrite = std::pair<std::string, DnsServers>;

// The system side in memory: per service its servers (none: unreadable) and whether a write fails.
struct DnsFakePort : SystemDnsPort {
    std::optional<std::string> defaultService = "Wi-Fi";
    // A service without an entry reads as unreadable, since operator[] adds an empty optional. An
    // empty list is different: readable, but with no servers set.
    std::map<std::string, std::optional<DnsServers>> servers;
    std::set<std::string> failingWrites;
    bool throwOnResolve = false;
    // Attempts in order, including those that then fail.
    std::vector<DnsWrite> writes;

    QCoro::Task<std::optional<std::string>> resolveDefaultService() override {
        // Thrown inside a coroutine, so it reaches the caller when the task is awaited.
        if (throwOnResolve) throw std::runtime_error("route table gone");
        co_return std::optional<std::string>(defaultService);
    }
    QCoro::Task<std::optional<DnsServers>> readDnsServers(std::string service) override {
        co_return std::optional<DnsServers>(servers[service]);
    }
    QCoro::Task<bool> writeDnsServers(std::string service, DnsServers list) override {
        // Noted before the failure check; a failing write leaves servers unchanged.
        writes.emplace_back(service, list);
        if (failingWrites.contains(service)) co_return false;
        servers[service] = list;
        co_return true;
    }
};

// waitTask takes a task, so the future is wrapped in one. It is passed by value, which keeps it
// alive in the coroutine frame.
QCoro::Task<void> dnsSettled(SharedFuture<void> future) {
    co_await future;
}

class SystemDnsCoordinatorTest : public ::testing::Test {
protected:
    // The path is computed from dir_ while prefs_ is being built, so dir_ has to stay declared
    // before it.
    SystemDnsCoordinatorTest()
        : prefs_([path = dir_.file("shared_preferences.json").string()]() -> QCoro::Task<std::string> {
              co_return path;
          }) {}

    // Built on first use, so a test can put a record or servers in place beforehand. It works on a
    // plain pointer to prefs_ and is declared after it, so it is destroyed first.
    SystemDnsCoordinator& coordinator() {
        if (!coordinator_)
            coordinator_ = std::make_unique<SystemDnsCoordinator>(
                port_, std::make_shared<PreferencesSystemDnsStore>(&prefs_), "1.1.1.1");
        return *coordinator_;
    }
    void settle(SharedFuture<void> future) { test::waitTask(dnsSettled(std::move(future))); }
    std::optional<SystemDnsRecord> stored() { return test::waitTask(prefs_.getSystemDnsRecord()); }

    test::TempDir dir_;
    Preferences prefs_;
    std::shared_ptr<DnsFakePort> port_ = std::make_shared<DnsFakePort>();
    std::unique_ptr<SystemDnsCoordinator> coordinator_;
    test::CaptureLog log_;
};

// The saved record imitates an earlier run that ended while patched. The new coordinator never
// switched the override on itself, yet it writes the recorded list back once.
TEST_F(SystemDnsCoordinatorTest, ARecordLeftByACrashIsRestoredByTheFirstSyncOff) {
    test::waitTask(prefs_.saveSystemDnsRecord({"Wi-Fi", {"10.0.0.1"}}));
    port_->servers["Wi-Fi"] = DnsServers{"10.0.0.1", "1.1.1.1"};
    settle(coordinator().sync(false));
    EXPECT_EQ(port_->writes, (std::vector<DnsWrite>{{"Wi-Fi", {"10.0.0.1"}}}));
    EXPECT_EQ(stored(), std::nullopt);
    settle(coordinator().sync(false)); // nothing held any more
    EXPECT_EQ(port_->writes.size(), 1u);
}

TEST_F(SystemDnsCoordinatorTest, TheOverrideAlreadyListedIsRecordedAndWrittenBackUnchanged) {
    port_->servers["Wi-Fi"] = DnsServers{"1.1.1.1", "10.0.0.1"};
    settle(coordinator().sync(true));
    EXPECT_TRUE(port_->writes.empty());
    EXPECT_EQ(stored(), (SystemDnsRecord{"Wi-Fi", {"1.1.1.1", "10.0.0.1"}}));
    settle(coordinator().sync(false));
    EXPECT_EQ(port_->writes, (std::vector<DnsWrite>{{"Wi-Fi", {"1.1.1.1", "10.0.0.1"}}}));
    EXPECT_EQ(stored(), std::nullopt);
}

// An empty record is still a record. Writing the empty list back is what returns the service to
// automatic DNS.
TEST_F(SystemDnsCoordinatorTest, AServiceWithoutServersGetsTheOverrideAloneAndThenAutomaticDnsBack) {
    port_->servers["Wi-Fi"] = DnsServers{};
    settle(coordinator().sync(true));
    EXPECT_EQ(stored(), (SystemDnsRecord{"Wi-Fi", {}}));
    settle(coordinator().sync(false));
    EXPECT_EQ(port_->writes, (std::vector<DnsWrite>{{"Wi-Fi", {"1.1.1.1"}}, {"Wi-Fi", {}}}));
}

TEST_F(SystemDnsCoordinatorTest, WhenTheDefaultServiceMovesTheOldOneIsRestoredFirst) {
    port_->servers["Wi-Fi"] = DnsServers{"10.0.0.1"};
    port_->servers["Ethernet"] = DnsServers{"192.168.0.1"};
    settle(coordinator().sync(true));
    port_->defaultService = "Ethernet";
    settle(coordinator().resync());
    EXPECT_EQ(port_->writes, (std::vector<DnsWrite>{{"Wi-Fi", {"10.0.0.1", "1.1.1.1"}},
                                                    {"Wi-Fi", {"10.0.0.1"}},
                                                    {"Ethernet", {"192.168.0.1", "1.1.1.1"}}}));
    EXPECT_EQ(stored(), (SystemDnsRecord{"Ethernet", {"192.168.0.1"}}));

    // An old service that cannot be restored keeps its record and blocks the new one.
    port_->failingWrites.insert("Ethernet");
    port_->defaultService = "Wi-Fi";
    port_->writes.clear();
    settle(coordinator().resync());
    // Just the failed restore was tried; Wi-Fi was not touched, as a second record would have
    // replaced the one still needed for Ethernet.
    EXPECT_EQ(port_->writes, (std::vector<DnsWrite>{{"Ethernet", {"192.168.0.1"}}}));
    EXPECT_EQ(test::warnings(log_).back(), "[APP] Skipped the system DNS update, Ethernet still holds it");
    EXPECT_EQ(stored(), (SystemDnsRecord{"Ethernet", {"192.168.0.1"}}));
}

TEST_F(SystemDnsCoordinatorTest, AResyncAfterTheNetworkResetTheServersRecordsThemAndPatchesAgain) {
    port_->servers["Wi-Fi"] = DnsServers{"10.0.0.1"};
    settle(coordinator().sync(true));
    settle(coordinator().resync()); // still patched: nothing to do
    EXPECT_EQ(port_->writes.size(), 1u);
    port_->servers["Wi-Fi"] = DnsServers{"172.16.0.1"};
    settle(coordinator().resync());
    EXPECT_EQ(port_->writes.back(), (DnsWrite{"Wi-Fi", {"172.16.0.1", "1.1.1.1"}}));
    EXPECT_EQ(stored(), (SystemDnsRecord{"Wi-Fi", {"172.16.0.1"}}));
    settle(coordinator().shutdown());
    EXPECT_EQ(port_->writes.back(), (DnsWrite{"Wi-Fi", {"172.16.0.1"}}));
}

TEST_F(SystemDnsCoordinatorTest, AfterShutdownSyncChangesNothing) {
    port_->servers["Wi-Fi"] = DnsServers{"10.0.0.1"};
    // Not awaited on purpose: the step must still be in the queue when shutdown is called.
    coordinator().sync(true);
    SharedFuture<void> last = coordinator().shutdown();
    SharedFuture<void> ignored = coordinator().sync(true);
    settle(ignored);
    // Waiting for the later call was enough for the shutdown to have ended as well.
    EXPECT_TRUE(last.isCompleted());
    // Both queued steps ran with the wanted state off, so nothing was ever patched.
    EXPECT_TRUE(port_->writes.empty());
    settle(coordinator().resync());
    EXPECT_TRUE(port_->writes.empty());
}

// The first two steps are queued with the override on but run after the last call has turned it
// off, so they find nothing to do.
TEST_F(SystemDnsCoordinatorTest, SeveralSyncsAllActOnTheLastValue) {
    port_->servers["Wi-Fi"] = DnsServers{"10.0.0.1"};
    coordinator().sync(true);
    coordinator().sync(true);
    settle(coordinator().sync(false));
    EXPECT_TRUE(port_->writes.empty());
    EXPECT_EQ(stored(), std::nullopt);
}

// One coordinator goes through each kind of failure in turn. The futures complete normally even
// when a step fails, and the last sync shows that the queue still works.
TEST_F(SystemDnsCoordinatorTest, FailuresAreLoggedAndTheQueueGoesOn) {
    port_->defaultService.reset();
    settle(coordinator().sync(true));
    EXPECT_EQ(test::warnings(log_).back(), "[APP] Skipped the system DNS update, no default network service");

    port_->defaultService = "Wi-Fi"; // unreadable
    settle(coordinator().sync(true));
    EXPECT_EQ(test::warnings(log_).back(), "[APP] Skipped the system DNS update, unable to read Wi-Fi");

    port_->servers["Wi-Fi"] = DnsServers{"10.0.0.1"};
    port_->failingWrites.insert("Wi-Fi");
    settle(coordinator().sync(true));
    EXPECT_EQ(stored(), std::nullopt); // the write failed: nothing is held

    // An exception from the port ends up in the log and does not reach whoever awaits the future.
    port_->throwOnResolve = true;
    settle(coordinator().sync(true));
    EXPECT_TRUE(log_.contains("[APP] System DNS update failed: route table gone"));
    port_->throwOnResolve = false;
    port_->failingWrites.clear();
    settle(coordinator().sync(true));
    EXPECT_EQ(stored(), (SystemDnsRecord{"Wi-Fi", {"10.0.0.1"}}));
}

} // namespace
} // namespace orbelle
