/*
 * Builds a modal dialog around a column of tip, release notes and hidden failure line, plus one
 * button that runs the update. A press goes through pressUpdate() to the coroutine runUpdate(),
 * which changes busy_ and failed_ and calls rebuild() to bring the button and failure line in step
 * with them. Theme handling is separate: applyTheme() runs at construction, when the watched theme
 * changes and on a show under another theme, and it replaces the notes widget, so notes_ changes
 * over the dialog's life.
 */
#include "app/services/forced_update_dialog.h"

#include "app/common/async_utils.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orbelle {

// Carries the widgets made before the base class exists: the base needs content and button in its
// parameters, while the members need pointers to the same objects.
struct ForcedUpdateDialog::Parts {
    QWidget* content;
    vessa::SelectableText* notes;
    vessa::Text* failure;
    vessa::TextButton* button;
};

namespace {

vessa::AlertDialogParams forcedUpdateParams(const QWidget* content, QWidget* button) {
    vessa::AlertDialogParams params;
    params.title = qs(currentAppLocalizations().discoverNewVersion());
    params.content = const_cast<QWidget*>(content);
    params.actions = {button};
    return params;
}

} // namespace

ForcedUpdateDialog::ForcedUpdateDialog(QString notes, UpdateAction update, QString label, QWidget* parent)
    : ForcedUpdateDialog(
          [&notes, &label] {
              auto* content = new QWidget;
              auto* column = new QVBoxLayout(content);
              column->setContentsMargins(0, 0, 0, 0);
              column->setSpacing(0);
              auto* tip = new vessa::Text(qs(currentAppLocalizations().mandatoryUpdateTip()));
              tip->setSoftWrap(true);
              column->addWidget(tip);
              column->addSpacing(12);
              auto* shown = new vessa::SelectableText({.data = notes, .textAlign = vessa::TextAlign::start});
              shown->setObjectName("forced-update-notes");
              column->addWidget(shown);
              auto* failure = new vessa::Text(qs(currentAppLocalizations().updateFailed()));
              failure->setObjectName("forced-update-failed");
              failure->setSoftWrap(true);
              failure->hide();
              column->addWidget(failure);
              // Starts without a handler; rebuild() installs it once the dialog is constructed.
              auto* button = new vessa::TextButton(label, nullptr);
              button->setObjectName("forced-update-button");
              return Parts{content, shown, failure, button};
          }(),
          notes, std::move(update), label, parent) {}

// The notes text goes unnamed because the SelectableText in parts already holds it, and
// applyTheme() reads it back from there.
ForcedUpdateDialog::ForcedUpdateDialog(Parts parts, QString, UpdateAction update, QString label,
                                       QWidget* parent)
    : vessa::AlertDialog(forcedUpdateParams(parts.content, parts.button), parent), update_(std::move(update)),
      label_(std::move(label)), busyLabel_(qs(currentAppLocalizations().downloadingUpdate())),
      notes_(parts.notes), failure_(parts.failure), button_(parts.button) {
    setObjectName("forced-update-dialog");
    // Back and Escape ask the page first; its answer is always no.
    new vessa::PopGuard(this, [](QWidget*) -> QCoro::Task<bool> { co_return false; });
    vessa::watchScope<vessa::Theme>(this, [this] { applyTheme(); });
    applyTheme();
    rebuild();
}

ForcedUpdateDialog::~ForcedUpdateDialog() = default;

// QCoro tasks start at the call, so busy_ is already set when runUpdate() first suspends, and a
// second call returns here even if it bypasses the button.
void ForcedUpdateDialog::pressUpdate() {
    if (busy_) return;
    detachFor(this, runUpdate());
}

QCoro::Task<void> ForcedUpdateDialog::runUpdate() {
    QPointer<ForcedUpdateDialog> self(this);
    busy_ = true;
    failed_ = false;
    rebuild();
    // The copy lives in the coroutine frame, so the callable outlasts the dialog if that is
    // destroyed during the wait. An empty action counts as a successful update.
    UpdateAction update = update_;
    std::exception_ptr failure;
    if (update) failure = (co_await settled(update())).error;
    // Past the wait, members may be touched only if the dialog still exists.
    if (!self) co_return;
    failed_ = failure != nullptr;
    busy_ = false;
    rebuild();
}

void ForcedUpdateDialog::rebuild() {
    auto* label = qobject_cast<vessa::Text*>(button_->label());
    if (label) label->setText(busy_ ? busyLabel_ : label_);
    if (busy_) {
        button_->setOnPressed(nullptr);
    } else {
        button_->setOnPressed([this] { pressUpdate(); });
    }
    failure_->setVisible(failed_);
}

bool ForcedUpdateDialog::event(QEvent* event) {
    // The route places the dialog after it is made: its theme is known once it shows.
    if (event->type() == QEvent::Show && &vessa::Theme::of(this) != styledWith_) applyTheme();
    return vessa::AlertDialog::event(event);
}

void ForcedUpdateDialog::applyTheme() {
    styledWith_ = &vessa::Theme::of(this);
    const vessa::ColorScheme& scheme = styledWith_->colorScheme();
    failure_->setStyle(vessa::TextStyle{.color = scheme.error});
    // Selectable text takes its style when it is made: made again in the alert's message style
    // (the one the tip above it gets) once the dialog is placed and whenever the theme changes.
    auto* column = qobject_cast<QVBoxLayout*>(failure_->parentWidget()->layout());
    if (!column) return;
    // Read the index before the delete, which takes the old widget out of the layout. Tip,
    // spacing, notes and failure line sit at 0 to 3: at is 2, the failure line slips to 2, and
    // inserting at 2 pushes it back to 3.
    const int at = column->indexOf(notes_);
    vessa::TextStyle style = vessa::AppTextStyle::subheadline.of(this).withColor(
        vessa::withOpacity(scheme.onSurfaceVariant, scheme.isDark() ? 1.0 : 0.85));
    auto* notes = new vessa::SelectableText(
        {.data = notes_->controller()->text(), .style = style, .textAlign = vessa::TextAlign::start});
    notes->setObjectName(notes_->objectName());
    delete notes_;
    notes_ = notes;
    column->insertWidget(at, notes_);
}

} // namespace orbelle
