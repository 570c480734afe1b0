/*
 * Keeps the default network service's DNS list in line with one wanted on/off flag. Callers set
 * the flag at once and append a step to a chain of futures; the step reads the flag when it runs,
 * so the latest wish counts and not the one that queued it. The record of a service's own servers
 * lives in memory and in the store, and is loaded before the first patch or restore. Steps run one
 * after another, so the coroutines below can change the record across their awaits without another
 * step interfering.
 */
#include "app/services/system_dns.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/services/macos_dns.h"
#include "app/services/resolved_dns.h"
#include "app/services/system.h"

#include <algorithm>
#include <chrono>

#ifndef ORBELLE_SYSTEM_DNS_SERVER
#define ORBELLE_SYSTEM_DNS_SERVER "1.1.1.1"
#endif

namespace orbelle {

namespace {

bool systemDnsListsServer(const std::vector<std::string>& servers, const std::string& server) {
    return std::find(servers.begin(), servers.end(), server) != servers.end();
}

// Does not look for duplicates; callers first check that the server is missing. An empty list
// becomes just the override.
std::vector<std::string> systemDnsWithOverride(std::vector<std::string> servers, const std::string& server) {
    servers.push_back(server); // the override goes last
    return servers;
}

void systemDnsWarn(const std::string& line) {
    commonPrint().log(line, LogLevel::warning);
}

} // namespace

QCoro::Task<std::optional<SystemDnsRecord>> PreferencesSystemDnsStore::read() {
    co_return co_await prefs().getSystemDnsRecord();
}

QCoro::Task<void> PreferencesSystemDnsStore::write(SystemDnsRecord record) {
    co_await prefs().saveSystemDnsRecord(std::move(record));
}

QCoro::Task<void> PreferencesSystemDnsStore::clear() {
    co_await prefs().clearSystemDnsRecord();
}

const std::string& defaultOverrideDnsServer() {
    static const std::string server = ORBELLE_SYSTEM_DNS_SERVER;
    return server;
}

SystemDnsCoordinator::SystemDnsCoordinator(std::shared_ptr<SystemDnsPort> port,
                                           std::shared_ptr<SystemDnsStore> store, std::string dnsServer)
    : port_(std::move(port)), store_(std::move(store)), dnsServer_(std::move(dnsServer)) {}

SharedFuture<void> SystemDnsCoordinator::sync(bool enabled) {
    if (closed_) return tail_;
    enabled_ = enabled;
    return enqueue();
}

SharedFuture<void> SystemDnsCoordinator::resync() {
    if (closed_) return tail_;
    return enqueue();
}

// Both flags change before the step is queued, so steps still waiting see them too: after
// sync(true) and shutdown() in one turn, the first step already takes the release path and patches
// nothing.
SharedFuture<void> SystemDnsCoordinator::shutdown() {
    closed_ = true;
    enabled_ = false;
    return enqueue();
}

SharedFuture<void> SystemDnsCoordinator::enqueue() {
    SharedFuture<void> previous = tail_;
    Completer<void> done;
    // The new tail is in place before the step is started, so the next caller chains behind this
    // step.
    tail_ = done.future();
    detachFor(lifetime_, runStep(std::move(previous), done));
    return tail_;
}

QCoro::Task<void> SystemDnsCoordinator::runStep(SharedFuture<void> previous, Completer<void> done) {
    co_await previous;
    // Every step starts on a later turn, so calls made together all set the wanted state first.
    co_await delay(std::chrono::milliseconds(0));
    // A failure is logged and goes no further: the future must complete even then, or every later
    // step, the one from shutdown included, would wait forever.
    const Settled<void> converged = co_await settled(converge());
    if (converged.error)
        commonPrint().log("System DNS update failed: " + compactError(converged.error), LogLevel::error);
    done.complete();
}

QCoro::Task<void> SystemDnsCoordinator::converge() {
    if (!loaded_) {
        record_ = co_await store_->read();
        // Set only after the read succeeds, so a read that throws is tried again by the next step.
        loaded_ = true;
    }
    if (enabled_)
        co_await apply();
    else
        co_await release();
}

QCoro::Task<void> SystemDnsCoordinator::release() {
    if (!record_) co_return;
    const SystemDnsRecord record = *record_;
    if (!co_await port_->writeDnsServers(record.service, record.servers)) {
        systemDnsWarn("Failed to restore the system DNS of " + record.service);
        co_return; // kept: a later step tries again
    }
    // Forgotten only once the servers are back; until then this record is the one copy of what to
    // restore.
    record_.reset();
    co_await store_->clear();
}

QCoro::Task<void> SystemDnsCoordinator::apply() {
    const std::optional<std::string> service = co_await port_->resolveDefaultService();
    if (!service) {
        systemDnsWarn("Skipped the system DNS update, no default network service");
        co_return;
    }
    // Reading this service as if it were new would record a list that may already contain the
    // override, and a release would then put the override back.
    if (record_ && record_->service == *service) {
        co_await reapply(*service);
        co_return;
    }
    if (record_) {
        co_await release();
        // A record still present means the restore failed. Going on would overwrite it with the
        // new service's record and lose the old service's servers.
        if (record_) {
            systemDnsWarn("Skipped the system DNS update, " + record_->service + " still holds it");
            co_return;
        }
    }
    const std::optional<std::vector<std::string>> servers = co_await port_->readDnsServers(*service);
    if (!servers) {
        systemDnsWarn("Skipped the system DNS update, unable to read " + *service);
        co_return;
    }
    SystemDnsRecord record{*service, *servers};
    co_await store_->write(record); // before the system changes
    if (!systemDnsListsServer(*servers, dnsServer_)) {
        if (!co_await port_->writeDnsServers(*service, systemDnsWithOverride(*servers, dnsServer_))) {
            // The change failed, so there is nothing to undo and the record must not outlive this
            // step.
            co_await store_->clear();
            co_return;
        }
    }
    record_ = std::move(record);
}

QCoro::Task<void> SystemDnsCoordinator::reapply(std::string service) {
    const std::optional<std::vector<std::string>> servers = co_await port_->readDnsServers(service);
    if (!servers) {
        systemDnsWarn("Skipped the system DNS resync, unable to read " + service);
        co_return;
    }
    // The patch is still in place, and the existing record already holds the servers from before
    // it.
    if (systemDnsListsServer(*servers, dnsServer_)) co_return;
    // The network replaced the servers: they are what a release must now put back.
    SystemDnsRecord record{service, *servers};
    co_await store_->write(record);
    if (co_await port_->writeDnsServers(service, systemDnsWithOverride(*servers, dnsServer_))) {
        record_ = std::move(record);
    } else {
        // The list just read has no override in it, so nothing needs restoring. Keeping the older
        // record would let a release put back servers the network has since replaced.
        record_.reset();
        co_await store_->clear();
    }
}

const Service<SystemDnsCoordinator> systemDnsCoordinatorService{
    "systemDnsCoordinator", [] {
        std::shared_ptr<SystemDnsPort> port;
        // The macOS object is owned elsewhere, so the pointer gets a deleter that does nothing.
        if (kHostPlatform == HostPlatform::macOS)
            port = std::shared_ptr<SystemDnsPort>(&macOS(), [](SystemDnsPort*) {});
        else
            port = std::make_shared<ResolvedDnsPort>();
        // Never destroyed: the exit coordinator may still await its queue.
        return keptForever(
            new SystemDnsCoordinator(std::move(port), std::make_shared<PreferencesSystemDnsStore>()));
    }};

SystemDnsCoordinator& systemDnsCoordinator() {
    return systemDnsCoordinatorService.get();
}

} // namespace orbelle
