#include "app/features/platform_asset_warmup.h"

#include "vessa_ui/foundation/fill_host.h"

namespace orbelle {

PlatformAssetWarmup::PlatformAssetWarmup(QWidget* parent) : QWidget(parent) {
    setObjectName("platform-asset-warmup");
}

void PlatformAssetWarmup::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
    vessa::keepFillingHost(this, child);
}

} // namespace orbelle
