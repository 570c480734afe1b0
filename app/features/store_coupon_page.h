// Entering a coupon for a plan and period: the code is validated by previewing the order with it.
//
//   RouteFuture chosen = showStoreCouponsPage(context, plan, period, currentCode);
//   // closes with a StoreCouponChoice (its code none for "No coupon"), or nothing when dismissed
#pragma once

#include "app/features/store_page_frame.h"
#include "app/models/platform_store.h"
#include "vessa_ui/overlays/navigator.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace vessa {
class FilledButton;
class TextField;
} // namespace vessa

namespace orbelle {

// What the coupon page closes with; no code: the order is to have none.
struct StoreCouponChoice {
    std::optional<std::string> code;
    bool operator==(const StoreCouponChoice&) const = default;
};

class StoreCouponsPage : public StorePage {
    Q_OBJECT
public:
    StoreCouponsPage(PlatformPlan plan, PlatformPlanPeriod period, std::optional<std::string> selected,
                     QWidget* parent = nullptr);
    ~StoreCouponsPage() override;

    bool busy() const { return busy_; }
    const std::optional<std::string>& error() const { return error_; }
    // Validates the code (none: without a coupon) and closes with it when the service accepts it.
    void select(std::optional<std::string> code);

private:
    QCoro::Task<void> runSelect(std::optional<std::string> code);
    void rebuild();
    QString fieldText() const;

    PlatformPlan plan_;
    PlatformPlanPeriod period_;
    std::optional<std::string> selected_;
    std::optional<std::string> error_;
    bool busy_ = false;
    QString text_;
};

vessa::RouteFuture showStoreCouponsPage(QWidget* context, PlatformPlan plan, PlatformPlanPeriod period,
                                        std::optional<std::string> selected);

} // namespace orbelle

Q_DECLARE_METATYPE(orbelle::StoreCouponChoice)
