// Services: the objects the whole program shares (the clock, the store, the dialogs, the core, ...).
// Each is declared once, `extern const Service<T>` in its header, and reached through the live
// service scopes; every state container is one. A test gives its fake as an override of its
// container (or, below the state floor, of a ServiceScope), and nothing outlives that scope:
//
//   // the header:  extern const Service<Dialogs> dialogsService;  Dialogs& dialogs();
//   // its .cpp:    const Service<Dialogs> dialogsService{"dialogs"};
//   //              Dialogs& dialogs() { return dialogsService.get(); }
//
//   test::RecordingDialogs recorded;
//   ProviderContainer container({dialogsService.overrideWith(recorded),
//   isStartProvider.overrideWithValue(true)}); ServiceScope scope({appPathService.overrideWith(paths)}); //
//   where no container fits
//
// A lookup walks the live scopes from the newest to the oldest and takes the first override it
// meets. Without one, the service's own instance answers, made by its factory on first use: one for
// the process (Reach::process, destroyed at exit in the reverse order of making), or, for services
// that hold the state of one run (Reach::scope), one in the newest scope that holds runs (every
// state container does; else the newest scope), destroyed with that scope; else for the process.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orbelle {

class ServiceBase;

// One service's stand-in in one scope.
struct ServiceOverride {
    const ServiceBase* service = nullptr;
    std::shared_ptr<void> instance;
};

class ServiceBase {
public:
    enum class Reach { process, scope };

    ServiceBase(std::string name, Reach reach) : name_(std::move(name)), reach_(reach) {}
    ServiceBase(const ServiceBase&) = delete;
    ServiceBase& operator=(const ServiceBase&) = delete;
    virtual ~ServiceBase() = default;

    const std::string& name() const { return name_; }
    Reach reach() const { return reach_; }
    // A new instance of the service's own kind.
    virtual std::shared_ptr<void> make() const = 0;

private:
    std::string name_;
    Reach reach_;
};

namespace detail {
// The instance that answers for the service now (made on first use); throws std::logic_error
// when the service has none.
void* lookUpService(const ServiceBase& service);
// An override of the service in a live scope, or null; makes nothing.
void* findServiceOverride(const ServiceBase& service);
} // namespace detail

template <class T> class Service final : public ServiceBase {
public:
    using Factory = std::function<std::shared_ptr<T>()>;

    explicit Service(std::string name, Reach reach = Reach::process)
        : Service(
              std::move(name), [] { return std::make_shared<T>(); }, reach) {}
    Service(std::string name, Factory factory, Reach reach = Reach::process)
        : ServiceBase(std::move(name), reach), factory_(std::move(factory)) {}

    T& get() const { return *static_cast<T*>(detail::lookUpService(*this)); }
    // The override a live scope gives, or null.
    T* overridden() const { return static_cast<T*>(detail::findServiceOverride(*this)); }

    // The caller's object stands in; it must outlive the scope.
    ServiceOverride overrideWith(T& instance) const {
        return {this, std::shared_ptr<void>(std::shared_ptr<void>(), static_cast<void*>(&instance))};
    }
    // The scope owns its stand-in.
    ServiceOverride overrideWithInstance(std::shared_ptr<T> instance) const {
        if (!instance) throw std::invalid_argument("no instance for service " + name());
        return {this, std::shared_ptr<void>(instance, static_cast<void*>(instance.get()))};
    }
    ServiceOverride overrideWithValue(T value) const {
        return overrideWithInstance(std::make_shared<T>(std::move(value)));
    }
    // A fresh instance of the service's own kind, owned by the scope.
    ServiceOverride overrideWithNew() const { return {this, make()}; }

    std::shared_ptr<void> make() const override {
        std::shared_ptr<T> instance = factory_();
        if (!instance) return nullptr;
        return std::shared_ptr<void>(instance, static_cast<void*>(instance.get()));
    }

private:
    Factory factory_;
};

// An instance that is never destroyed (for services that must outlive static destruction).
template <class T> std::shared_ptr<T> keptForever(T* instance) {
    return std::shared_ptr<T>(instance, [](T*) {});
}

// A set of overrides that answers while the scope lives; newer scopes shadow older ones.
class ServiceScope {
public:
    enum class Runs { passOn, hold };
    explicit ServiceScope(std::vector<ServiceOverride> overrides = {}, Runs runs = Runs::passOn);
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
    ~ServiceScope();

    // Adds a service to the scope while it lives (the start-up hands over what it produced).
    void provide(ServiceOverride service);

private:
    friend void* detail::lookUpService(const ServiceBase& service);
    friend void* detail::findServiceOverride(const ServiceBase& service);

    std::vector<ServiceOverride> overrides_; // a later override of the same service wins
    Runs runs_;
    std::vector<ServiceOverride> made_; // Reach::scope instances made here, in order
};

} // namespace orbelle
