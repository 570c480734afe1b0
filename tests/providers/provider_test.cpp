/*
 * Pins down how providers, notifiers and subscriptions behave inside a ProviderContainer.
 * Providers are constant descriptors, while the state built from them belongs to a container. A
 * test typically subscribes or reads, changes state through container.notifier(), then checks what
 * listeners heard or how often a build ran. A change flows from a notifier to the derived
 * providers that watched it, and on to their listeners if the result differs. The checks follow
 * setState with no wait, because recomputing and notifying finish inside that call; dropping an
 * unobserved provider instead takes a turn of the clock.
 */
#include "app/providers/provider.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

struct Props {
    bool showTrayTitle = false;
    std::string locale = "en";
    int counter = 0;
    // Memberwise equality: a change to counter alone already makes a different Props, even when
    // locale and showTrayTitle stay the same.
    bool operator==(const Props&) const = default;
};

class PropsSetting : public Notifier<Props> {
public:
    Props build() override { return Props{}; }
    void setLocale(const std::string& locale) {
        // The lambda gets a copy of the current Props and returns it with one field replaced, so
        // the other fields survive. It borrows locale by reference, which holds because update
        // runs it before returning.
        update([&](Props p) {
            p.locale = locale;
            return p;
        });
    }
};

class Counter : public Notifier<int> {
public:
    int build() override { return 0; }
    // Works like a post-increment: with state 41 it returns 41 and leaves 42.
    int add() {
        const int before = state();
        setState(before + 1);
        return before;
    }
};

// Shared by the tests below, yet a setState in one test does not reach the next, since each test
// makes its own container.
const NotifierProvider<PropsSetting> propsProvider{"propsProvider", Lifetime::keepAlive};
const NotifierProvider<Counter> counterProvider{"counterProvider", Lifetime::keepAlive};
const StateProvider<int> otherProvider{"otherProvider", Lifetime::keepAlive, [](Ref&) { return 0; }};

// Keeps what a listener was told, in order. The listener captures this, so a Recorder must stay in
// place and outlive its subscription; the tests declare it before the Subscription, which is
// therefore destroyed first.
template <class T> struct Recorder {
    std::vector<std::pair<std::optional<T>, T>> calls;
    Listener<T> listener() {
        return [this](const T* previous, const T& next) {
            // Copies both values, so they can be checked after the state has moved on. A null
            // previous, meaning there was no earlier value, is stored as nullopt.
            calls.emplace_back(previous ? std::optional<T>(*previous) : std::nullopt, next);
        };
    }
};

// A service a container can stand in for, and a provider that reads it.
const Service<std::string> containerGreetingService{"containerGreeting",
                                                    [] { return std::make_shared<std::string>("default"); }};
// Asks the service while building, so the result depends on the override in force at that moment.
const Provider<std::string> greetingProvider{"greetingProvider", Lifetime::autoDispose,
                                             [](Ref&) { return containerGreetingService.get(); }};

TEST(Provider, AContainerGivesItsServicesAndIsTheNewestContainerWhileItLives) {
    test::FakeClock clock;
    {
        ProviderContainer outer(
            {containerGreetingService.overrideWithValue("outer"), otherProvider.overrideWithValue(3)});
        EXPECT_EQ(outer.read(greetingProvider), "outer");
        EXPECT_EQ(outer.read(otherProvider), 3);
        EXPECT_EQ(stateContainerService.overridden(), &outer);
        {
            ProviderContainer inner;
            EXPECT_EQ(inner.read(greetingProvider), "outer"); // passed on from the older container
            EXPECT_EQ(stateContainerService.overridden(), &inner);
        }
        // Containers nest like a stack: when inner ends, outer is the newest again, and once outer
        // ends too the service holds nullptr.
        EXPECT_EQ(stateContainerService.overridden(), &outer);
    }
    EXPECT_EQ(stateContainerService.overridden(), nullptr);
    // The temporary container lives until the end of this full expression, long enough for the
    // read. With no override left, the service's own factory supplies the text.
    EXPECT_EQ(ProviderContainer().read(greetingProvider), "default");
}

TEST(Provider, InvalidateBuildsANotifierAgainAndItsListenersHearTheNewState) {
    test::FakeClock clock;
    ProviderContainer container;
    container.notifier(counterProvider).add();
    container.notifier(counterProvider).add();
    // Subscribed after two add() calls have brought the state to 2, so the recorder holds nothing
    // from them and its single entry must come from invalidate.
    Recorder<int> heard;
    Subscription s = container.listen(counterProvider, heard.listener());
    // Taken as a baseline, so the check counts the rebuild alone and does not depend on how many
    // builds came before.
    const auto builds = container.buildCount(counterProvider);
    container.invalidate(counterProvider);
    EXPECT_EQ(container.buildCount(counterProvider), builds + 1);
    EXPECT_EQ(container.read(counterProvider), 0); // build() again, not the stored 2
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_EQ(heard.calls[0].second, 0);
    // A provider without an instance stays without one.
    container.invalidate(otherProvider);
    EXPECT_FALSE(container.exists(otherProvider));
}

TEST(Provider, UpdateStoresAndNotifiesOnlyADifferentValue) {
    ProviderContainer container;
    Recorder<int> rec;
    // Calls the listener from within listen with the current value 0 and a null previous, which is
    // why one entry is there before any change.
    Subscription s = container.listen(counterProvider, rec.listener(), /*fireImmediately=*/true);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, std::nullopt);
    EXPECT_EQ(rec.calls[0].second, 0);

    auto& counter = container.notifier(counterProvider);
    EXPECT_EQ(counter.add(), 0);
    counter.update([](int v) { return v; }); // equal: nobody hears
    // Also equal, since add() has already moved the state from 0 to 1. The count stays at two: the
    // immediate call and the step from 0 to 1.
    counter.setState(1);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[1].first, 0);
    EXPECT_EQ(rec.calls[1].second, 1);
    EXPECT_EQ(container.read(counterProvider), 1);
}

TEST(Provider, ADerivedProviderRecomputesOnlyWhenWhatItReadChanged) {
    // Counts runs of the build function, which a listener cannot show: a recompute with an equal
    // result notifies nobody.
    int computes = 0;
    const Provider<bool> isEven{"isEven", Lifetime::autoDispose, [&](Ref& ref) {
                                    ++computes;
                                    return ref.watch(counterProvider) % 2 == 0;
                                }};
    ProviderContainer container;
    Recorder<bool> rec;
    Subscription s = container.listen(isEven, rec.listener());
    EXPECT_EQ(computes, 1);

    container.notifier(otherProvider).setState(5); // not read by isEven
    EXPECT_EQ(computes, 1);

    // The listener keeps isEven observed, so it recomputes within this call without a read. 1 is
    // odd, so the result goes from true to false and is heard.
    container.notifier(counterProvider).setState(1);
    EXPECT_EQ(computes, 2);
    container.notifier(counterProvider).setState(3); // recomputed, still odd: no notification
    EXPECT_EQ(computes, 3);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (std::pair<std::optional<bool>, bool>{true, false}));
}

TEST(Provider, ADiamondSettlesOnceWithoutMixingOldAndNewValues) {
    const Provider<int> doubled{"doubled", Lifetime::autoDispose,
                                [](Ref& ref) { return ref.watch(counterProvider) * 2; }};
    const Provider<int> tripled{"tripled", Lifetime::autoDispose,
                                [](Ref& ref) { return ref.watch(counterProvider) * 3; }};
    // Records the pair seen by every run of sum. If sum ran after just one branch had settled, a
    // mixed pair such as (4, 0) or (0, 6) would appear here.
    std::vector<std::pair<int, int>> seen;
    const Provider<int> sum{"sum", Lifetime::autoDispose, [&](Ref& ref) {
                                int a = ref.watch(doubled), b = ref.watch(tripled);
                                seen.emplace_back(a, b);
                                return a + b;
                            }};
    ProviderContainer container;
    Recorder<int> rec;
    Subscription s = container.listen(sum, rec.listener());
    container.notifier(counterProvider).setState(2);
    // The first pair comes from listen with the counter at 0, the second from setState(2): 2 * 2 =
    // 4 and 2 * 3 = 6. The listener hears just the second result, 4 + 6 = 10.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {4, 6}}));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].second, 10);
}

TEST(Provider, ASelectListenerHearsOnlyChangesOfItsProjection) {
    ProviderContainer container;
    Recorder<std::string> rec;
    Subscription s = container.listen(select(propsProvider, &Props::locale), rec.listener());
    auto& props = container.notifier(propsProvider);
    // Changes two fields, so the Props value as a whole differs, but the projected locale is still
    // "en" and the listener stays silent.
    props.update([](Props p) {
        p.showTrayTitle = true;
        ++p.counter;
        return p;
    });
    EXPECT_TRUE(rec.calls.empty());
    props.setLocale("fr");
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (std::pair<std::optional<std::string>, std::string>{"en", "fr"}));
    EXPECT_EQ(container.read(select(propsProvider, &Props::locale)), "fr");
}

TEST(Provider, WatchingAProjectionRebuildsOnlyWhenItChanges) {
    int computes = 0;
    const Provider<std::string> title{"title", Lifetime::autoDispose, [&](Ref& ref) {
                                          ++computes;
                                          return ref.watch(select(propsProvider, &Props::showTrayTitle))
                                                     ? "shown"
                                                     : "hidden";
                                      }};
    ProviderContainer container;
    // The listener does nothing; the subscription is there to keep title observed, so that it
    // recomputes as soon as its projection changes.
    Subscription s = container.listen(title, [](const std::string*, const std::string&) {});
    // Replaces the stored Props, but showTrayTitle is still false, so the build count remains at
    // one.
    container.notifier(propsProvider).setLocale("ja");
    EXPECT_EQ(computes, 1);
    container.notifier(propsProvider).update([](Props p) {
        p.showTrayTitle = true;
        return p;
    });
    EXPECT_EQ(computes, 2);
    EXPECT_EQ(container.read(title), "shown");
}

TEST(Provider, DependenciesFollowWhatTheLastBuildRead) {
    int computes = 0;
    const Provider<int> pick{"pick", Lifetime::autoDispose, [&](Ref& ref) {
                                 ++computes;
                                 // Reads otherProvider only while the counter is 0. With the
                                 // counter at 1 the build returns -1 without touching it, and that
                                 // build's reads replace the earlier dependencies.
                                 return ref.watch(counterProvider) == 0 ? ref.watch(otherProvider) : -1;
                             }};
    ProviderContainer container;
    Subscription s = container.listen(pick, [](const int*, const int&) {});
    container.notifier(otherProvider).setState(7);
    EXPECT_EQ(container.read(pick), 7);
    container.notifier(counterProvider).setState(1); // no longer reads otherProvider
    // Taken after the rebuild caused by the counter, so a further increase could come only from
    // otherProvider.
    const int before = computes;
    container.notifier(otherProvider).setState(8);
    EXPECT_EQ(computes, before);
}

TEST(Provider, FamiliesGiveOneProviderPerArgument) {
    class Loading : public Notifier<bool> {
    public:
        explicit Loading(std::string tag) : tag_(std::move(tag)) {}
        bool build() override { return tag_ == "on"; }

    private:
        std::string tag_;
    };
    // No factory is passed, so the family argument reaches Loading's constructor as the tag: "on"
    // builds true and "off" builds false.
    const NotifierFamily<Loading, std::string> loadingProvider{"loadingProvider", Lifetime::keepAlive};
    const ProviderFamily<int, int> timesProvider{
        "timesProvider", Lifetime::autoDispose,
        [](Ref& ref, const int& n) { return ref.watch(counterProvider) * n; }};
    // Compares addresses: equal arguments must give the very same provider object, not just an
    // equal one.
    EXPECT_EQ(&loadingProvider("on"), &loadingProvider("on"));
    EXPECT_NE(&loadingProvider("on"), &loadingProvider("off"));

    ProviderContainer container;
    EXPECT_TRUE(container.read(loadingProvider("on")));
    EXPECT_FALSE(container.read(loadingProvider("off")));
    container.notifier(loadingProvider("off")).setState(true);
    EXPECT_TRUE(container.read(loadingProvider("on")));
    container.notifier(counterProvider).setState(2);
    // The argument is the factor: with the counter at 2, timesProvider(3) gives 6 and
    // timesProvider(5) gives 10.
    EXPECT_EQ(container.read(timesProvider(3)), 6);
    EXPECT_EQ(container.read(timesProvider(5)), 10);
}

TEST(Provider, OverridesGiveStartValuesAndKeepTheNotifiersOperations) {
    const Provider<int> plusOne{"plusOne", Lifetime::autoDispose,
                                [](Ref& ref) { return ref.watch(counterProvider) + 1; }};
    ProviderContainer container(
        {counterProvider.overrideWithValue(41),
         plusOne.overrideWithBuild([](Ref& ref) { return ref.watch(counterProvider) * 100; })});
    EXPECT_EQ(container.read(counterProvider), 41);
    // The override replaces the start value, not the notifier, so add() still works: it returns 41
    // and leaves 42.
    EXPECT_EQ(container.notifier(counterProvider).add(), 41);
    // The replacement build watches the overridden counter: 42 * 100 = 4200, where the original
    // build would give 43.
    EXPECT_EQ(container.read(plusOne), 4200);

    // Made while the first container is still alive, yet it reads 0: provider overrides stay with
    // their container, unlike the service override that the nested container above passes on.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(counterProvider), 0);
}

TEST(Provider, AutoDisposeDropsUnobservedProvidersOnTheNextTurn) {
    test::FakeClock clock; // before the container: its disposal timer lives here
    int disposed = 0;
    class Query : public Notifier<std::string> {
    public:
        explicit Query(int* disposed) : disposed_(disposed) {}
        std::string build() override {
            // Captures the counter's pointer by value instead of this, so the callback does not
            // depend on the Query object when it runs.
            ref().onDispose([d = disposed_] { ++*d; });
            return "";
        }

    private:
        int* disposed_;
    };
    // Query's constructor needs an argument, so the provider is given a factory.
    const NotifierProvider<Query> queryProvider{"queryProvider", Lifetime::autoDispose,
                                                [&] { return std::make_shared<Query>(&disposed); }};
    const StateProvider<int> kept{"kept", Lifetime::keepAlive, [](Ref&) { return 1; }};
    ProviderContainer container;
    {
        Subscription s = container.listen(queryProvider, [](const std::string*, const std::string&) {});
        container.notifier(queryProvider).setState("vpn");
        // Advancing by zero still runs what is due now, so this is the turn on which an unobserved
        // provider would be dropped.
        clock.advance(0ms);
        EXPECT_TRUE(container.exists(queryProvider)); // still listened to
    }
    auto held = container.notifierPtr(kept);
    // A plain read leaves no subscription, so what keeps this provider past the next turn is its
    // keepAlive lifetime.
    container.read(kept);
    clock.advance(0ms);
    EXPECT_FALSE(container.exists(queryProvider));
    EXPECT_EQ(disposed, 1);
    EXPECT_TRUE(container.exists(kept));
    EXPECT_EQ(container.read(queryProvider), ""); // built again from its initial value
    EXPECT_TRUE(held->mounted());
}

TEST(Provider, ASubscriptionEndsWithItsOwner) {
    ProviderContainer container;
    int calls = 0;
    {
        Subscription s = container.listen(counterProvider, [&](const int*, const int&) { ++calls; });
        container.notifier(counterProvider).setState(1);
        // Moving hands over the registration: the listener goes on hearing changes, and it ends
        // when moved is destroyed, not when s is.
        Subscription moved = std::move(s);
        container.notifier(counterProvider).setState(2);
        EXPECT_TRUE(moved.active());
    }
    container.notifier(counterProvider).setState(3);
    // Heard 1 and 2; the 3 was set after the scope had closed.
    EXPECT_EQ(calls, 2);
    Subscription outlives;
    {
        ProviderContainer shortLived;
        // The container goes before its subscription here. The handle remains valid to ask and
        // then reports itself inactive.
        outlives = shortLived.listen(counterProvider, [](const int*, const int&) {});
    }
    EXPECT_FALSE(outlives.active());
}

TEST(Provider, AListenerMayChangeStateAndEveryoneHearsInOrder) {
    ProviderContainer container;
    std::vector<std::string> log;
    Subscription a = container.listen(counterProvider, [&](const int*, const int& v) {
        log.push_back("counter " + std::to_string(v));
        // Changes another provider in the middle of a notification round. That change is heard
        // after the round ends, so "second 1" comes before "other 10", where 10 is 1 * 10.
        container.notifier(otherProvider).setState(v * 10);
    });
    Subscription b = container.listen(
        otherProvider, [&](const int*, const int& v) { log.push_back("other " + std::to_string(v)); });
    Subscription c = container.listen(
        counterProvider, [&](const int*, const int& v) { log.push_back("second " + std::to_string(v)); });
    container.notifier(counterProvider).setState(1);
    EXPECT_EQ(log, (std::vector<std::string>{"counter 1", "second 1", "other 10"}));
}

TEST(Provider, BuildFailuresAndCyclesReachTheReader) {
    const Provider<int> broken{"broken", Lifetime::autoDispose,
                               [](Ref&) -> int { throw std::runtime_error("no core"); }};
    ProviderContainer container;
    EXPECT_THROW(container.read(broken), std::runtime_error);

    // Lets the lambda refer to the provider being defined. It is dereferenced when the build runs,
    // so it must be set before the read below.
    const Provider<int>* self = nullptr;
    const Provider<int> loop{"loop", Lifetime::autoDispose, [&](Ref& ref) { return ref.watch(*self) + 1; }};
    self = &loop;
    // The cycle is reported as an exception from read instead of recursing without end.
    EXPECT_THROW(container.read(loop), std::logic_error);
}

} // namespace
} // namespace orbelle
