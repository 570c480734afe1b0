// The program's one main window. It hosts the application's root widget (or the start-up error
// page) and, with the title bar hidden, is frameless: it keeps its resize edges and draws its own
// close, minimise and zoom buttons in the top-left clearance the application's layout leaves free.
// It stays hidden until the application shows it through the window channel.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

namespace orbelle {

class WindowButtons;
class WindowEdgeGrip;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The size of the clearance the buttons are drawn in.
    static constexpr int kButtonsWidth = 78;
    static constexpr int kButtonsHeight = 32;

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

    // Changes window flags without losing visibility or geometry (Qt hides a window whose flags
    // change).
    void changeWindowFlag(Qt::WindowType flag, bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutChildren();
    void updateChrome();

    QPointer<QWidget> content_;
    WindowButtons* buttons_ = nullptr;
    std::array<WindowEdgeGrip*, 8> grips_{};
    bool titleBarHidden_ = false;
    bool buttonsVisible_ = true;
};

} // namespace orbelle
