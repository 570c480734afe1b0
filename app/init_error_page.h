// What the program shows instead of the application when the start-up failed: a window of its own
// that needs nothing the failed start-up would have prepared (no state container, no saved settings,
// no saved locale). It says what went wrong, shows the error and its stack as selectable text, and
// offers three ways on: clear the local data and exit, copy the details, exit.
//
//   auto* app = new InitErrorApp(error, stack, [] { return clearAppDataUnlocked(singleInstanceLock()); },
//                                exitAfterInitFailure);
#pragma once

#include "vessa_ui/shell/vessa_app.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vessa {
class AnimationController;
class LabelButton;
class ScrollView;
class ViewScope;
} // namespace vessa

namespace orbelle {

class DialogsHostInstallation;
class KitDialogsHost;
class SingleInstanceLock;

// An action of the screen: asynchronous, no arguments; a failure is an exception.
using InitErrorAction = std::function<QCoro::Task<void>()>;

// The action bar's places: one row aligned to the end when everything fits `width`, else one action
// per row, each aligned to the end, `gap` apart either way.
std::vector<QRect> initErrorActionRects(const std::vector<QSize>& sizes, int width, int gap,
                                        bool rightToLeft);

class InitErrorScreen : public QWidget {
    Q_OBJECT
public:
    // How long a notice stays before it fades out.
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};

    struct Notice {
        QString message;
        bool visible = false;
        bool operator==(const Notice&) const = default;
    };

    InitErrorScreen(QString error, QString stackTrace, InitErrorAction clearData, InitErrorAction exit,
                    QWidget* parent = nullptr);
    ~InitErrorScreen() override;

    // Clear data and Exit take no presses while busy.
    bool isBusy() const { return busy_; }
    // None before the first notice; the text stays while it fades out.
    const std::optional<Notice>& notice() const { return notice_; }
    // "=== ERROR ===\n<error>\n\n=== STACK TRACE ===\n<stack>", what Copy puts on the clipboard.
    QString details() const;

    // What the buttons do; tests press them through these or the buttons themselves.
    void pressCopy();
    void pressClearData();
    void pressExit();

    vessa::LabelButton* clearDataButton() const { return clearButton_; }
    vessa::LabelButton* copyButton() const { return copyButton_; }
    vessa::LabelButton* exitButton() const { return exitButton_; }
    vessa::ScrollView* contentView() const { return scroll_; }
    QWidget* actionBar() const { return actionBar_; }
    QWidget* noticeView() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class NoticeView;

    void showNotice(const QString& message);
    void setBusy(bool busy);
    void restyle();
    void placeNotice();
    QCoro::Task<void> runClearData();
    QCoro::Task<void> runExit();

    QString error_;
    QString stackTrace_;
    InitErrorAction clearData_;
    InitErrorAction exit_;
    bool busy_ = false;
    std::optional<Notice> notice_;
    std::optional<std::uint64_t> noticeTimer_;

    vessa::ScrollView* scroll_ = nullptr;
    QWidget* actionBar_ = nullptr;
    NoticeView* noticeView_ = nullptr;
    vessa::LabelButton* clearButton_ = nullptr;
    vessa::LabelButton* copyButton_ = nullptr;
    vessa::LabelButton* exitButton_ = nullptr;
    std::vector<std::function<void()>> restylers_;
};

// The root of the failed start: the kit's application with a theme seeded from 0xFFF47735 that
// follows the desktop's brightness, the system's locale (English where no catalogue serves it), an
// unclamped text scale and the error screen as its only page. Dialogs of the screen go over it.
class InitErrorApp : public vessa::VessaApp {
    Q_OBJECT
public:
    InitErrorApp(QString error, QString stackTrace, InitErrorAction clearData, InitErrorAction exit,
                 QWidget* parent = nullptr);
    ~InitErrorApp() override;

    InitErrorScreen* screen() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    vessa::ViewScope* view_ = nullptr;
    std::unique_ptr<KitDialogsHost> dialogsHost_;
    std::unique_ptr<DialogsHostInstallation> dialogsInstallation_;
};

// The theme of the error screen for `brightness`: the kit's scheme seeded from 0xFFF47735.
vessa::ThemeDataPtr initErrorTheme(vessa::Brightness brightness);

// Clear data that never touches a running instance's data: the data-directory lock comes first, and
// when another process holds it nothing is deleted and the failure says so.
QCoro::Task<void> clearAppDataUnlocked(SingleInstanceLock& lock);

} // namespace orbelle
