#pragma once
// Gallery pages rendered outside main.cpp.
#include <QColor>
#include <QImage>

// Press surfaces, cards and press regions in their states, and sparkle frames; light and dark.
QImage renderPressPage(const QColor& seed);
