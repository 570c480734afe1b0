// Shared by the configuration pipeline's pieces: shape errors that name the key, and the background
// worker that hands the original exception back to the awaiting caller.
#pragma once

#include "models/record.h"

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <string>
#include <utility>

namespace orbelle {

// "hosts: type 'List' is not a subtype of type 'Map'".
[[noreturn]] inline void configShapeError(const std::string& path, const Json& value, const char* expected) {
    throw JsonReadError(path, std::string("type '") + rec::jsonTypeName(value) +
                                  "' is not a subtype of type '" + expected + "'");
}

// The value under `key` when it is present and not null, else nullptr; the wrong kind is an error.
inline const Json* optionalMapAt(const Json& parent, const char* key, const std::string& path) {
    auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) return nullptr;
    if (!it->is_object()) configShapeError(path, *it, "Map");
    return &*it;
}

// QtConcurrent::run wraps a foreign exception in QUnhandledException; this keeps the original, so a
// caller awaiting the future catches the very error the work raised. Keep calls to it out of
// coroutine bodies' init-captures (GCC 12 mishandles those).
template <class R, class F> QFuture<R> runOnWorker(F work) {
    return QtConcurrent::run([work = std::move(work)](QPromise<R>& promise) mutable {
        try {
            promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

} // namespace orbelle
