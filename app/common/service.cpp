/*
 * Finds or makes the instance that answers for a service, and destroys instances in reverse order
 * of making. A lookup searches the live scopes from newest to oldest, then the process list, and
 * calls the service's factory only when both have nothing. One registry, guarded by one mutex,
 * holds the scopes and the process's instances; scopes enter it on construction and leave it on
 * destruction.
 */
#include "app/common/service.h"

#include <algorithm>
#include <mutex>

namespace orbelle {
namespace {

struct ServiceRegistry {
    // Recursive because factories run with it held and may look up further services on the same
    // thread.
    std::recursive_mutex mutex;           // services are looked up from worker threads too
    std::vector<ServiceScope*> live;      // oldest first
    std::vector<ServiceOverride> process; // in the order they were made
    // Every instance ever made: what is never destroyed stays reachable after the teardown at exit.
    std::vector<void*> everMade;
};

ServiceRegistry& serviceRegistry() {
    // Never destroyed: destructors that run at exit may still look a service up.
    static ServiceRegistry* const registry = new ServiceRegistry;
    return *registry;
}

// Destroys the process's instances at exit, newest first, as function-local statics were.
struct ProcessServicesTeardown {
    // Each entry leaves the list before its destructor runs, and the lock is released by then. If
    // that destructor looks up a service not in the list, a new instance is appended and the loop
    // destroys it next, before the older ones.
    ~ProcessServicesTeardown() {
        ServiceRegistry& r = serviceRegistry();
        for (;;) {
            std::shared_ptr<void> last;
            {
                std::lock_guard lock(r.mutex);
                if (r.process.empty()) return;
                last = std::move(r.process.back().instance);
                r.process.pop_back();
            }
            last.reset();
        }
    }
};

// Searches backwards so that the latest entry for a service wins.
void* findIn(const std::vector<ServiceOverride>& list, const ServiceBase& service) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->service == &service) return it->instance.get();
    return nullptr;
}

// The caller holds the registry's mutex. A null instance throws before anything is recorded, so
// the next lookup tries the factory again.
void* made(const ServiceBase& service, std::shared_ptr<void> instance, std::vector<ServiceOverride>& into) {
    if (!instance) throw std::logic_error("no " + service.name() + " service is available here");
    void* raw = instance.get();
    serviceRegistry().everMade.push_back(raw);
    into.push_back({&service, std::move(instance)});
    return raw;
}

} // namespace

void* detail::findServiceOverride(const ServiceBase& service) {
    ServiceRegistry& r = serviceRegistry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.live.rbegin(); it != r.live.rend(); ++it)
        if (void* found = findIn((*it)->overrides_, service)) return found;
    return nullptr;
}

void* detail::lookUpService(const ServiceBase& service) {
    // Constructed on the first lookup, which registers the teardown at exit; statics completed
    // before that moment are destroyed after it.
    static ProcessServicesTeardown teardown;
    ServiceRegistry& r = serviceRegistry();
    std::lock_guard lock(r.mutex);
    const bool perScope = service.reach() == ServiceBase::Reach::scope;
    for (auto it = r.live.rbegin(); it != r.live.rend(); ++it) {
        if (void* found = findIn((*it)->overrides_, service)) return found;
        if (perScope)
            if (void* found = findIn((*it)->made_, service)) return found;
    }
    if (perScope && !r.live.empty()) {
        // With a holding scope A and a newer passOn scope B, the instance goes into A and survives
        // B. If no scope holds runs, it goes into the newest, B.
        ServiceScope* holder = r.live.back();
        for (auto it = r.live.rbegin(); it != r.live.rend(); ++it)
            if ((*it)->runs_ == ServiceScope::Runs::hold) {
                holder = *it;
                break;
            }
        std::shared_ptr<void> instance = service.make();
        return made(service, std::move(instance), holder->made_);
    }
    if (void* found = findIn(r.process, service)) return found;
    // The factory finishes before its result is listed, so services it looks up and causes to be
    // made come earlier in the list and are destroyed later. Factories must not depend on each
    // other in a circle, as the lookup would never end.
    std::shared_ptr<void> instance = service.make();
    return made(service, std::move(instance), r.process);
}

ServiceScope::ServiceScope(std::vector<ServiceOverride> overrides, Runs runs)
    : overrides_(std::move(overrides)), runs_(runs) {
    ServiceRegistry& r = serviceRegistry();
    std::lock_guard lock(r.mutex);
    r.live.push_back(this);
}

void ServiceScope::provide(ServiceOverride service) {
    std::lock_guard lock(serviceRegistry().mutex);
    // Appending makes this win over an earlier override of the same service, while the earlier
    // instance stays owned until the scope ends.
    overrides_.push_back(std::move(service));
}

ServiceScope::~ServiceScope() {
    ServiceRegistry& r = serviceRegistry();
    // Newest first, while the scope still answers: their destructors may use its overrides.
    for (;;) {
        std::shared_ptr<void> last;
        {
            std::lock_guard lock(r.mutex);
            if (made_.empty()) break;
            last = std::move(made_.back().instance);
            made_.pop_back();
        }
        // Destroyed outside the lock, so other threads can look services up meanwhile.
        last.reset();
    }
    std::lock_guard lock(r.mutex);
    // Removed by address rather than popped, since scopes need not end in reverse order. The
    // overrides are released only afterwards, when lookups no longer reach this scope.
    r.live.erase(std::remove(r.live.begin(), r.live.end(), this), r.live.end());
}

} // namespace orbelle
