/*
 * Calls the platform dark when the palette's window colour is below 0.5 lightness, light
 * otherwise.
 */
#include "vessa_ui/platform_brightness.h"

#include <QGuiApplication>
#include <QPalette>

namespace vessa {

Brightness platformBrightness() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

} // namespace vessa
