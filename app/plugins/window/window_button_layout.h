// Where the desktop wants a window's own buttons: GNOME's "button-layout" setting (read through the
// settings portal) or KDE's title-bar buttons (kwinrc), each reduced to the three buttons the
// window draws, on the left or the right. Without a setting: minimise, maximise and close on the
// right. The process's layout is one object the window and the application's layout both follow.
//
//   WindowButtonLayout layout = parseGnomeButtonLayout("close,minimize:").value();
//   windowButtonLayoutSource().setLayout(layout);   // tells every listener
#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDBusConnection;

namespace orbelle {

enum class WindowButton { close, minimize, maximize };

struct WindowButtonLayout {
    std::vector<WindowButton> left;
    std::vector<WindowButton> right;
    bool operator==(const WindowButtonLayout&) const = default;
    bool empty() const { return left.empty() && right.empty(); }
    // Minimise, maximise and close on the right.
    static WindowButtonLayout standard();
};

// "appmenu:minimize,maximize,close": the left side before the colon, the right after it. Names
// other than the three buttons (appmenu, icon, menu, spacer, unknown ones) take no place; a button
// named twice counts once, where it is first named. None for a value without a colon.
std::optional<WindowButtonLayout> parseGnomeButtonLayout(std::string_view value);
// KDE's letters: X close, I minimise, A maximise; the other letters are buttons the window does not
// draw. None when neither side has a letter at all (a kwinrc without the keys).
std::optional<WindowButtonLayout> parseKdeButtons(std::string_view left, std::string_view right);

class WindowButtonLayoutSource : public QObject {
    Q_OBJECT
public:
    const WindowButtonLayout& layout() const { return layout_; }
    void setLayout(const WindowButtonLayout& layout);

Q_SIGNALS:
    void changed();

private:
    WindowButtonLayout layout_ = WindowButtonLayout::standard();
};

WindowButtonLayoutSource& windowButtonLayoutSource();

// The strip one side's buttons take: 24-pixel round buttons 8 apart, 8 from the window's edge and
// from what follows, 32 high. Zero wide without buttons; the application's layout keeps it free.
inline constexpr int kWindowButtonDiameter = 24;
inline constexpr int kWindowButtonGap = 8;
inline constexpr int kWindowButtonMargin = 8;
inline constexpr int kWindowButtonsHeight = 32;
constexpr int windowButtonsWidth(int count) {
    return count <= 0
               ? 0
               : 2 * kWindowButtonMargin + count * kWindowButtonDiameter + (count - 1) * kWindowButtonGap;
}

// Sets `source` to the desktop's layout: KDE's from `kwinrc` in `configHome` on a KDE desktop,
// otherwise the standard one at once and GNOME's when the settings portal on `bus` answers. A
// setting that leaves none of the three buttons is not taken: the frameless window could not be
// closed by pointer.
void loadDesktopButtonLayout(WindowButtonLayoutSource& source, const QDBusConnection& bus,
                             const std::string& currentDesktop, const std::string& configHome);

} // namespace orbelle
