// The program's one main window. It hosts the application's root widget (or the start-up error
// page) and, with the title bar hidden, is frameless: it keeps its resize edges and draws its own
// close, minimise and maximise buttons where the desktop puts them (left, right or both), in the
// clearance the application's layout leaves free there. It stays hidden until the application
// shows it through the window channel.
#pragma once

#include "app/plugins/window/window_button_layout.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

namespace vessa {
class Theme;
}

namespace orbelle {

class WindowButtons;
class WindowEdgeGrip;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The height of the strip the buttons are drawn in, and its width for `count` buttons.
    static constexpr int kButtonsHeight = kWindowButtonsHeight;
    static int buttonsWidth(int count);

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The root widget becomes the window's content; the window keeps its size and position.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Hidden: frameless, with resize edges and the window's own buttons (when `buttonsVisible`).
    // Normal: the system's decorations. A visible window stays visible across the change.
    void setTitleBarHidden(bool hidden, bool buttonsVisible);
    bool titleBarHidden() const { return titleBarHidden_; }
    bool windowButtonsShown() const;
    // The buttons shown, left side first, each in the desktop's order.
    std::vector<QWidget*> windowButtons() const;
    void setButtonLayout(const WindowButtonLayout& layout);

    // Changes window flags without losing visibility or geometry (Qt hides a window whose flags
    // change).
    void changeWindowFlag(Qt::WindowType flag, bool on);

    // The colours the buttons are drawn in: the application's theme, followed as it changes.
    vessa::ColorScheme chromeScheme();
    // Whether `local` lies in the header strip of the frameless window, where a drag moves the
    // window and a double click maximises it.
    bool inHeaderStrip(QPoint local) const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Presses no control took reach the window: in the header strip they move or maximise it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layoutChildren();
    void updateChrome();

    QPointer<QWidget> content_;
    std::array<WindowButtons*, 2> buttons_{}; // left, right
    QPointer<vessa::Theme> theme_;
    WindowButtonLayout layout_;
    std::array<WindowEdgeGrip*, 8> grips_{};
    bool titleBarHidden_ = false;
    bool buttonsVisible_ = true;
};

} // namespace orbelle
