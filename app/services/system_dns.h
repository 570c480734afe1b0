// Adds one override DNS server to the system DNS of the network service that carries the default
// route, and puts the service's own servers back when the override is turned off, when the default
// service changes and at exit. Every change runs in order on one queue; the servers to restore are
// stored before anything changes, so a crash is repaired by the next start's first step.
//
//   systemDnsCoordinator().sync(true);        // patch
//   co_await systemDnsCoordinator().shutdown(); // at exit: restore, then refuse further changes
#pragma once

#include "app/common/async_utils.h"
#include "app/common/preferences.h"
#include "app/common/record_store.h"
#include "app/common/service.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// The system side: which service carries the default route, and its DNS servers.
class SystemDnsPort {
public:
    virtual ~SystemDnsPort() = default;
    virtual QCoro::Task<std::optional<std::string>> resolveDefaultService() = 0;
    // None when they cannot be read.
    virtual QCoro::Task<std::optional<std::vector<std::string>>> readDnsServers(std::string service) = 0;
    // An empty list gives the service back its automatic DNS. False when the change failed.
    virtual QCoro::Task<bool> writeDnsServers(std::string service, std::vector<std::string> servers) = 0;
};

// Where the record of what to restore survives a restart.
using SystemDnsStore = RecordStore<SystemDnsRecord>;

// The record kept in the preferences ("system_dns_record").
class PreferencesSystemDnsStore : public SystemDnsStore {
public:
    // Null: the process-wide preferences, looked up on each call.
    explicit PreferencesSystemDnsStore(Preferences* preferences = nullptr) : preferences_(preferences) {}
    QCoro::Task<std::optional<SystemDnsRecord>> read() override;
    QCoro::Task<void> write(SystemDnsRecord record) override;
    QCoro::Task<void> clear() override;

private:
    Preferences& prefs() const { return preferences_ ? *preferences_ : preferences(); }
    Preferences* preferences_;
};

// The override server built into this program (a build setting).
const std::string& defaultOverrideDnsServer();

class SystemDnsCoordinator {
public:
    SystemDnsCoordinator(std::shared_ptr<SystemDnsPort> port, std::shared_ptr<SystemDnsStore> store,
                         std::string dnsServer = defaultOverrideDnsServer());
    SystemDnsCoordinator(const SystemDnsCoordinator&) = delete;
    SystemDnsCoordinator& operator=(const SystemDnsCoordinator&) = delete;

    // Each returns the end of the queue. After shutdown, sync and resync change nothing and return
    // what is still pending.
    SharedFuture<void> sync(bool enabled);
    SharedFuture<void> resync();
    SharedFuture<void> shutdown();

    const std::string& dnsServer() const { return dnsServer_; }

private:
    SharedFuture<void> enqueue();
    QCoro::Task<void> runStep(SharedFuture<void> previous, Completer<void> done);
    QCoro::Task<void> converge();
    QCoro::Task<void> apply();
    QCoro::Task<void> release();
    QCoro::Task<void> reapply(std::string service);

    std::shared_ptr<SystemDnsPort> port_;
    std::shared_ptr<SystemDnsStore> store_;
    std::string dnsServer_;
    SharedFuture<void> tail_ = completedFuture();
    std::optional<SystemDnsRecord> record_;
    bool enabled_ = false;
    bool loaded_ = false;
    bool closed_ = false;
    // Expires with this object: the guard of the tasks it starts.
    LifetimeAnchor lifetime_;
};

// The process-wide coordinator, created on first use: systemd-resolved on Linux, networksetup on
// macOS, and the preferences as its store.
extern const Service<SystemDnsCoordinator> systemDnsCoordinatorService;
SystemDnsCoordinator& systemDnsCoordinator();

} // namespace orbelle
