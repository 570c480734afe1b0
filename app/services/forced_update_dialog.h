// The dialog of an update the service insists on. Nothing closes it: Escape, the back key and a
// click beside the card do nothing. It shows the release notes as selectable text and runs the
// update from its one button, which reads "Downloading update" and takes no presses while the
// update runs; a failed update shows "Update failed" under the notes and enables the button again.
//
//   co_await dialogs().showCommonDialog<bool>(new ForcedUpdateDialog(notes, update, label), nullptr, false);
#pragma once

#include "vessa_ui/overlays/alert_dialog.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace vessa {
class SelectableText;
class Text;
class TextButton;
class ThemeData;
} // namespace vessa

namespace orbelle {

class ForcedUpdateDialog : public vessa::AlertDialog {
    Q_OBJECT
public:
    using UpdateAction = std::function<QCoro::Task<void>()>;
    ForcedUpdateDialog(QString notes, UpdateAction update, QString label, QWidget* parent = nullptr);
    ~ForcedUpdateDialog() override;

    bool isBusy() const { return busy_; }
    bool hasFailed() const { return failed_; }
    vessa::TextButton* button() const { return button_; }
    vessa::SelectableText* notes() const { return notes_; }
    // The failure line under the notes; hidden unless the last update failed.
    vessa::Text* failureText() const { return failure_; }
    // What the button does.
    void pressUpdate();

protected:
    bool event(QEvent* event) override;

private:
    struct Parts;
    ForcedUpdateDialog(Parts parts, QString notes, UpdateAction update, QString label, QWidget* parent);
    QCoro::Task<void> runUpdate();
    void rebuild();
    void applyTheme();

    UpdateAction update_;
    QString label_;
    QString busyLabel_;
    vessa::SelectableText* notes_;
    vessa::Text* failure_;
    vessa::TextButton* button_;
    const vessa::ThemeData* styledWith_ = nullptr;
    bool busy_ = false;
    bool failed_ = false;
};

} // namespace orbelle
