// A path provider for the stores under test: hands back a fixed path.
#pragma once

#include <QCoroTask>

#include <string>

namespace orbelle::test {

inline QCoro::Task<std::string> pathTask(std::string p) {
    co_return p;
}

} // namespace orbelle::test
