#pragma once
// A themed host for screens, shared by widget tests and the screen gallery (tools/orbelle-screens):
// a seeded light or dark theme, MediaQuery and ViewScope at a given size, a ManualFrameClock, the
// English texts and, when overrides are given, a state container. Put the screen under `host()`.
#include "app/providers/provider.h"

#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vessa {
class ManualFrameClock;
class MediaQuery;
struct MediaQueryData;
} // namespace vessa

namespace test {

struct ScreenHostOptions {
    vessa::Brightness brightness = vessa::Brightness::light;
    QSize size = QSize(390, 844);
    QColor seed = QColor(0xF4, 0x77, 0x35);
    double devicePixelRatio = 1.0;
    bool disableAnimations = false;
    // A ManualFrameClock installed while the host lives (off when the caller owns one).
    bool manualClock = true;
    // With a value, the host creates a state container with these overrides.
    std::optional<std::vector<orbelle::Override>> overrides = std::nullopt;
};

class ScreenHost {
public:
    explicit ScreenHost(const ScreenHostOptions& options = {});
    ~ScreenHost();
    ScreenHost(const ScreenHost&) = delete;
    ScreenHost& operator=(const ScreenHost&) = delete;

    // The page-coloured root; screens go below it.
    QWidget* host() const { return host_.get(); }
    const vessa::ThemeDataPtr& theme() const { return theme_; }
    const vessa::ColorScheme& colorScheme() const { return theme_->colorScheme(); }
    bool isDark() const { return theme_->brightness() == vessa::Brightness::dark; }
    vessa::ManualFrameClock* clock() const { return clock_.get(); }
    orbelle::ProviderContainer* container() const { return container_.get(); }
    vessa::MediaQuery* mediaQuery() const { return mediaQuery_; }
    // Replaces the platform values below the host (reduced motion, pixel ratio).
    void setMediaQuery(const vessa::MediaQueryData& data);

    // Lays `screen` over the whole host.
    void setContent(QWidget* screen);
    void show();
    // The host as shown, one frame after the clock's last step.
    QImage render();

private:
    std::unique_ptr<vessa::ManualFrameClock> clock_;
    std::unique_ptr<orbelle::ProviderContainer> container_;
    vessa::ThemeDataPtr theme_;
    std::unique_ptr<QWidget> host_;
    vessa::MediaQuery* mediaQuery_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace test
