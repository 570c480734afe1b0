#include "vessa_ui/theme/platform_brightness.h"

#include "vessa_ui/theme/appearance_portal.h"

#include <QGuiApplication>
#include <QPalette>

namespace vessa {

// The desktop's own colour-scheme setting wins; without a portal answer the palette tells.
Brightness platformBrightness() {
    if (const std::optional<Brightness> fromPortal = appearancePortal().brightness()) return *fromPortal;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

} // namespace vessa
