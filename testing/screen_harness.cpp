/*
 * Builds one root page, hangs the theme, media query, view scope and text scopes on it, and turns
 * whatever screen is placed there into an image. The constructor does the wiring, so the options
 * are read once; afterwards setMediaQuery can replace the platform values. setContent keeps a
 * single screen at a time, and render steps the manual clock, if there is one, before it grabs the
 * page.
 */
#include "testing/screen_harness.h"

#include "app/l10n/app_ui_localizations.h"
#include "app/providers/provider.h"
#include "app/widgets/app_fonts.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/seeded_color_scheme.h"

namespace test {

ScreenHost::ScreenHost(const ScreenHostOptions& options) {
    // A function-local static runs its initialiser once per process, so the font substitutions are
    // installed by the first host and later hosts skip them.
    static const bool fontsInstalled = [] {
        orbelle::installAppFontSubstitutions();
        return true;
    }();
    (void)fontsInstalled;
    if (options.manualClock)
        clock_ = std::make_unique<vessa::ManualFrameClock>(std::chrono::microseconds(16000));
    if (options.overrides) container_ = std::make_unique<orbelle::ProviderContainer>(*options.overrides);
    const vessa::ColorScheme scheme = vessa::seededColorScheme(options.brightness, options.seed);
    theme_ = vessa::ThemeData::create({.colorScheme = scheme,
                                       .platform = vessa::TargetPlatform::linux,
                                       .elevatedColorScheme = vessa::elevated(scheme)});
    auto* page = new vessa::Surface;
    host_.reset(page);
    page->setColor(vessa::colorOf(vessa::SurfaceLevel::page, scheme));
    page->resize(options.size);
    new vessa::Theme(theme_, page);
    mediaQuery_ = new vessa::MediaQuery(vessa::MediaQueryData{.size = QSizeF(options.size),
                                                              .devicePixelRatio = options.devicePixelRatio,
                                                              .platformBrightness = options.brightness,
                                                              .disableAnimations = options.disableAnimations},
                                        page);
    new vessa::ViewScope(vessa::ViewScopeData{.size = QSizeF(options.size),
                                              .isMobile = options.size.width() <= 600,
                                              .windowControls = {},
                                              .trailingWindowControls = {}},
                         page);
    new vessa::UiLocalizationsScope(
        orbelle::appUiLocalizationsDelegate().load(orbelle::l10n::Locale{"en", std::nullopt, std::nullopt}),
        page);
}

ScreenHost::~ScreenHost() {
    // Widgets go before the clock their tickers run on.
    host_.reset();
}

void ScreenHost::setMediaQuery(const vessa::MediaQueryData& data) {
    mediaQuery_->setData(data);
}

void ScreenHost::setContent(QWidget* screen) {
    // Passing the current screen again only lays it out anew; a different one deletes the old
    // screen, so callers must not use that pointer afterwards.
    if (content_ && content_ != screen) delete content_;
    content_ = screen;
    // QWidget::setParent hides the widget it moves, which is why show() has to follow even for a
    // screen that was visible before.
    screen->setParent(host_.get());
    screen->setGeometry(host_->rect());
    screen->show();
}

void ScreenHost::show() {
    host_->show();
}

QImage ScreenHost::render() {
    if (!host_->isVisible()) host_->show();
    if (clock_) clock_->pump();
    return host_->grab().toImage();
}

} // namespace test
