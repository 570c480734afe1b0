// The state container's template definitions: how an element stores, recomputes and publishes its
// value, and how a Ref reads and watches. Included at the end of provider.h; include that instead.
#pragma once

#include "app/providers/provider.h"

namespace orbelle {

// Values enter an element through set, which returns early on a value equal to the current one, or
// through recompute, which runs compute. Both hand a good result to publish, which swaps the
// shared pointer, raises the version, marks dependents stale and queues the listener calls; set
// then flushes that queue, while recompute does not. A Ref that watches while its owner is
// computing records a dependency, and at other times it only reports the access to the container.
template <class T> void Element<T>::set(T next) {
    if (built_ && !error_ && current_ && *current_ == next) return;
    built_ = true;
    error_ = nullptr;
    publish(std::make_shared<const T>(std::move(next)));
    container_.flush();
}

// The old dependencies are taken out before compute runs and handed to endBuild afterwards,
// whether compute returned or threw.
template <class T> void Element<T>::recompute() {
    ++builds_;
    std::vector<Dependency> previous = beginBuild();
    std::shared_ptr<const T> next;
    std::exception_ptr error;
    {
        // The inner braces end the scope before endBuild runs. Catching inside them keeps an
        // exception from skipping endBuild and the flags below.
        BuildScope scope(*this);
        try {
            next = std::make_shared<const T>(compute());
        } catch (...) {
            error = std::current_exception();
        }
    }
    endBuild(previous);
    built_ = true;
    stale_ = false;
    // A failed build leaves current_ untouched and queues no listener calls, but dependents still
    // go stale.
    if (error) {
        error_ = error;
        ++version_;
        markDependentsStale();
        return;
    }
    error_ = nullptr;
    publish(std::move(next));
}

// With version 4 holding 10, publishing 10 again leaves version 4, and publishing 12 makes it 5.
template <class T> void Element<T>::publish(std::shared_ptr<const T> next) {
    if (current_ && *current_ == *next) return; // an equal value is not news
    std::shared_ptr<const T> previous = std::exchange(current_, std::move(next));
    ++version_;
    markDependentsStale();
    // The first value has no predecessor, so it notifies nobody.
    if (previous && !listeners_.empty()) {
        std::shared_ptr<const T> now = current_;
        // The queued call owns both pointers, so listeners get this publication's pair even if
        // current_ is replaced before the queue runs.
        container_.enqueue([this, previous, now] { notify(previous, now); });
    }
}

template <class T>
void Element<T>::notify(const std::shared_ptr<const T>& previous, const std::shared_ptr<const T>& next) {
    // A callback may add or remove listeners, which would invalidate iterators into listeners_. A
    // node added meanwhile waits for the next notification, and one flagged cancelled by an
    // earlier callback is skipped.
    const auto snapshot = listeners_;
    for (const auto& node : snapshot)
        if (!node->cancelled) node->callback(previous.get(), *next);
}

template <class T> Subscription Element<T>::addListener(Listener<T> listener) {
    auto node = std::make_shared<Node>();
    node->owner = this;
    node->callback = std::move(listener);
    listeners_.push_back(node);
    std::weak_ptr<detail::ListenerNode> weak = node;
    return Subscription([weak] { detail::cancelListener(weak); }, node);
}

template <class T> void Element<T>::removeListener(detail::ListenerNode* node) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
        if (it->get() == node) {
            // The erase invalidates the iterator, so the loop must end here; an unknown node
            // changes nothing.
            listeners_.erase(it);
            return;
        }
}

template <class T>
std::unique_ptr<ElementBase> Provider<T>::createElement(ProviderContainer& container,
                                                        std::shared_ptr<const void> overrideBuild) const {
    struct DerivedElement final : Element<T> {
        DerivedElement(ProviderContainer& c, const ProviderBase& p, std::function<T(Ref&)> compute)
            : Element<T>(c, p), compute_(std::move(compute)) {}
        T compute() override { return compute_(this->ref_); }
        std::function<T(Ref&)> compute_;
    };
    using Build = const std::function<T(Ref&)>;
    // The override comes type-erased and static_pointer_cast does not check it, so it must point
    // to a std::function<T(Ref&)> for this same T.
    auto build = overrideBuild ? *std::static_pointer_cast<Build>(overrideBuild) : compute_;
    return std::make_unique<DerivedElement>(container, *this, std::move(build));
}

namespace detail {
// Compares projections, not whole source values. If last is 3, a source that still projects to 3
// gives false; one that projects to 4 gives true, and 4 becomes the new baseline.
template <class T, class R> struct SelectionCheckOf final : SelectionCheck {
    SelectionCheckOf(Element<T>& source, std::function<R(const T&)> project, R last)
        : source(source), project(std::move(project)), last(std::move(last)) {}
    bool changed() override {
        try {
            R now = project(source.value());
            if (now == last) return false;
            last = std::move(now);
        } catch (...) {
            // a failed source: let the dependent rebuild and see the failure
        }
        return true;
    }
    Element<T>& source;
    std::function<R(const T&)> project;
    R last;
};
} // namespace detail

template <class T> T Ref::watch(const ProviderOf<T>& provider) {
    Element<T>& source = owner_.container_.obtain(provider);
    // Copied before afterAccess, so the result does not depend on what the container does with the
    // element next.
    T value = source.value();
    if (owner_.computing_)
        owner_.track(source, nullptr);
    else
        owner_.container_.afterAccess(source);
    return value;
}

template <class T, class R> R Ref::watch(const Selection<T, R>& selection) {
    Element<T>& source = owner_.container_.obtain(*selection.source);
    R projected = selection.project(source.value());
    if (owner_.computing_)
        owner_.track(source,
                     std::make_shared<detail::SelectionCheckOf<T, R>>(source, selection.project, projected));
    else
        owner_.container_.afterAccess(source);
    return projected;
}

template <class T> T Ref::read(const ProviderOf<T>& provider) {
    return owner_.container_.read(provider);
}

template <class N> N& Ref::notifier(const NotifierProviderBase<N>& provider) {
    return owner_.container_.notifier(provider);
}

template <class T>
void Ref::listen(const ProviderOf<T>& provider, std::type_identity_t<Listener<T>> listener,
                 bool fireImmediately) {
    // The owner keeps the subscription, so the caller gets no handle to cancel.
    owner_.buildSubscriptions_.add(owner_.container_.listen(provider, std::move(listener), fireImmediately));
}

template <class T>
Subscription ProviderContainer::listen(const ProviderOf<T>& provider,
                                       std::type_identity_t<Listener<T>> listener, bool fireImmediately) {
    Element<T>& element = obtain(provider);
    const T& current = element.value();
    // Listeners must accept a null previous value here. A listener that throws in this call is
    // never registered.
    if (fireImmediately) listener(nullptr, current);
    Subscription subscription = element.addListener(std::move(listener));
    flush();
    return subscription;
}

template <class T, class R>
Subscription ProviderContainer::listen(const Selection<T, R>& selection,
                                       std::type_identity_t<Listener<R>> listener, bool fireImmediately) {
    Element<T>& element = obtain(*selection.source);
    auto last = std::make_shared<R>(selection.project(element.value()));
    if (fireImmediately) listener(nullptr, *last);
    auto project = selection.project;
    // Copies of this callback share one baseline through last. If it is 5, a change projecting to
    // 5 stays silent, and one projecting to 7 calls the listener with 5 and 7.
    return listen(*selection.source, [last, project, listener](const T*, const T& next) {
        R now = project(next);
        if (now == *last) return;
        R previous = std::exchange(*last, std::move(now));
        listener(&previous, *last);
    });
}

} // namespace orbelle
