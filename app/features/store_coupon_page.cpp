#include "app/features/store_coupon_page.h"

#include "vessa_ui/overlays/sheets.h"

namespace orbelle {

StoreCouponsPage::StoreCouponsPage(PlatformPlan plan, PlatformPlanPeriod period,
                                   std::optional<std::string> selected, QWidget* parent)
    : QWidget(parent), plan_(std::move(plan)), period_(period), selected_(std::move(selected)) {}
StoreCouponsPage::~StoreCouponsPage() = default;
void StoreCouponsPage::select(std::optional<std::string>) {}

vessa::RouteFuture showStoreCouponsPage(QWidget* context, PlatformPlan plan, PlatformPlanPeriod period,
                                        std::optional<std::string> selected) {
    return vessa::showFormSheet(context, [plan, period, selected](QWidget* parent) -> QWidget* {
        return new StoreCouponsPage(plan, period, selected, parent);
    });
}

} // namespace orbelle
