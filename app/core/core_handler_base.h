// The seam between the typed core facade and whatever carries its calls to the core. The facade
// (CoreHandlerInterface) turns every typed operation into one invokeMethod; the core service
// implements invokeMethod through its RPC client.
#pragma once

#include "core/core_protocol.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace orbelle {

class CoreCallCarrier {
public:
    virtual ~CoreCallCarrier() = default;
    // The method's result (null when it returns nothing); an absent time-out means the RPC client's
    // default. Failures (CoreMethodException, TimeoutException) propagate unchanged.
    virtual QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments = nullptr,
                                           std::optional<std::chrono::milliseconds> timeout = std::nullopt) = 0;
};

} // namespace orbelle
