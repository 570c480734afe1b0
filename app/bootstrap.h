// Everything that must exist before the root widget runs (the colour seeds, the claim on the data
// directory, the migrated settings, the state container, the profile list, the locale and the first
// window set-up), and the second half of the start-up that runs once the first frame is on screen:
// the launch steps, timed one after another.
//
//   ProviderContainer& container = co_await bootstrap().init(version);
//   co_await bootstrap().attach(rootNavigator);   // after the first frame
#pragma once

#include "app/common/boot_guard.h"
#include "app/common/service.h"
#include "app/enum/state_enum.h"
#include "app/manager/startup_hooks.h"
#include "app/providers/app.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace orbelle {

class ProviderContainer;
struct Config;
struct PackageInfo;

// The package information of this build: the project's version and the build number set at build
// time (ORBELLE_BUILD_NUMBER).
PackageInfo bootstrapPackageInfo();

class Bootstrap {
public:
    Bootstrap();
    ~Bootstrap();
    Bootstrap(const Bootstrap&) = delete;
    Bootstrap& operator=(const Bootstrap&) = delete;

    // Hands a service the start-up produced to the rest of the run.
    void provide(ServiceOverride service) { runServices_.provide(std::move(service)); }

    // `version` is the operating system's major version. The container stays owned here.
    QCoro::Task<ProviderContainer*> init(int version);

    // The seed (the desktop's accent colour, or the fallback) and the system's two colour seeds,
    // which this desktop does not have.
    QCoro::Task<DynamicColors> initDynamicColor();
    // Ends the process (code 0) when another instance holds the data directory, after handing it
    // this process's links or a bare reopen.
    QCoro::Task<void> claimDataDirectory();

    // The after-first-frame start-up, at most once per process (until it has succeeded): the
    // launch steps of the start-up hooks, in their list's order.
    QCoro::Task<void> attach(QWidget* context);
    // Logs how long the current step took, restarts the stopwatch and makes `step` current.
    void launchStep(std::optional<LaunchStep> step);

    const BootDecision& bootDecision() const { return bootDecision_; }
    ProviderContainer* container() const { return container_.get(); }

    // How long the launch waits for the first delay test of the loaded lines.
    static constexpr std::chrono::seconds kLineTestLimit = launch::kLineTestLimit;

private:
    QCoro::Task<ProviderContainer*> initData(int version, DynamicColors colors);
    QCoro::Task<void> initApp(QWidget* context);
    // The launch steps that are the bootstrap's own work, run while their hooks are empty.
    QCoro::Task<void> runOwnStep(const std::string& name, QWidget* context);
    QCoro::Task<void> showCrashRecoveryTip(QWidget* context);

    BootDecision bootDecision_;
    std::optional<std::chrono::steady_clock::time_point> stopwatchStart_;
    // The services the start-up gives the run (the desktop's brightness, the HTTP overrides, ...).
    ServiceScope runServices_;
    std::unique_ptr<ProviderContainer> container_;
};

extern const Service<Bootstrap> bootstrapService;
Bootstrap& bootstrap();

} // namespace orbelle
