#pragma once
#include <QColor>
#include <QImage>
#include <QString>

class QWidget;
namespace vessa {
struct ColorScheme;
}

// The glass presets over a sample page, light and dark.
QImage renderLiquidGlassGallery(const QColor& seed);

// The sample page (colour stripes and list rows) and a centred label, for other gallery pages.
QWidget* newGlassGalleryPage(const vessa::ColorScheme& scheme, QWidget* parent);
QWidget* newGlassGalleryLabel(const QString& text, const vessa::ColorScheme& scheme);
