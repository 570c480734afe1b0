#pragma once
// Gallery page of an application under the kit's root app: a long list and a settings page.
#include <QColor>
#include <QImage>

QImage renderAppPage(const QColor& seed);
