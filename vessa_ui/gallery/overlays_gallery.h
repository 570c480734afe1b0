#pragma once
#include <QColor>
#include <QImage>

// Real popups and alerts on a navigator: a menu with sections, checks and a detail line, an open
// submenu over its dimmed parent, frames of the morph growing out of the trigger and shrinking back,
// and alerts with two actions, stacked actions and a destructive action; light and dark, opaque and
// glass.
QImage renderOverlaysGallery(const QColor& seed);
