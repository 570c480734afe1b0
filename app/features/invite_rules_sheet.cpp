/*
 * Builds the invitation rules sheet and reports how it was closed. The constructor collects the
 * intro, the reward table, the numbered notes and the confirm button as a list of blocks and hands
 * them to one page body. showInviteRules() opens the sheet and waits for its route to close;
 * confirm() pops that route with true, which becomes the result of the wait.
 */
#include "app/features/invite_rules_sheet.h"

#include "app/common/string_utils.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_invite_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/text/text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace orbelle {

// For example, code "AB12" in "Use AB12 now" gives (4, 4), counted in QChars.
std::optional<std::pair<int, int>> inviteCodeSpan(const QString& sentence, const QString& code) {
    // indexOf() finds an empty string at position 0, so without this test an empty code would give
    // a span of no length.
    if (code.isEmpty()) return std::nullopt;
    const qsizetype at = sentence.indexOf(code);
    if (at < 0) return std::nullopt;
    return std::make_pair(int(at), int(code.size()));
}

InviteRulesSheet::InviteRulesSheet(const PlatformInviteOverview& overview, QWidget* parent)
    : QWidget(parent) {
    setObjectName("invite-rules-sheet");
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> blocks;

    const QString code = qs(overview.code);
    const QString intro = qs(l10n.inviteRulesIntro(overview.code));
    vessa::Text* introText = inviteText(intro, simpleTextStyle(SimpleTextStyle::body, parent, true));
    introText->setObjectName("invite-rules-intro");
    // A translation may put the code anywhere in the sentence, so its place is looked up in the
    // finished text. When it is not found, the intro keeps its plain style.
    if (const auto span = inviteCodeSpan(intro, code))
        introText->setStyleRanges(
            {{span->first, span->second, simpleTextStyle(SimpleTextStyle::body, parent, false, true)}});
    blocks.push_back(introText);

    std::vector<QWidget*> rows;
    {
        // The column captions are a list item like the rules, so they share the rows' layout. With
        // no rules this row stands alone.
        ListItemParams header;
        header.title = inviteText(qs(l10n.inviteRulesFriendBuys()),
                                  simpleTextStyle(SimpleTextStyle::caption, parent, true));
        header.trailing =
            inviteText(qs(l10n.inviteRulesYouGet()), simpleTextStyle(SimpleTextStyle::caption, parent, true));
        rows.push_back(new ListItem(std::move(header)));
    }
    for (const PlatformInviteRule& rule : overview.rules) {
        ListItemParams params;
        params.title =
            inviteText(qs(inviteLabel(rule.period)), simpleTextStyle(SimpleTextStyle::body, parent));
        params.trailing = inviteText(qs(inviteDuration(l10n, rule.days)),
                                     simpleTextStyle(SimpleTextStyle::body, parent, false, false, 600));
        auto* row = new ListItem(std::move(params));
        // The object name is made from the enum's name and not from the translated label, so it
        // stays the same in every language. The length is passed because a string_view need not
        // end in a null character.
        const std::string_view name = enumName(rule.period);
        row->setObjectName(
            QStringLiteral("invite-rule-%1").arg(QString::fromUtf8(name.data(), int(name.size()))));
        rows.push_back(row);
    }
    blocks.push_back(simpleSection(rows, std::nullopt, std::nullopt, parent));

    std::vector<std::string> notes;
    // The bonus note comes first and only when there is a bonus, so the notes run from 1 to 5 with
    // it and from 1 to 4 without.
    if (overview.inviteeBonusDays > 0)
        notes.push_back(l10n.inviteRuleBonus(inviteDuration(l10n, overview.inviteeBonusDays)));
    // Elements of an initializer list are const, so each note is copied into the loop variable and
    // the copy is then moved.
    for (std::string note :
         {l10n.inviteRuleAuto(), l10n.inviteRulePending(), l10n.inviteRuleRefund(), l10n.inviteRuleSelf()})
        notes.push_back(std::move(note));
    auto [notesBox, notesLayout] = namedBox(nullptr, "invite-rules-notes", {}, 10);
    int number = 1;
    for (const std::string& note : notes) {
        auto* row = new QWidget(notesBox);
        row->setObjectName(QStringLiteral("invite-rule-note-%1").arg(number));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        // The number goes up only here, after the row's object name has used it, so the name and
        // the visible mark agree.
        line->addWidget(new InviteNumberMark(number++, 20, row), 0, Qt::AlignTop);
        vessa::Text* text = inviteText(qs(note), simpleTextStyle(SimpleTextStyle::caption, parent, true));
        text->setParent(row);
        line->addWidget(text, 1);
        notesLayout->addWidget(row);
    }
    blocks.push_back(notesBox);

    QPointer<InviteRulesSheet> self(this);
    auto* confirmButton = new vessa::FilledButton(qs(l10n.inviteRulesConfirm()), [self] {
        if (self) self->confirm();
    });
    confirmButton->setObjectName("invite-rules-confirm");
    confirmButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    blocks.push_back(confirmButton);

    fillPlatformPage(this, new SimplePageBody(blocks), qs(l10n.inviteRulesTitle()));
}

// Pops only while this sheet's route is the top one. Otherwise a second press, or a press with
// another route above, would close the wrong route.
void InviteRulesSheet::confirm() {
    vessa::Navigator* navigator = vessa::Navigator::maybeOf(this);
    vessa::ModalRoute* route = vessa::ModalRoute::of(this);
    if (!navigator || !route || navigator->currentRoute() != route) return;
    navigator->pop(QVariant(true));
}

// The overview is taken by value and copied into the builder, so neither depends on the caller's
// object while the coroutine is suspended.
QCoro::Task<bool> showInviteRules(QWidget* context, PlatformInviteOverview overview) {
    vessa::RouteFuture closed = vessa::showSheet(
        context, [overview](QWidget* parent) { return new InviteRulesSheet(overview, parent); });
    const QVariant result = co_await closed;
    // A sheet closed without a result gives an invalid QVariant, which counts as false. The type
    // is tested first because toBool() would also turn a non-zero number into true.
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

} // namespace orbelle
