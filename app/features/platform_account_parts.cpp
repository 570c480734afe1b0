/*
 * Holds the building blocks that platform pages share: restyling, wrapped text, rules, cards, page
 * frames and the email code controls. The functions keep no state; they create widgets and leave
 * the caller to fill or place them.
 */
#include "app/features/platform_account_parts.h"

#include "app/features/platform_auth_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/scaffold.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QVBoxLayout>

namespace orbelle {

// Besides a theme change, being shown or moved to another parent counts too, since a widget may
// then stand under a different theme.
bool platformRestyleEvent(const QEvent* event) {
    const QEvent::Type type = event->type();
    return type == QEvent::Show || type == QEvent::ParentChange || type == vessa::Theme::changeEventType();
}

// Replaces the body and updates the caller's pointer through the reference; a null body is fine on
// the first call. The host must already have a layout. The old body is deleted at once, so
// pointers to its children end here and the call must not come from a handler of one of them.
QVBoxLayout* renewPlatformBody(QWidget* host, QWidget*& body, int spacing, QMargins margins) {
    delete body;
    body = new QWidget(host);
    host->layout()->addWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

vessa::Text* wrapPlatformText(vessa::Text* label, int maxLines) {
    label->setSoftWrap(true);
    // Zero or less means no limit: the text wraps freely and the ellipsis is not set.
    if (maxLines > 0) {
        label->setMaxLines(maxLines);
        label->setOverflow(vessa::TextOverflow::ellipsis);
    }
    return label;
}

QWidget* createPlatformRule(const QColor& color, QWidget* parent) {
    auto* rule = new QWidget(parent);
    rule->setFixedHeight(1);
    // A plain QWidget does not paint its palette's Window colour by itself as a child; this flag
    // makes it fill the line.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, color);
    rule->setPalette(palette);
    return rule;
}

vessa::Card* createPlatformCard(double radius, QMarginsF padding, QWidget* content, QWidget* page) {
    auto* card =
        new vessa::Card({.inert = true, .childFills = true, .padding = padding, .radius = radius}, page);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->setContent(content);
    return card;
}

Scaffold* fillPlatformPage(QWidget* page, QWidget* body, const QString& title) {
    return fillWithScaffold(page, {.body = body, .title = title});
}

// Nests from the inside out: the column lies in the auth layout, that in a scaffold, and that in
// the progress widget which fills the page. The column comes back empty for the caller to add its
// fields, and the page must not have a layout yet.
PlatformAuthFrame buildPlatformAuthFrame(QWidget* page, const QString& barTitle, const QString& title,
                                         const QString& subtitle) {
    PlatformAuthFrame frame;
    frame.column = new QWidget;
    auto* column = new QVBoxLayout(frame.column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    frame.layout = new PlatformAuthLayout(title, subtitle, frame.column);
    ScaffoldParams params;
    params.body = frame.layout;
    params.title = barTitle;
    // A factory and not a finished widget, so the brand is made under the parent it is handed.
    params.actionWidgets = {[](QWidget* parent) -> QWidget* { return new PlatformAuthBrand(parent); }};
    frame.progress = new PlatformAuthProgress(new Scaffold(std::move(params)), page);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame.progress);
    return frame;
}

vessa::TextButton* createPlatformSendCodeButton(std::function<void()> onPressed) {
    vessa::ButtonStyleValues compact;
    compact.minimumSize = QSizeF(0, 32);
    compact.padding = QMarginsF(8, 4, 8, 4);
    return new vessa::TextButton(QString::fromStdString(currentAppLocalizations().platformSendCode()),
                                 std::move(onPressed), vessa::ButtonStyle::from(compact));
}

// The formatter is set up with 6, and the send button sits inside the field as its suffix.
PlatformAuthField* createPlatformCodeField(vessa::TextEditingController* controller, vessa::TextButton* send,
                                           QWidget* parent) {
    return new PlatformAuthField(
        {.controller = controller,
         .label = QString::fromStdString(currentAppLocalizations().platformEmailCode()),
         .glyph = PlatformAuthGlyphs::key(),
         .autofillHints = {"oneTimeCode"},
         .inputFormatters = {platformDigitsFormatter(6)},
         .suffix = send},
        parent);
}

} // namespace orbelle
