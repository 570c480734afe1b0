// What a plain manager's later work (a timer, a callback after the frame, a task that waits) checks
// before it touches the manager: a watch on its life, which ends when the manager is destroyed.
//
//   std::weak_ptr<const void> alive = life_.watch();
//   co_await ...;
//   if (alive.expired()) co_return;
#pragma once

#include <memory>

namespace orbelle {

class Lifeline {
public:
    Lifeline() = default;
    Lifeline(const Lifeline&) = delete;
    Lifeline& operator=(const Lifeline&) = delete;

    std::weak_ptr<const void> watch() const { return life_; }

private:
    std::shared_ptr<const char> life_ = std::make_shared<const char>();
};

} // namespace orbelle
