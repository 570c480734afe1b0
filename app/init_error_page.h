// The page shown instead of the application when the start-up failed: what went wrong, and the two
// ways on from there, clearing the local data or leaving.
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vessa {
class Text;
}

namespace orbelle {

class SingleInstanceLock;

class InitErrorPage : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;
    // `clearData` answers whether anything was deleted.
    using ClearAction = std::function<QCoro::Task<bool>()>;
    InitErrorPage(QString error, QString stack, ClearAction clearData, Action exit,
                  QWidget* parent = nullptr);

    // The text under the buttons after Clear data (done, or why nothing was deleted).
    QString statusText() const;
    // What the buttons run; tests press them through these.
    void pressClearData();
    void pressExit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> runClearData();

    vessa::Text* status_;
    ClearAction clearData_;
    Action exit_;
};

// Clear data that never touches a running instance's data: the data-directory lock comes first,
// and when another instance holds it nothing is deleted (false).
QCoro::Task<bool> clearAppDataUnlocked(SingleInstanceLock& lock);

} // namespace orbelle
