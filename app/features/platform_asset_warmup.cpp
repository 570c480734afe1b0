/*
 * Requests the brand mark and the mascot in the background when the widget is shown, and asks
 * again when a screen or media change brings another device pixel ratio.
 */
#include "app/features/platform_asset_warmup.h"

#include "app/widgets/asset_image.h"
#include "app/widgets/brand_logo.h"
#include "vessa_ui/foundation/fill_host.h"
#include "vessa_ui/theme/media_query.h"

#include <QEvent>

namespace orbelle {

PlatformAssetWarmup::PlatformAssetWarmup(QWidget* parent) : QWidget(parent) {
    setObjectName("platform-asset-warmup");
}

void PlatformAssetWarmup::setChild(QWidget* child) {
    // The child must not be null. It is shown explicitly because setParent() hides a widget.
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
    vessa::keepFillingHost(this, child);
}

bool PlatformAssetWarmup::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::ScreenChangeInternal ||
        type == vessa::MediaQuery::changeEventType())
        warmUp();
    return QWidget::event(event);
}

void PlatformAssetWarmup::warmUp() {
    const double ratio = pictureDevicePixelRatio(this);
    // ratio_ starts empty, which equals no number, so the first call goes through. A move from 1.0
    // to 1.25 decodes again; repeated shows at 1.25 stop here.
    if (ratio_ == ratio) return;
    ratio_ = ratio;
    // On workers: the decodes are ready long before the account screens show these pictures, and
    // the first frame does not wait for them.
    for (double width : kMarkWidths)
        precacheAssetImageInBackground(kBrandLogoAsset, assetDecodeWidth(width, ratio), this);
    precacheAssetImageInBackground(QStringLiteral("assets/images/wrenly-expressions/connecting.webp"),
                                   assetDecodeWidth(kMascotWidth, ratio), this);
}

} // namespace orbelle
