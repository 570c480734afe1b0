#include "app/common/service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orbelle {
namespace {

struct Greeter {
    explicit Greeter(std::string word = "hello") : word(std::move(word)) {}
    std::string word;
};

const Service<Greeter> greeterService{"greeter"};

// Counts its instances, so a test sees when a scope's own instance goes.
struct RunCounter {
    static inline int alive = 0;
    RunCounter() { ++alive; }
    ~RunCounter() { --alive; }
    int hits = 0;
};

const Service<RunCounter> runCounterService{"runCounter", ServiceBase::Reach::scope};

TEST(ServiceScope, TheNewestLiveOverrideAnswersAndEachEndsWithItsScope) {
    Greeter& own = greeterService.get();
    EXPECT_EQ(own.word, "hello");
    EXPECT_EQ(greeterService.overridden(), nullptr);

    Greeter outer("outer"), inner("inner"), later("later");
    auto outerScope = std::make_unique<ServiceScope>(std::vector{greeterService.overrideWith(outer)});
    EXPECT_EQ(&greeterService.get(), &outer);
    {
        ServiceScope innerScope({greeterService.overrideWith(inner)});
        EXPECT_EQ(&greeterService.get(), &inner);
        ServiceScope unrelated; // a scope without the service passes the lookup on
        EXPECT_EQ(&greeterService.get(), &inner);
        unrelated.provide(greeterService.overrideWith(later));
        EXPECT_EQ(&greeterService.get(), &later);
    }
    EXPECT_EQ(&greeterService.get(), &outer);
    // Scopes may end out of order: the one that remains still answers.
    ServiceScope last({greeterService.overrideWithValue(Greeter("value"))});
    outerScope.reset();
    EXPECT_EQ(greeterService.get().word, "value");
}

TEST(ServiceScope, AProcessServiceIsMadeOnceAndOutlivesScopes) {
    Greeter* first = nullptr;
    {
        ServiceScope scope;
        first = &greeterService.get();
    }
    EXPECT_EQ(&greeterService.get(), first);
}

TEST(ServiceScope, AServiceOfOneRunLivesInTheNewestScopeThatHoldsRunsAndGoesWithIt) {
    const int before = RunCounter::alive;
    {
        ServiceScope run({}, ServiceScope::Runs::hold);
        ServiceScope fake; // passes runs on: the instance goes to `run`
        runCounterService.get().hits = 1;
        {
            ServiceScope inner({}, ServiceScope::Runs::hold); // the instance is older: it still answers
            EXPECT_EQ(runCounterService.get().hits, 1);
        }
        EXPECT_EQ(RunCounter::alive, before + 1);
    }
    EXPECT_EQ(RunCounter::alive, before);
    {
        ServiceScope fresh({}, ServiceScope::Runs::hold);
        EXPECT_EQ(runCounterService.get().hits, 0); // nothing of the previous run is left
        ServiceScope own({runCounterService.overrideWithNew()});
        runCounterService.get().hits = 5;
        EXPECT_EQ(RunCounter::alive, before + 2);
    }
    EXPECT_EQ(RunCounter::alive, before);
}

TEST(ServiceScope, AServiceWithoutAnInstanceIsAnError) {
    const Service<Greeter> none{"none", []() -> std::shared_ptr<Greeter> { return nullptr; }};
    EXPECT_THROW(none.get(), std::logic_error);
    Greeter given;
    ServiceScope scope({none.overrideWith(given)});
    EXPECT_EQ(&none.get(), &given);
}

} // namespace
} // namespace orbelle
