// The state container. Providers are declared once, as globals; every ProviderContainer holds its
// own instance of each provider it has been asked for, built on first use. A header declares a
// provider `extern const`, and its .cpp defines it: an inline definition in a header compiles the
// provider's whole element machinery again in every file that includes the header.
//
//   // the header:  extern const NotifierProvider<RunTime> runTimeProvider;
//   // its .cpp holds the definitions, like these:
//
//   // A notifier: a state plus the operations that change it.
//   class RunTime : public Notifier<std::optional<std::int64_t>> {
//   public:
//       std::optional<std::int64_t> build() override { return std::nullopt; }
//   };
//   const NotifierProvider<RunTime> runTimeProvider{"runTimeProvider", Lifetime::keepAlive};
//
//   // A plain value holder.
//   const StateProvider<bool> initProvider{"initProvider", Lifetime::keepAlive,
//                                          [](Ref&) { return false; }};
//
//   // Derived: recomputed only when what it watched changed; notifies only for a different value.
//   const Provider<bool> isStartProvider{"isStartProvider", Lifetime::autoDispose,
//       [](Ref& ref) { return ref.watch(runTimeProvider).has_value(); }};
//
//   // Watching a narrow projection: rebuilt only when that field changes.
//   const Provider<bool> trayTitleProvider{"trayTitleProvider", Lifetime::autoDispose,
//       [](Ref& ref) { return ref.watch(select(appSettingProvider, &AppSettingProps::showTrayTitle)); }};
//
//   // One provider per argument; equal arguments give the same provider.
//   const ProviderFamily<bool, std::string> isUpdatingProvider{"isUpdatingProvider",
//       Lifetime::autoDispose, [](Ref& ref, const std::string& key) { return
//       ref.watch(keysProvider).contains(key); }};
//
//   ProviderContainer container({runTimeProvider.overrideWithValue(std::nullopt)}); // start values
//   container.notifier(runTimeProvider).setState(1000);     // equal values are not stored
//   container.notifier(runTimeProvider).update([](auto v) { return v.value_or(0) + 1000; });
//   Subscription s = container.listen(isStartProvider,
//       [](const bool* previous, const bool& next) { /* previous is null on the immediate call */ },
//       /*fireImmediately=*/true);
//   Subscription t = container.listen(select(appSettingProvider, &AppSettingProps::locale), onLocale);
//
// A subscription ends when it is destroyed, so a widget keeps its subscriptions in its SubscriptionBag.
// Notifications run synchronously on the UI thread: listeners of a changed provider first, in the
// order they subscribed, then dependents, in the order they were created. A provider with
// Lifetime::autoDispose is dropped on the next turn of the event loop once nothing listens to or
// watches it; a later read builds it again. Provider objects must outlive every container using them.
#pragma once

#include "app/common/clock.h"
#include "app/common/service.h"
#include "app/common/subscription.h"
#include "app/common/task_guard.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orbelle {

class ProviderContainer;
class Ref;

// The newest live state container (throws std::logic_error without one).
extern const Service<ProviderContainer> stateContainerService;
class ElementBase;
template <class T> class Element;
template <class N> class NotifierProviderBase;

enum class Lifetime { keepAlive, autoDispose };

template <class T> using Listener = std::function<void(const T* previous, const T& next)>;

// ---- subscriptions ----

namespace detail {
struct ListenerNode {
    virtual ~ListenerNode() = default;
    bool cancelled = false;
    ElementBase* owner = nullptr;
};
} // namespace detail

namespace detail {
// Ends the node's listening (a no-op once it has ended or its container is gone).
void cancelListener(const std::weak_ptr<ListenerNode>& node);
} // namespace detail

// ---- declarations ----

class ProviderBase {
public:
    ProviderBase(std::string name, Lifetime lifetime) : name_(std::move(name)), lifetime_(lifetime) {}
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

    const std::string& name() const { return name_; }
    Lifetime lifetime() const { return lifetime_; }

    // overrideBuild: the type-erased build given at container creation, or null.
    virtual std::unique_ptr<ElementBase> createElement(ProviderContainer& container,
                                                       std::shared_ptr<const void> overrideBuild) const = 0;

private:
    std::string name_;
    Lifetime lifetime_;
};

// Replaces a provider's build, or a service (service.h), in one container.
struct Override {
    Override(const ProviderBase* provider, std::shared_ptr<const void> build)
        : provider(provider), build(std::move(build)) {}
    Override(ServiceOverride service) : service(std::move(service)) {} // NOLINT: implicit on purpose

    const ProviderBase* provider = nullptr;
    std::shared_ptr<const void> build; // std::function<T(Ref&)>
    ServiceOverride service;
};

template <class T> class ProviderOf : public ProviderBase {
public:
    using ValueType = T;
    using ProviderBase::ProviderBase;

    Override overrideWithValue(T value) const {
        return overrideWithBuild([value = std::move(value)](Ref&) { return value; });
    }
    Override overrideWithBuild(std::function<T(Ref&)> build) const {
        return Override{this, std::make_shared<const std::function<T(Ref&)>>(std::move(build))};
    }
};

// A projection of a provider's value; see select().
template <class T, class R> struct Selection {
    const ProviderOf<T>* source;
    std::function<R(const T&)> project;
};

template <class T, class F> auto select(const ProviderOf<T>& provider, F&& projection) {
    using R = std::decay_t<std::invoke_result_t<F, const T&>>;
    return Selection<T, R>{&provider,
                           [f = std::forward<F>(projection)](const T& v) -> R { return std::invoke(f, v); }};
}

// ---- elements: a provider's instance in one container ----

namespace detail {
struct SelectionCheck {
    virtual ~SelectionCheck() = default;
    // Whether the projection differs from the one last seen (and remembers the new one).
    virtual bool changed() = 0;
};
} // namespace detail

class Ref {
public:
    explicit Ref(ElementBase& owner) : owner_(owner) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // Inside a build: the value, and a rebuild whenever it changes. Elsewhere: same as read.
    template <class T> T watch(const ProviderOf<T>& provider);
    template <class T, class R> R watch(const Selection<T, R>& selection);
    template <class T> T read(const ProviderOf<T>& provider);
    template <class N> N& notifier(const NotifierProviderBase<N>& provider);
    // A listener that lives until this provider rebuilds or is disposed.
    template <class T>
    void listen(const ProviderOf<T>& provider, std::type_identity_t<Listener<T>> listener,
                bool fireImmediately = false);
    // Runs when this provider rebuilds or is disposed.
    void onDispose(std::function<void()> callback);
    ProviderContainer& container();

private:
    ElementBase& owner_;
};

class ElementBase {
public:
    ElementBase(ProviderContainer& container, const ProviderBase& provider)
        : container_(container), provider_(provider), ref_(*this) {}
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;
    virtual ~ElementBase() = default;

    const ProviderBase& provider() const { return provider_; }
    bool observed() const { return hasListeners() || !dependents_.empty(); }

protected:
    friend class ProviderContainer;
    friend class Ref;
    friend void detail::cancelListener(const std::weak_ptr<detail::ListenerNode>& node);
    template <class> friend class Element;
    template <class> friend class Notifier;

    struct Dependency {
        ElementBase* source;
        std::uint64_t version;
        std::shared_ptr<detail::SelectionCheck> selection; // null: any change counts
    };
    // Marks a build in progress: no notification runs until the outermost build ends.
    struct BuildScope {
        explicit BuildScope(ElementBase& e) : element(e) { element.enterBuild(); }
        ~BuildScope() { element.leaveBuild(); }
        ElementBase& element;
    };
    void enterBuild();
    void leaveBuild();

    virtual void recompute() = 0;
    virtual bool hasListeners() const = 0;
    virtual void removeListener(detail::ListenerNode* node) = 0;

    // Brings the value up to date: builds it, or rebuilds it when a watched value changed.
    void ensureFresh();
    void markStale();
    void markDependentsStale();
    void track(ElementBase& source, std::shared_ptr<detail::SelectionCheck> selection);
    // Around a build: forget the previous build's listeners and callbacks, then relink dependencies.
    std::vector<Dependency> beginBuild();
    void endBuild(const std::vector<Dependency>& previous);
    void dispose();

    ProviderContainer& container_;
    const ProviderBase& provider_;
    Ref ref_;
    std::uint64_t order_ = 0;
    std::uint64_t version_ = 0; // bumped by every stored change
    std::uint64_t builds_ = 0;  // how many times the value was built
    bool built_ = false;
    bool stale_ = false;
    bool computing_ = false;
    std::exception_ptr error_;
    std::vector<Dependency> deps_;
    std::vector<ElementBase*> dependents_;
    std::vector<std::function<void()>> disposers_;
    SubscriptionBag buildSubscriptions_;
};

template <class T> class Element : public ElementBase {
public:
    using ElementBase::ElementBase;

    // The up-to-date value; rethrows the build's failure.
    const T& value() {
        ensureFresh();
        if (error_) std::rethrow_exception(error_);
        return *current_;
    }
    // The value last stored, without building or refreshing it; null before the first build.
    const T* peek() const { return current_.get(); }
    // Stores a new value unless it equals the current one.
    void set(T next);
    Subscription addListener(Listener<T> listener);

protected:
    virtual T compute() = 0;
    void recompute() override;
    bool hasListeners() const override { return !listeners_.empty(); }
    void removeListener(detail::ListenerNode* node) override;

private:
    struct Node : detail::ListenerNode {
        Listener<T> callback;
    };
    void publish(std::shared_ptr<const T> next);
    void notify(const std::shared_ptr<const T>& previous, const std::shared_ptr<const T>& next);

    std::shared_ptr<const T> current_;
    std::vector<std::shared_ptr<Node>> listeners_;
};

// ---- providers ----

// Computes its value from other providers.
template <class T> class Provider final : public ProviderOf<T> {
public:
    Provider(std::string name, Lifetime lifetime, std::function<T(Ref&)> compute)
        : ProviderOf<T>(std::move(name), lifetime), compute_(std::move(compute)) {}

    std::unique_ptr<ElementBase> createElement(ProviderContainer& container,
                                               std::shared_ptr<const void> overrideBuild) const override;

private:
    std::function<T(Ref&)> compute_;
};

// The base of every notifier: its state lives in the container's element.
template <class T> class Notifier {
public:
    using StateType = T;
    virtual ~Notifier() = default;

    // The initial state (unless the container overrides it). May watch other providers: a change
    // of those builds the state again.
    virtual T build() = 0;

    const T& state() const {
        if (!element_) throw std::logic_error("notifier used after its provider was disposed");
        return element_->value();
    }
    // Stores and notifies unless equal to the current state.
    void setState(T next) {
        if (element_) element_->set(std::move(next));
    }
    template <class F> void update(F&& builder) {
        if (element_) setState(std::forward<F>(builder)(state()));
    }
    const T& value() const { return state(); }
    void setValue(T next) { setState(std::move(next)); }
    // False once the container dropped this notifier's provider; operations then do nothing.
    bool mounted() const { return element_ != nullptr; }

protected:
    Ref& ref() {
        if (!element_) throw std::logic_error("notifier used after its provider was disposed");
        return element_->ref_;
    }
    // The state last stored, without building it; null before the first build and once disposed.
    // Readable inside build(), where state() would be a loop.
    const T* stateOrNull() const { return element_ ? element_->peek() : nullptr; }
    // A weak handle on this notifier for work that outlives the call (timers, tasks): it expires
    // with the notifier, and mounted() tells whether the container still holds it.
    template <class D> std::weak_ptr<D> weakFrom(D* derived) const {
        static_assert(std::is_base_of_v<Notifier<T>, D>);
        auto self = self_.lock();
        return self.get() == derived ? std::static_pointer_cast<D>(self) : std::shared_ptr<D>();
    }

    // This notifier as the guard of a task it detaches (detachFor): held to the task's end, and alive
    // while the container still holds it.
    TaskGuard taskGuard() const {
        return TaskGuard(self_.lock()).onlyWhile([this] { return mounted(); });
    }

    // Runs a coroutine of this notifier with the notifier held to its end, so that a container
    // dropping it meanwhile leaves it unmounted (mounted() false) rather than freed under the
    // coroutine. The public operation forwards to its body:
    //   QCoro::Task<bool> Setup::setRunning(bool on) { return held(&Setup::switchRunning, on); }
    template <class D, class R, class... P, class... A>
    QCoro::Task<R> held(QCoro::Task<R> (D::*body)(P...), A&&... args) {
        D* self = static_cast<D*>(this);
        return runHeld<R>(self_.lock(), self, body, std::decay_t<P>(std::forward<A>(args))...);
    }

private:
    template <class R, class D, class B, class... P>
    static QCoro::Task<R> runHeld([[maybe_unused]] std::shared_ptr<Notifier<T>> keep, D* self, B body,
                                  P... args) {
        if constexpr (std::is_void_v<R>)
            co_await (self->*body)(std::move(args)...);
        else
            co_return co_await (self->*body)(std::move(args)...);
    }

    template <class> friend class NotifierElement;
    Element<T>* element_ = nullptr;
    std::weak_ptr<Notifier<T>> self_;
};

template <class N> class NotifierElement final : public Element<typename N::StateType> {
    using T = typename N::StateType;

public:
    NotifierElement(ProviderContainer& container, const ProviderBase& provider, std::shared_ptr<N> notifier,
                    std::shared_ptr<const std::function<T(Ref&)>> overrideBuild)
        : Element<T>(container, provider), notifier_(std::move(notifier)),
          override_(std::move(overrideBuild)) {
        notifier_->element_ = this;
        notifier_->self_ = notifier_;
    }
    ~NotifierElement() override { notifier_->element_ = nullptr; }

    const std::shared_ptr<N>& notifier() const { return notifier_; }

protected:
    T compute() override { return override_ ? (*override_)(this->ref_) : notifier_->build(); }

private:
    std::shared_ptr<N> notifier_;
    std::shared_ptr<const std::function<T(Ref&)>> override_;
};

template <class N> class NotifierProviderBase : public ProviderOf<typename N::StateType> {
public:
    using Factory = std::function<std::shared_ptr<N>()>;
    NotifierProviderBase(std::string name, Lifetime lifetime, Factory factory)
        : ProviderOf<typename N::StateType>(std::move(name), lifetime), factory_(std::move(factory)) {}

    std::unique_ptr<ElementBase> createElement(ProviderContainer& container,
                                               std::shared_ptr<const void> overrideBuild) const override {
        using Build = const std::function<typename N::StateType(Ref&)>;
        return std::make_unique<NotifierElement<N>>(container, *this, factory_(),
                                                    std::static_pointer_cast<Build>(overrideBuild));
    }

private:
    Factory factory_;
};

template <class N> class NotifierProvider final : public NotifierProviderBase<N> {
public:
    NotifierProvider(std::string name, Lifetime lifetime)
        : NotifierProviderBase<N>(std::move(name), lifetime, [] { return std::make_shared<N>(); }) {}
    NotifierProvider(std::string name, Lifetime lifetime, typename NotifierProviderBase<N>::Factory factory)
        : NotifierProviderBase<N>(std::move(name), lifetime, std::move(factory)) {}
};

// A header's list of notifier providers is written once, as entries X(Notifier, name, lifetime) of a
// list macro: the header expands it with ORBELLE_DECLARE_NOTIFIER_PROVIDER, its .cpp with
// ORBELLE_DEFINE_NOTIFIER_PROVIDER, which names each provider after its variable. The definitions
// stay out of the header: inline ones made every includer compile the providers' elements again.
#define ORBELLE_DECLARE_NOTIFIER_PROVIDER(Notifier, name, lifetime)                                          \
    extern const NotifierProvider<Notifier> name;
#define ORBELLE_DEFINE_NOTIFIER_PROVIDER(Notifier, name, lifetime)                                           \
    const NotifierProvider<Notifier> name{#name, Lifetime::lifetime};

// The base of a notifier class without operations of its own: its writers assign `state` (or
// `value`); `initial` is its own start value.
template <class T> class ValueNotifier : public Notifier<T> {
public:
    explicit ValueNotifier(T initial = T{}) : initial_(std::move(initial)) {}
    T build() override { return initial_; }

private:
    T initial_;
};

// The base of an action: a notifier with operations and no state of its own.
class ActionNotifier : public Notifier<std::monostate> {
public:
    std::monostate build() override { return {}; }
};

// A notifier without operations of its own: its state is set from outside.
template <class T> class StateNotifier final : public Notifier<T> {
public:
    explicit StateNotifier(std::function<T(Ref&)> initial) : initial_(std::move(initial)) {}
    T build() override { return initial_(this->ref()); }

private:
    std::function<T(Ref&)> initial_;
};

template <class T> class StateProvider final : public NotifierProviderBase<StateNotifier<T>> {
public:
    StateProvider(std::string name, Lifetime lifetime, std::function<T(Ref&)> initial)
        : NotifierProviderBase<StateNotifier<T>>(
              std::move(name), lifetime, [initial] { return std::make_shared<StateNotifier<T>>(initial); }) {}
};

// One derived provider per argument (Arg needs operator<).
template <class T, class Arg> class ProviderFamily {
public:
    ProviderFamily(std::string name, Lifetime lifetime, std::function<T(Ref&, const Arg&)> compute)
        : name_(std::move(name)), lifetime_(lifetime), compute_(std::move(compute)) {}

    const Provider<T>& operator()(const Arg& arg) const {
        auto it = members_.find(arg);
        if (it == members_.end()) {
            auto compute = compute_;
            auto member = std::make_unique<Provider<T>>(
                name_, lifetime_, [compute, arg](Ref& ref) { return compute(ref, arg); });
            it = members_.emplace(arg, std::move(member)).first;
        }
        return *it->second;
    }

private:
    std::string name_;
    Lifetime lifetime_;
    std::function<T(Ref&, const Arg&)> compute_;
    mutable std::map<Arg, std::unique_ptr<Provider<T>>> members_;
};

// One notifier provider per argument; the notifier is constructed with the argument.
template <class N, class Arg> class NotifierFamily {
public:
    NotifierFamily(std::string name, Lifetime lifetime) : name_(std::move(name)), lifetime_(lifetime) {}

    const NotifierProvider<N>& operator()(const Arg& arg) const {
        auto it = members_.find(arg);
        if (it == members_.end()) {
            auto member = std::make_unique<NotifierProvider<N>>(name_, lifetime_,
                                                                [arg] { return std::make_shared<N>(arg); });
            it = members_.emplace(arg, std::move(member)).first;
        }
        return *it->second;
    }

private:
    std::string name_;
    Lifetime lifetime_;
    mutable std::map<Arg, std::unique_ptr<NotifierProvider<N>>> members_;
};

// ---- the container ----

// A container is also the newest service scope while it lives: the services it overrides (and
// the services that hold one run's state) answer for everybody until it is destroyed.
class ProviderContainer {
public:
    // Later overrides of the same provider win.
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;
    ~ProviderContainer();

    template <class T> T read(const ProviderOf<T>& provider) {
        Element<T>& element = obtain(provider);
        T value = element.value();
        afterAccess(element);
        return value;
    }
    template <class T, class R> R read(const Selection<T, R>& selection) {
        return selection.project(read(*selection.source));
    }

    // The notifier of a provider; valid while the provider lives in this container.
    template <class N> N& notifier(const NotifierProviderBase<N>& provider) { return *notifierPtr(provider); }
    // For callers that keep the notifier across awaits: check mounted() before use.
    template <class N> std::shared_ptr<N> notifierPtr(const NotifierProviderBase<N>& provider) {
        auto& element = static_cast<NotifierElement<N>&>(obtain(provider));
        element.value();
        afterAccess(element);
        return element.notifier();
    }

    template <class T>
    Subscription listen(const ProviderOf<T>& provider, std::type_identity_t<Listener<T>> listener,
                        bool fireImmediately = false);
    // Fires only when the projection changes.
    template <class T, class R>
    Subscription listen(const Selection<T, R>& selection, std::type_identity_t<Listener<R>> listener,
                        bool fireImmediately = false);

    // Builds the provider's value again now, as though something it watched had changed (a notifier
    // gets a fresh build() and its listeners the new state). A provider without an instance is left.
    void invalidate(const ProviderBase& provider);

    // Whether the provider currently has an instance here.
    bool exists(const ProviderBase& provider) const { return elements_.count(&provider) != 0; }
    // How many times the provider's current instance built its value (0 without an instance).
    std::uint64_t buildCount(const ProviderBase& provider) const {
        auto it = elements_.find(&provider);
        return it == elements_.end() ? 0 : it->second->builds_;
    }

private:
    friend class ElementBase;
    friend class Ref;
    friend void detail::cancelListener(const std::weak_ptr<detail::ListenerNode>& node);
    template <class> friend class Element;

    template <class T> Element<T>& obtain(const ProviderOf<T>& provider) {
        return static_cast<Element<T>&>(obtainBase(provider));
    }
    ElementBase& obtainBase(const ProviderBase& provider);
    void afterAccess(ElementBase& element);
    void enqueue(std::function<void()> job);
    void scheduleRefresh(ElementBase* element);
    // Runs queued notifications and refreshes watched dependents until nothing is left.
    void flush();
    void maybeScheduleDispose(ElementBase* element);
    void sweep();

    // First, so that it is made before any element and destroyed after all of them.
    ServiceScope services_;
    std::map<const ProviderBase*, std::shared_ptr<const void>> overrides_;
    std::map<const ProviderBase*, std::unique_ptr<ElementBase>> elements_;
    std::uint64_t nextOrder_ = 1;
    std::deque<std::function<void()>> queue_;
    std::map<std::uint64_t, ElementBase*> refresh_;
    bool flushing_ = false;
    int building_ = 0; // builds in progress: no flush until the outermost ends
    bool tearingDown_ = false;
    std::set<const ProviderBase*> disposeCandidates_;
    std::optional<Clock::TimerId> disposeTimer_;
};

} // namespace orbelle

#include "app/providers/provider_definitions.h"
