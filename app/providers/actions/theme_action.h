// Feeds the window's inputs to the view state: the view size and the operating system's brightness,
// each assigned after the frame, so a layout never changes state inside itself.
#pragma once

#include "app/common/service.h"
#include "app/providers/provider.h"
#include "vessa_ui/values/theme_mode.h"

#include <QSizeF>

#include <functional>

namespace orbelle {

// The operating system's brightness now: the installed source (the desktop integration's), or the
// application palette's window colour.
vessa::Brightness platformBrightness();
// Where platformBrightness() reads from; empty (the default): the application palette.
using PlatformBrightnessSource = std::function<vessa::Brightness()>;
extern const Service<PlatformBrightnessSource> platformBrightnessSourceService;

class ThemeAction final : public ActionNotifier {
public:
    void updateViewSize(QSizeF size);
    void updateBrightness();
};

extern const NotifierProvider<ThemeAction> themeActionProvider;

} // namespace orbelle
