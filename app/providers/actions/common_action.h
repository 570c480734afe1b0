// Operations several places trigger: the traffic poll of the running proxy, the update check with
// its dialogs, the hot-key mode cycle and the hot-key start/stop toggle.
//
//   co_await container.notifier(commonActionProvider).updateTraffic();   // skipped while one runs
//   container.notifier(commonActionProvider).updateMode();               // rule -> global -> rule
#pragma once

#include "app/common/json.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

class QString;

namespace orbelle {

struct PlatformUpdate;
struct Traffic;

class CommonAction final : public ActionNotifier {
public:
    CommonAction();
    ~CommonAction() override;

    // Current and total traffic at once; a poll arriving while one runs returns at once, and one
    // failed request keeps the other's result.
    QCoro::Task<void> updateTraffic();
    // Whether an update was shown.
    QCoro::Task<bool> autoCheckUpdate();
    QCoro::Task<void> checkUpdateResultHandle(std::optional<Json> result, bool isUser = false);
    // Rule -> global -> rule; direct (which offers no line) goes to rule.
    void updateMode();

    bool trafficUpdating() const { return trafficUpdating_; }

private:
    QCoro::Task<std::optional<Traffic>> readTraffic(QCoro::Task<Traffic> request);
    QCoro::Task<void> openReleasePage();
    QString releaseText(const std::string& tag, const std::optional<std::string>& body) const;

    bool trafficUpdating_ = false;
    std::unique_ptr<PlatformUpdate> platformUpdate_;
    bool forcedUpdateDialogOpen_ = false;

    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<void> updateTrafficHeld();
    QCoro::Task<bool> autoCheckUpdateHeld();
    QCoro::Task<void> checkUpdateResultHandleHeld(std::optional<Json> result, bool isUser);
};

extern const NotifierProvider<CommonAction> commonActionProvider;

} // namespace orbelle
