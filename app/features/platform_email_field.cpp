/*
 * Offers e-mail suggestions below a sign-in field while the user types. A text change in the
 * focused field builds a new list from the typed text and the remembered addresses; the list is a
 * child of the window, placed by hand under the field. The field's event filter keeps focus in the
 * editor and steers the list from there with the arrow, Enter and Escape keys. A click or Enter
 * ends in choose, which writes the text, closes the list and tells the owner.
 */
#include "app/features/platform_auth_widgets.h"

#include "app/features/platform_account_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/page_glyphs.h"
#include "app/widgets/rounded_fill.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orbelle {

// The list under the e-mail field: remembered addresses as rows, completions as chips after them.
class PlatformEmailSuggestionList : public QWidget {
public:
    PlatformEmailSuggestionList(std::vector<PlatformEmailSuggestion> items, std::function<void(int)> choose,
                                QWidget* parent)
        : QWidget(parent), items_(std::move(items)), choose_(std::move(choose)) {
        setObjectName("platform-email-suggestions");
        // A press on the list's bare background stops here instead of passing on to the window it
        // lies over.
        setAttribute(Qt::WA_NoMousePropagation);
        rebuild();
    }
    const std::vector<PlatformEmailSuggestion>& items() const { return items_; }
    int highlighted() const { return highlighted_; }
    // Moves the highlight round in a ring. With three items and none lit, down gives 0 and up
    // gives 2; from 2 down gives (2 + 1 + 3) % 3 = 0, and from 0 up gives 2. Adding n keeps the
    // remainder from going negative for a step of -1.
    void step(int by) {
        if (items_.empty()) return;
        const int n = int(items_.size());
        highlighted_ = highlighted_ < 0 ? (by > 0 ? 0 : n - 1) : (highlighted_ + by + n) % n;
        rebuild();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
        // the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
        painter.fillPath(path, scheme.surfaceContainerHigh);
        painter.setPen(QPen(scheme.outlineVariant, 1));
        painter.drawPath(path);
    }

private:
    void rebuild() {
        // A widget holds one layout at a time, so the old one must go before the new column is
        // made. Deleting a layout leaves its widgets in place, hence the separate loop over the
        // children.
        delete layout();
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->deleteLater();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(0);
        QHBoxLayout* chips = nullptr;
        bool hadHistory = false;
        for (int i = 0; i < int(items_.size()); ++i) {
            const PlatformEmailSuggestion& item = items_[i];
            const bool lit = i == highlighted_;
            // The position is captured by value, as the loop variable is gone by the time of a
            // click. It stays valid because items_ does not change after construction.
            auto pick = [this, i] { choose_(i); };
            // An item without a label is a remembered address and gets a row of its own; one with
            // a label becomes a chip that shows the label but stands for the full value.
            if (!item.label) {
                hadHistory = true;
                auto* icon = new vessa::GlyphIcon(lit ? PageGlyphs::check() : PlatformAuthGlyphs::history());
                icon->setIconSize(lit ? 16 : 18);
                auto* row =
                    new vessa::TextButton(QString::fromStdString(item.value), pick, std::nullopt, icon, this);
                row->setObjectName("platform-email-history");
                column->addWidget(row, 0, Qt::AlignLeft);
                continue;
            }
            // The chip row is made at the first completion, and the divider only if a remembered
            // address came before it. Two addresses and three completions give two rows, a divider
            // and one line of three chips.
            if (!chips) {
                if (hadHistory) {
                    auto* divider = new RoundedFill(
                        0, [](const QWidget* w) { return vessa::colorScheme(w).outlineVariant; }, this);
                    divider->setFixedHeight(1);
                    column->addWidget(divider);
                }
                chips = new QHBoxLayout;
                chips->setSpacing(4);
                chips->setContentsMargins(8, 4, 8, 4);
                column->addLayout(chips);
            }
            QWidget* mark = nullptr;
            if (lit) {
                auto* check = new vessa::GlyphIcon(PageGlyphs::check());
                check->setIconSize(12);
                mark = check;
            }
            vessa::ButtonStyleValues compact;
            compact.minimumSize = QSizeF(0, 40);
            compact.padding = QMarginsF(8, 4, 8, 4);
            auto* chip = new vessa::TextButton(QString::fromStdString(*item.label), pick,
                                               vessa::ButtonStyle::from(compact), mark, this);
            chip->setObjectName("platform-email-domain");
            chips->addWidget(chip);
        }
        // The stretch takes the spare width, so the chips keep to the left.
        if (chips) chips->addStretch(1);
        adjustSize();
    }

    std::vector<PlatformEmailSuggestion> items_;
    std::function<void(int)> choose_;
    int highlighted_ = -1;
};

PlatformEmailField::PlatformEmailField(PlatformEmailFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<PlatformEmailField> self(this);
    field_ = new PlatformAuthField({.controller = params_.controller,
                                    .label = QString::fromStdString(l10n.platformEmail()),
                                    .glyph = PlatformAuthGlyphs::envelope(),
                                    .autofillHints = params_.autofillHints,
                                    .onEditingComplete =
                                        [self] {
                                            if (!self) return;
                                            // The list is closed before the owner's callback or
                                            // the focus move, so it does not stay open over what
                                            // follows.
                                            self->closeList();
                                            if (self->params_.onSubmitted)
                                                self->params_.onSubmitted();
                                            else
                                                self->focusNextChild();
                                        }},
                                   this);
    field_->setObjectName("platform-email-field");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    connect(field_->controller(), &vessa::TextEditingController::changed, this, [self] {
        // Text set by choose also counts as a change, and choosing_ keeps it from reopening the
        // list. The focus test does the same for text set by a program while the user is
        // elsewhere.
        if (self && !self->choosing_ && self->field_->hasFieldFocus()) self->refreshSuggestions();
    });
    // The filter sits on the inner editor because that is where key presses and focus changes
    // arrive.
    if (QWidget* editor = field_->field()->editor()) editor->installEventFilter(this);
}

PlatformEmailField::~PlatformEmailField() {
    // The list belongs to the window, so it would otherwise outlive this field.
    if (list_) delete list_.data();
}

std::vector<PlatformEmailSuggestion> PlatformEmailField::shownSuggestions() const {
    return list_ && list_->isVisible() ? list_->items() : std::vector<PlatformEmailSuggestion>{};
}

bool PlatformEmailField::listOpen() const {
    return list_ && list_->isVisible();
}

// Replaces the list as a whole on each change, so the highlight starts from none again. With no
// suggestions the old list is closed and no new one opens.
void PlatformEmailField::refreshSuggestions() {
    const std::vector<std::string> history = params_.history ? params_.history() : std::vector<std::string>{};
    std::vector<PlatformEmailSuggestion> items =
        platformEmailSuggestions(field_->controller()->text().toStdString(), history);
    closeList();
    QWidget* top = window();
    if (items.empty() || !top) return;
    QPointer<PlatformEmailField> self(this);
    // The list takes items by move, so the callback needs its own copy. Both have the same order,
    // which lets the index from the list pick the same suggestion here.
    std::vector<PlatformEmailSuggestion> copy = items;
    list_ = new PlatformEmailSuggestionList(
        std::move(items),
        [self, copy](int index) {
            if (self) self->choose(copy.at(std::size_t(index)));
        },
        top);
    // The list's parent is the window, so the spot four pixels under the field is turned into
    // window coordinates.
    const QPoint below = mapTo(top, QPoint(0, height() + 4));
    list_->setFixedWidth(width());
    list_->adjustSize();
    list_->setMaximumHeight(280);
    list_->move(below);
    // The height follows the content up to a ceiling: a hint of 120 gives 120, and one of 400
    // gives 280.
    list_->resize(width(), std::min(280, list_->sizeHint().height()));
    list_->raise();
    list_->show();
}

void PlatformEmailField::choose(const PlatformEmailSuggestion& suggestion) {
    choosing_ = true;
    const QString value = QString::fromStdString(suggestion.value);
    // Both ends of the selection are the text length, which puts the caret at the end with nothing
    // selected.
    field_->controller()->setValue({value, vessa::TextSelection{int(value.size()), int(value.size())}});
    choosing_ = false;
    closeList();
    if (params_.onSelected) params_.onSelected(value);
}

void PlatformEmailField::closeList() {
    // Deletion waits for the event loop because this can run inside a click on one of the list's
    // own buttons, or while choose holds a reference to one of its items. Hiding it makes it
    // vanish at once.
    if (list_) list_->deleteLater();
    if (list_) list_->hide();
    list_ = nullptr;
}

bool PlatformEmailField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // A press on the list takes the focus first: let it choose before the list closes.
        QPointer<PlatformEmailField> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                // By the time this queued call runs the focus may have come back, in which case
                // the list stays.
                if (self && !self->field_->hasFieldFocus()) self->closeList();
            },
            Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress && listOpen()) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            list_->step(1);
            return true;
        case Qt::Key_Up:
            list_->step(-1);
            return true;
        case Qt::Key_Escape:
            closeList();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With nothing lit, Enter is left to the editor and ends the editing as usual; with an
            // item lit it is swallowed, so choosing does not also submit.
            if (list_->highlighted() >= 0) {
                choose(list_->items().at(std::size_t(list_->highlighted())));
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbelle
