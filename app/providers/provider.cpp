/*
 * Keeps provider values current in two phases. A change marks the dependents stale all the way
 * down and queues those with listeners; ensureFresh() then walks up the sources, compares versions
 * and rebuilds only where a watched value really changed. flush() drives this, running queued jobs
 * before refreshes, and holds back during builds and teardown. Auto-dispose elements that nothing
 * observes are collected by a zero-delay timer, not on the spot.
 */
#include "app/providers/provider.h"

#include "app/common/errors.h"
#include "app/common/print.h"

#include <algorithm>

namespace orbelle {

// ---- subscriptions ----

void detail::cancelListener(const std::weak_ptr<ListenerNode>& weak) {
    auto node = weak.lock();
    if (!node || node->cancelled) return;
    node->cancelled = true;
    ElementBase* owner = node->owner;
    owner->removeListener(node.get());
    // The listener just removed may have been the last thing keeping an auto-dispose provider.
    owner->container_.maybeScheduleDispose(owner);
}

// ---- Ref ----

void Ref::onDispose(std::function<void()> callback) {
    owner_.disposers_.push_back(std::move(callback));
}

ProviderContainer& Ref::container() {
    return owner_.container_;
}

// ---- ElementBase ----

void ElementBase::enterBuild() {
    computing_ = true;
    // A count, because a build that watches an unbuilt provider starts another inside it: the
    // value goes 1, 2, 1, 0, and flush() waits for 0.
    ++container_.building_;
}

void ElementBase::leaveBuild() {
    computing_ = false;
    --container_.building_;
}

void ElementBase::ensureFresh() {
    // computing_ is still set when a chain of watches leads back here, so a cycle throws instead
    // of recursing without end.
    if (computing_) throw std::logic_error("provider " + provider_.name() + " depends on itself");
    if (!built_) {
        recompute();
        return;
    }
    if (!stale_) return;
    bool changed = false;
    // Sources are checked in the order they were watched, stopping at the first change: the
    // rebuild may no longer watch the later ones, so refreshing them could be wasted work.
    for (std::size_t i = 0; i < deps_.size() && !changed; ++i) {
        Dependency& dep = deps_[i];
        dep.source->ensureFresh();
        if (dep.source->version_ == dep.version) continue;
        dep.version = dep.source->version_;
        // A new version alone is not enough when a projection was watched. If the source went from
        // version 4 to 5 but the selected field is equal, no rebuild follows.
        changed = !dep.selection || dep.selection->changed();
    }
    stale_ = false;
    // A read may get here before the queued refresh does; the queue entry is then no longer
    // needed.
    container_.refresh_.erase(order_);
    if (changed) recompute();
}

void ElementBase::markStale() {
    // An element already stale has passed the mark on, so a dependent reached by two paths is
    // walked once.
    if (stale_) return;
    stale_ = true;
    // Without listeners the element just stays stale until someone reads it.
    if (hasListeners()) container_.scheduleRefresh(this);
    markDependentsStale();
}

void ElementBase::markDependentsStale() {
    const auto dependents = dependents_;
    for (ElementBase* d : dependents)
        d->markStale();
}

void ElementBase::track(ElementBase& source, std::shared_ptr<detail::SelectionCheck> selection) {
    deps_.push_back(Dependency{&source, source.version_, std::move(selection)});
    // deps_ gets an entry per watch, but the back link is kept single, so endBuild() can unlink
    // with one erase.
    if (std::find(source.dependents_.begin(), source.dependents_.end(), this) == source.dependents_.end())
        source.dependents_.push_back(this);
}

// The callbacks are moved out first, so one that registers another doesn't alter the list being
// run. Old sources keep their back links until endBuild(), and so still count as observed while
// the new build runs.
std::vector<ElementBase::Dependency> ElementBase::beginBuild() {
    auto disposers = std::move(disposers_);
    disposers_.clear();
    for (auto& d : disposers)
        d();
    buildSubscriptions_.clear();
    std::vector<Dependency> previous = std::move(deps_);
    deps_.clear();
    return previous;
}

// Drops the links the new build didn't renew. If it watched A and B before and B and C now, A
// loses its link and may become due for disposal.
void ElementBase::endBuild(const std::vector<Dependency>& previous) {
    for (const Dependency& old : previous) {
        ElementBase* source = old.source;
        bool kept = std::any_of(deps_.begin(), deps_.end(),
                                [source](const Dependency& d) { return d.source == source; });
        if (kept) continue;
        auto& list = source->dependents_;
        auto it = std::find(list.begin(), list.end(), this);
        if (it == list.end()) continue; // already unlinked (listed twice before)
        list.erase(it);
        container_.maybeScheduleDispose(source);
    }
}

void ElementBase::dispose() {
    // As before a build that watches nothing: disposers run, own listeners end, sources unlinked.
    std::vector<Dependency> previous = beginBuild();
    endBuild(previous);
    container_.refresh_.erase(order_);
}

// ---- ProviderContainer ----

const Service<ProviderContainer> stateContainerService{
    "stateContainer", []() -> std::shared_ptr<ProviderContainer> { return nullptr; }};

namespace {
std::vector<ServiceOverride> serviceOverridesOf(ProviderContainer& self, std::vector<Override>& overrides) {
    // The container registers itself as the state container service, ahead of the service
    // overrides passed in.
    std::vector<ServiceOverride> services{stateContainerService.overrideWith(self)};
    for (auto& o : overrides)
        if (o.service.service) services.push_back(std::move(o.service));
    return services;
}
} // namespace

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : services_(serviceOverridesOf(*this, overrides), ServiceScope::Runs::hold) {
    for (auto& o : overrides)
        if (o.provider) overrides_[o.provider] = std::move(o.build);
}

ProviderContainer::~ProviderContainer() {
    // Set first, so the disposals below neither send notifications nor start a new dispose timer.
    tearingDown_ = true;
    cancelAppTimer(disposeTimer_);
    // Newest first, so a provider goes before the ones it was built from.
    std::vector<ElementBase*> order;
    for (auto& [provider, element] : elements_)
        order.push_back(element.get());
    std::sort(order.begin(), order.end(),
              [](ElementBase* a, ElementBase* b) { return a->order_ > b->order_; });
    for (ElementBase* e : order)
        e->dispose();
    // Elements are freed only after all are disposed, because endBuild() follows raw pointers to
    // other elements.
    elements_.clear();
}

ElementBase& ProviderContainer::obtainBase(const ProviderBase& provider) {
    auto it = elements_.find(&provider);
    if (it != elements_.end()) return *it->second;
    auto o = overrides_.find(&provider);
    auto element = provider.createElement(*this, o == overrides_.end() ? nullptr : o->second);
    element->order_ = nextOrder_++;
    return *elements_.emplace(&provider, std::move(element)).first->second;
}

// A plain read adds no observer, so an auto-dispose element built for it becomes a candidate at
// once. The flush then delivers what was held back during the build.
void ProviderContainer::afterAccess(ElementBase& element) {
    maybeScheduleDispose(&element);
    flush();
}

void ProviderContainer::enqueue(std::function<void()> job) {
    queue_.push_back(std::move(job));
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    auto it = elements_.find(&provider);
    if (it == elements_.end()) return;
    ElementBase& element = *it->second;
    refresh_.erase(element.order_);
    // Calls recompute() directly because ensureFresh() would return early for a value that isn't
    // stale.
    element.recompute();
    flush();
}

void ProviderContainer::scheduleRefresh(ElementBase* element) {
    refresh_[element->order_] = element;
}

void ProviderContainer::flush() {
    // A nested call returns at once; the outer loop picks up whatever was queued meanwhile.
    if (flushing_ || building_ > 0 || tearingDown_) return;
    flushing_ = true;
    for (;;) {
        std::function<void()> job;
        if (!queue_.empty()) {
            job = std::move(queue_.front());
            queue_.pop_front();
        } else if (!refresh_.empty()) {
            ElementBase* element = refresh_.begin()->second;
            // Removed before it runs, so the element can be queued again if it goes stale during
            // its own refresh. The map is keyed by creation number, so the oldest goes first.
            refresh_.erase(refresh_.begin());
            job = [element] { element->ensureFresh(); };
        } else {
            break;
        }
        try {
            job();
        } catch (...) {
            // One failing listener must not keep the others from hearing.
            commonPrint().log("Provider notification failed: " + compactError(std::current_exception()),
                              LogLevel::warning);
        }
    }
    flushing_ = false;
}

void ProviderContainer::maybeScheduleDispose(ElementBase* element) {
    if (tearingDown_ || element->provider().lifetime() != Lifetime::autoDispose || element->observed())
        return;
    // The provider is stored rather than the element, so sweep() can look it up again and find it
    // already gone. One timer serves all candidates waiting.
    disposeCandidates_.insert(&element->provider());
    if (!disposeTimer_)
        disposeTimer_ = appClock().startTimer(std::chrono::milliseconds(0), [this] {
            disposeTimer_.reset();
            sweep();
        });
}

void ProviderContainer::sweep() {
    while (!disposeCandidates_.empty()) {
        const ProviderBase* provider = *disposeCandidates_.begin();
        disposeCandidates_.erase(disposeCandidates_.begin());
        auto it = elements_.find(provider);
        // Something may have started to observe it since it became a candidate.
        if (it == elements_.end() || it->second->observed()) continue;
        std::unique_ptr<ElementBase> element = std::move(it->second);
        // Taken out of the map before dispose(), so a callback that reads this provider gets a new
        // element, not the one being ended. If A was the last to watch B, disposing A adds B, and
        // this same loop drops it too.
        elements_.erase(it);
        element->dispose(); // may add its sources as candidates
    }
}

} // namespace orbelle
