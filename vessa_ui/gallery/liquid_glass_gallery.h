#pragma once
#include <QColor>
#include <QImage>

// The glass presets over a sample page, light and dark.
QImage renderLiquidGlassGallery(const QColor& seed);
