#include "app/providers/actions/theme_action.h"

#include "app/common/async_utils.h"
#include "app/providers/app.h"

#include <QGuiApplication>
#include <QPalette>

namespace orbelle {

const Service<PlatformBrightnessSource> platformBrightnessSourceService{"platformBrightnessSource"};

vessa::Brightness platformBrightness() {
    if (const auto& source = platformBrightnessSourceService.get()) return source();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return vessa::Brightness::light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? vessa::Brightness::dark : vessa::Brightness::light;
}

void ThemeAction::updateViewSize(QSizeF size) {
    if (!mounted()) return;
    std::weak_ptr<ThemeAction> weak = weakFrom(this);
    runAfterFrame([weak, size] {
        if (auto self = weak.lock(); self && self->mounted())
            self->ref().notifier(viewSizeProvider).setState(size);
    });
}

void ThemeAction::updateBrightness() {
    if (!mounted()) return;
    std::weak_ptr<ThemeAction> weak = weakFrom(this);
    runAfterFrame([weak] {
        if (auto self = weak.lock(); self && self->mounted())
            self->ref().notifier(systemBrightnessProvider).setState(platformBrightness());
    });
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<ThemeAction> themeActionProvider{"themeActionProvider", Lifetime::keepAlive};

} // namespace orbelle
