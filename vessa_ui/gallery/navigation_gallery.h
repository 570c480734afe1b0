#pragma once
#include <QColor>
#include <QImage>

// Frames of real card page transitions on a navigator: a page sliding in over the home page, a page
// receding under a cover, and a swipe back pulled halfway; light and dark.
QImage renderNavigationGallery(const QColor& seed);
