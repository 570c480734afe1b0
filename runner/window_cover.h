// Tells the kit's frame clock when the main window is wholly covered by other windows, so that an
// animation nobody can see stops producing frames. Qt reports a window unmapped (hidden, minimised)
// but not covered; on X11 the server's visibility events say so. Elsewhere (Wayland, where the
// compositor stops a covered window's frame callbacks and Qt reports it unexposed) this does nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace orbelle {

class WindowCoverWatch final : public QObject {
public:
    explicit WindowCoverWatch(QWidget* window);
    ~WindowCoverWatch() override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    class Native;
    // Asks the server for visibility events of the window's native window.
    void select();

    QPointer<QWidget> window_;
    std::unique_ptr<Native> native_;
};

} // namespace orbelle
