// The account's devices: the device quota, the signed-in devices with a Remove button for every
// other device, and the row that approves another computer's QR sign-in. Wide (two columns) from 760
// logical pixels.
#pragma once

#include "app/common/subscription.h"
#include "app/models/platform_device.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vessa {
class ScrollView;
}

namespace orbelle {

class ProviderContainer;
class PlatformDevicesColumn;

class PlatformDevicesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 760;

    explicit PlatformDevicesPage(QWidget* parent = nullptr);
    ~PlatformDevicesPage() override;

    // The notice of the last removal; empty while none.
    QString notice() const { return notice_; }
    bool isWide() const;
    // Asks, then removes the device; the notice tells what happened.
    void remove(const PlatformDevice& device);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QCoro::Task<void> runRemove(PlatformDevice device);

    ProviderContainer& container_;
    QString notice_;
    bool started_ = false;
    vessa::ScrollView* scroll_ = nullptr;
    PlatformDevicesColumn* column_ = nullptr;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
