// Where one small record survives a restart: the preferences in the program, memory in a test.
#pragma once

#include <QCoroTask>

#include <optional>

namespace orbelle {

template <class T> class RecordStore {
public:
    virtual ~RecordStore() = default;
    virtual QCoro::Task<std::optional<T>> read() = 0;
    virtual QCoro::Task<void> write(T record) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

} // namespace orbelle
