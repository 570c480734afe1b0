// A core handler that answers each call from a script, for tests that need no core process.
#pragma once

#include "app/core/core_handler.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle::test {

// Answers are used up in the order they were queued, whatever method is called. The entries of
// methods and arguments at one index belong to the same call.
class ScriptedHandler final : public CoreHandlerInterface {
public:
    using Answer = std::function<Json()>;
    std::deque<Answer> answers;
    std::vector<CoreMethod> methods;
    std::vector<Json> arguments;

    void answer(Json value) {
        answers.push_back([value] { return value; });
    }
    // The error is copied as type E, so pass the exact type that the test expects to catch.
    template <class E> void fail(E error) {
        answers.push_back([error]() -> Json { throw error; });
    }

    QCoro::Task<Json> invokeMethod(CoreMethod method, Json args,
                                   std::optional<std::chrono::milliseconds>) override {
        methods.push_back(method);
        arguments.push_back(std::move(args));
        if (answers.empty())
            throw std::logic_error("no answer scripted for " + std::string(wireName(method)));
        // Taken off the queue before it runs, so an answer that throws is used up as well.
        Answer next = answers.front();
        answers.pop_front();
        co_return next();
    }
};

} // namespace orbelle::test
