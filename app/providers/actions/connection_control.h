// What the actions below the setup ask of it: stop or start proxying, apply the profile now or
// after a quiet period. The setup action is its one implementation; the others reach it through
// connectionControlProvider, so no action calls back into the one that calls it.
//
//   ref().read(connectionControlProvider)->applyProfileDebounce(true);
#pragma once

#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace orbelle {

struct ApplyProfileOptions {
    // Send the configuration even when its digest equals the one the core holds.
    bool force = false;
    // Runs alongside the core setup (the listener start of a launch); also when the setup is skipped.
    std::function<QCoro::Task<void>()> preloadInvoke;
    // No loading indicator.
    bool silence = false;
};

class ConnectionControl {
public:
    // See SetupAction for what each does.
    virtual QCoro::Task<bool> setRunning(bool isStart, bool initialize = false) = 0;
    virtual QCoro::Task<bool> applyProfile(ApplyProfileOptions options = {}) = 0;
    virtual void applyProfileDebounce(bool force = false) = 0;

protected:
    ~ConnectionControl() = default;
};

// The setup action of the container (defined beside it).
extern const Provider<ConnectionControl*> connectionControlProvider;

} // namespace orbelle
