/*
 * Shows a user's invite programme: the reward tiers, the code and link to copy, the results so far
 * and the steps, with ways on to the rules, the records and a poster. The provider's state drives
 * it: rebuild() compares a new state with the one last drawn and, if they differ, replaces the
 * single widget inside body_ with content and foot, a notice or a loading sign. Buttons don't
 * change the page themselves; they copy a text, ask the provider to refresh or open another page.
 * The open methods read the provider again when pressed and do nothing without an overview.
 */
#include "app/features/invite_page.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/features/invite_poster.h"
#include "app/features/invite_records_page.h"
#include "app/features/invite_rules_sheet.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "app/features/platform_invite_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/rounded_fill.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/widget_swap.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// A rounded panel in the raised surface colour, or the accent container colours.
RoundedFill* invitePanel(double radius, bool accent, QWidget* parent) {
    // The colour is given as a function of the widget, so it is worked out from that widget's own
    // theme and surface level and not fixed by the caller.
    return new RoundedFill(
        radius,
        [accent](const QWidget* w) {
            const vessa::ColorScheme& scheme = vessa::colorScheme(w);
            return accent ? scheme.primaryContainer : vessa::colorOf(vessa::raisedSurfaceLevel(w), scheme);
        },
        parent);
}

// A card's header: the title and, optionally, a text button at the end.
QWidget* cardHeader(const QString& title, vessa::TextButton* action, QWidget* parent) {
    // The title has the stretch, which pushes the button to the end of the row. The action arrives
    // without a parent and is taken over by the header; null leaves the title alone.
    auto [header, row] = layoutBox<QHBoxLayout>(parent);
    row->addWidget(inviteText(title, simpleTextStyle(SimpleTextStyle::body, parent, false, true), header, 1),
                   1);
    if (action) {
        action->setParent(header);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    return header;
}

// Returns the box to place and hands its layout back through `out`, so the caller can go on
// filling it.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** out) {
    auto [box, layout] = layoutBox(parent, {}, spacing);
    *out = layout;
    return box;
}

// A card's column under its title, a chevron link named `name` at the end of the title's row.
QWidget* linkedColumn(QWidget* parent, const QString& title, const QString& link, const char* name,
                      const QPointer<InvitePage>& page, void (InvitePage::*open)(), QVBoxLayout** out) {
    // The link calls the page method passed as `open`, through a guarded pointer, so a press after
    // the page has gone does nothing. The header is added first, and what the caller then adds
    // through `out` lands below it.
    QWidget* content = column(parent, 12, out);
    vessa::TextButton* button = inviteChevronButton(link, [page, open] {
        if (page) (page.data()->*open)();
    });
    button->setObjectName(name);
    (*out)->addWidget(cardHeader(title, button, content));
    return content;
}

// One reward: what the friend buys and the days the user gets for it. The best tile has the accent
// background, so its texts switch to the matching on-container colour; the muted caption colour is
// meant for the plain surface.
QWidget* tierTile(const PlatformInviteRule& rule, bool best, QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* tile = invitePanel(16, best, parent);
    // The period's name is passed with its length, as a view into a name need not end in a null
    // character.
    tile->setObjectName(
        QStringLiteral("invite-tier-%1")
            .arg(QString::fromUtf8(enumName(rule.period).data(), int(enumName(rule.period).size()))));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(6, 10, 6, 10);
    layout->setSpacing(4);
    // The stretches here and at the end keep the texts in the middle. The best tile is taller by
    // its tag, and its neighbours in the row are given the same height.
    layout->addStretch(1);
    if (best) {
        auto* tag = new InviteTag(qs(l10n.inviteTopTier()), true, tile);
        tag->setObjectName("invite-tier-best");
        layout->addWidget(tag, 0, Qt::AlignHCenter);
    }
    vessa::TextStyle caption = simpleTextStyle(SimpleTextStyle::caption, parent, !best);
    if (best) caption.color = vessa::colorScheme(parent).onPrimaryContainer;
    vessa::Text* buys = inviteText(qs(l10n.inviteFriendBuys(inviteLabel(rule.period))), caption, tile, 2);
    buys->setTextAlign(vessa::TextAlign::center);
    layout->addWidget(buys);
    vessa::TextStyle value = simpleTextStyle(SimpleTextStyle::price, parent, false, true);
    vessa::TextStyle unit = simpleTextStyle(SimpleTextStyle::body, parent, false, true);
    if (best) {
        value.color = vessa::colorScheme(parent).onPrimaryContainer;
        unit.color = value.color;
    }
    auto* duration = new InviteDurationText(rule.days, value, unit, tile);
    layout->addWidget(duration, 0, Qt::AlignHCenter);
    vessa::Text* get = inviteText(qs(l10n.inviteYouGet()), caption, tile, 1);
    get->setTextAlign(vessa::TextAlign::center);
    layout->addWidget(get);
    layout->addStretch(1);
    return tile;
}

// The value may have been made under another parent; adding it to this layout moves it into the
// box.
QWidget* statColumn(QWidget* value, const QString& caption, QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* box = column(parent, 2, &layout);
    layout->addWidget(value, 0, Qt::AlignHCenter);
    vessa::Text* label = inviteText(caption, simpleTextStyle(SimpleTextStyle::caption, parent, true), box, 1);
    label->setTextAlign(vessa::TextAlign::center);
    layout->addWidget(label);
    return box;
}

// A button in `row` of `host` that copies `text`; it does nothing while there is no text.
template <class Button>
void addInviteCopyButton(const QString& label, const QString& text, const char* name, QWidget* host,
                         QBoxLayout* row) {
    // The handler keeps its own copy of the text, so it copies what was on screen when the button
    // was built; a new state builds a new button.
    auto* button = new Button(label, nullptr);
    button->setObjectName(name);
    if (!text.isEmpty()) button->setOnPressed([text] { copyInviteText(text); });
    button->setParent(host);
    row->addWidget(button, 0, Qt::AlignVCenter);
}

} // namespace

// Splits the tiles into rows of three with the rest in the last row: 7 gives 3, 3, 1 and 4 gives
// 3, 1. Zero gives no rows.
std::vector<int> inviteTierRowSizes(int ruleCount) {
    std::vector<int> rows;
    for (int left = ruleCount; left > 0; left -= 3)
        rows.push_back(std::min(left, 3));
    return rows;
}

// body_ and scaffold_ must be set before the first rebuild(), which uses both. That first call
// draws whatever state the provider already holds, so an overview from an earlier visit is on
// screen while the new fetch runs.
InvitePage::InvitePage(QWidget* parent) : QWidget(parent), container_(containerOf(parent)) {
    setObjectName("invite-page");
    body_ = new QWidget;
    body_->setObjectName("invite-page-body");
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    scaffold_ = fillPlatformPage(this, body_, qs(currentAppLocalizations().inviteFriends()));
    subscriptions_.add(
        container_.listen(platformInviteProvider,
                          [this](const PlatformInviteState*, const PlatformInviteState&) { rebuild(); }));
    rebuild();
    rebuildOnThemeChange(this, [this] {
        // A new theme leaves the state equal, and rebuild() would return early. Forgetting the
        // drawn state forces it to build the widgets again in the new colours.
        built_.reset();
        rebuild();
    });
    // Every visit fetches afresh, joining a fetch already running.
    QPointer<InvitePage> self(this);
    // The page can be closed before the frame is done, hence the guarded pointer.
    vessa::FrameClock::instance().addPostFrameCallback([self] {
        if (self) detachFor(self.data(), self->container_.notifier(platformInviteProvider).refresh());
    });
}

InvitePage::~InvitePage() = default;

// The order of the cases matters: an overview wins over an error, so a failed refresh doesn't take
// away content the state still holds. The error shows only when there is no overview, and the
// loading sign only when there is neither.
void InvitePage::rebuild() {
    const PlatformInviteState state = container_.read(platformInviteProvider);
    // An equal state is skipped, as drawing it again would replace the widgets, and with them any
    // text selection, for nothing.
    if (built_ && *built_ == state) return;
    built_ = state;
    const AppLocalizations& l10n = currentAppLocalizations();
    const bool enabled = state.overview && state.overview->enabled;

    ScaffoldParams params;
    params.title = qs(l10n.inviteFriends());
    // The rules button is in the header only while the programme is enabled; with a notice or the
    // loading sign there is nothing for it to explain.
    if (enabled) {
        QPointer<InvitePage> self(this);
        params.actionWidgets = {[self](QWidget* parent) -> QWidget* {
            auto* rules = new vessa::TextButton(qs(currentAppLocalizations().inviteRules()), [self] {
                if (self) self->openRules();
            });
            rules->setObjectName("invite-rules");
            rules->setParent(parent);
            return rules;
        }};
    }
    scaffold_->setParams(std::move(params));

    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    if (shown_) retireWidget(shown_);
    QWidget* shown = nullptr;
    if (enabled) {
        shown = new QWidget(body_);
        auto* column = new QVBoxLayout(shown);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The content takes the height that is left and the foot keeps its own, so the foot stays
        // at the bottom of the page.
        column->addWidget(buildContent(*state.overview), 1);
        column->addWidget(buildFoot(*state.overview));
    } else if (state.overview) {
        shown = notice(qs(l10n.inviteUnavailable()), false);
    } else if (state.error) {
        shown = notice(qs(*state.error), true);
    } else {
        shown = new QWidget(body_);
        shown->setObjectName("invite-loading");
        auto* centre = new QVBoxLayout(shown);
        centre->addWidget(new vessa::ActivityIndicator({}, shown), 0, Qt::AlignCenter);
    }
    layout->addWidget(shown);
    // A widget added to a parent that is already on screen doesn't appear at once, so it is shown
    // here.
    shown->show();
    shown_ = shown;
}

// The retry button is for a failed fetch. The notice that invites are unavailable goes without it,
// since that is an answer from the service and not a failure. A press only starts the refresh; the
// new state then replaces the notice through rebuild().
QWidget* InvitePage::notice(const QString& text, bool retry) {
    auto [box, layout] = namedBox(body_, "invite-notice", QMargins(24, 24, 24, 24), 12);
    layout->addStretch(1);
    vessa::Text* label = inviteText(text, simpleTextStyle(SimpleTextStyle::body, this, true), box);
    label->setObjectName("invite-notice-text");
    label->setTextAlign(vessa::TextAlign::center);
    layout->addWidget(label);
    if (retry) {
        QPointer<InvitePage> self(this);
        auto* button = new vessa::TextButton(qs(currentAppLocalizations().retry()), [self] {
            if (self) detachFor(self.data(), self->container_.notifier(platformInviteProvider).refresh());
        });
        button->setObjectName("invite-retry");
        button->setParent(box);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return box;
}

// Builds the cards from top to bottom, the order in `blocks` being the order on the page. Parts
// with nothing to tell are left out: the gift line without bonus days and the pending note without
// pending days.
QWidget* InvitePage::buildContent(const PlatformInviteOverview& overview) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    QPointer<InvitePage> self(this);
    std::vector<QWidget*> blocks;

    // Hero.
    {
        auto [hero, row] = namedBox<QHBoxLayout>(body_, "invite-hero", {}, 8);
        QVBoxLayout* texts = nullptr;
        QWidget* left = column(hero, 6, &texts);
        texts->addWidget(new InviteTag(qs(l10n.inviteHeroBadge()), true, left), 0, Qt::AlignLeft);
        texts->addWidget(inviteText(qs(l10n.inviteHeroTitle()),
                                    simpleTextStyle(SimpleTextStyle::title, this, false, true), left));
        texts->addWidget(inviteText(qs(l10n.inviteHeroSubtitle()),
                                    simpleTextStyle(SimpleTextStyle::caption, this, true), left));
        row->addWidget(left, 1, Qt::AlignVCenter);
        // The picture stands on the bottom edge while the texts are centred beside it, and the
        // stretch on the texts leaves it its own width.
        row->addWidget(new InviteArt(kInviteWaveAsset, QSize(112, 120), hero), 0, Qt::AlignBottom);
        blocks.push_back(hero);
    }

    // Rewards.
    {
        QVBoxLayout* layout = nullptr;
        QWidget* content = linkedColumn(body_, qs(l10n.inviteRewardsTitle()), qs(l10n.inviteRulesDetail()),
                                        "invite-rules-detail", self, &InvitePage::openRules, &layout);
        const std::optional<PlatformInviteRule> top = overview.topRule();
        // A single tier has nothing to be better than, so it gets no mark.
        const bool marksBest = overview.rules.size() > 1;
        // `next` runs on through the rows while `i` starts again in each: with 5 rules the rows
        // hold 3 and 2, and the second one begins at rule 3. The row sizes add up to the number of
        // rules, so the index stays in range.
        std::size_t next = 0;
        bool bestMarked = false;
        for (int count : inviteTierRowSizes(int(overview.rules.size()))) {
            auto [rowBox, row] = namedBox<QHBoxLayout>(content, "invite-tier-row", {}, 8);
            for (int i = 0; i < count; ++i, ++next) {
                const PlatformInviteRule& rule = overview.rules[next];
                // Only the first of equal greatest rewards is the best one.
                const bool best = marksBest && !bestMarked && top && rule == *top;
                bestMarked = bestMarked || best;
                // Equal stretch gives the tiles of a row the same width; a last row with one tile
                // fills the whole width.
                row->addWidget(tierTile(rule, best, rowBox), 1);
            }
            layout->addWidget(rowBox);
        }
        if (overview.inviteeBonusDays > 0) {
            auto* gift = invitePanel(8, false, content);
            gift->setObjectName("invite-gift-line");
            auto* row = new QHBoxLayout(gift);
            row->setContentsMargins(10, 8, 10, 8);
            row->setSpacing(8);
            auto* icon = new vessa::GlyphIcon(PlatformAuthGlyphs::gift(), gift);
            icon->setIconSize(18);
            icon->setColor(vessa::success(scheme));
            row->addWidget(icon, 0, Qt::AlignTop);
            const QString label = qs(l10n.inviteInviteeGiftLabel());
            const QString text =
                label + qs(l10n.inviteInviteeGift(inviteDuration(l10n, overview.inviteeBonusDays)));
            vessa::Text* line = inviteText(text, simpleTextStyle(SimpleTextStyle::caption, this, true), gift);
            // Label and gift are one text so that they wrap together, and only the label is set
            // strong. Its range is measured on the same QString that starts the text, so it holds
            // in any language.
            line->setStyleRanges(
                {{0, int(label.size()), simpleTextStyle(SimpleTextStyle::caption, this, false, true)}});
            row->addWidget(line, 1);
            layout->addWidget(gift);
        }
        blocks.push_back(inviteCard(content, QMarginsF(16, 14, 16, 16), 24, body_));
        blocks.back()->setObjectName("invite-rewards-card");
    }

    // Code and link.
    {
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(body_, 10, &layout);
        layout->addWidget(cardHeader(qs(l10n.inviteMyCode()), nullptr, content));
        auto* panel = invitePanel(16, false, content);
        auto* panelRow = new QHBoxLayout(panel);
        panelRow->setContentsMargins(16, 10, 10, 10);
        vessa::TextStyle codeStyle = simpleTextStyle(SimpleTextStyle::value, this, false, true);
        codeStyle.letterSpacing = 4;
        // The code can also be selected by hand, besides the copy button next to it. The wide
        // letter spacing is only a matter of style and isn't part of the text.
        auto* code =
            new vessa::SelectableText({.data = qs(overview.code), .style = codeStyle, .maxLines = 1}, panel);
        code->setObjectName("invite-code");
        panelRow->addWidget(code, 1, Qt::AlignVCenter);
        const QString codeText = qs(overview.code);
        const QString linkText = qs(overview.link);
        addInviteCopyButton<vessa::FilledButton>(qs(l10n.copy()), codeText, "invite-copy-code", panel,
                                                 panelRow);
        layout->addWidget(panel);

        // The link has its own copy button here, and the foot offers the same link again, so it
        // can be copied without scrolling back to this card.
        auto [linkRow, row] = layoutBox<QHBoxLayout>(content, QMargins(4, 0, 0, 0), 8);
        auto* icon = new vessa::GlyphIcon(InviteGlyphs::link(), linkRow);
        icon->setIconSize(18);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        vessa::Text* link =
            inviteText(linkText, simpleTextStyle(SimpleTextStyle::caption, this, true), linkRow, 1);
        link->setObjectName("invite-link");
        row->addWidget(link, 1, Qt::AlignVCenter);
        addInviteCopyButton<vessa::TextButton>(qs(l10n.inviteCopyLink()), linkText, "invite-copy-link-inline",
                                               linkRow, row);
        layout->addWidget(linkRow);
        blocks.push_back(inviteCard(content, QMarginsF(16, 14, 16, 12), 24, body_));
    }

    // Results.
    {
        QVBoxLayout* layout = nullptr;
        QWidget* content = linkedColumn(body_, qs(l10n.inviteMyStats()), qs(l10n.inviteRecords()),
                                        "invite-open-records", self, &InvitePage::openRecords, &layout);
        auto [stats, row] = layoutBox<QHBoxLayout>(content, {}, 8);
        const vessa::TextStyle value = simpleTextStyle(SimpleTextStyle::price, this, false, true);
        // The numbers are made under `stats` so that they have the page's theme from the start;
        // statColumn() then moves each into its own column.
        auto number = [&](std::int64_t n) { return inviteText(QString::number(n), value, stats, 1); };
        row->addWidget(statColumn(number(overview.stats.invited), qs(l10n.inviteStatInvited()), stats), 1);
        row->addWidget(statColumn(number(overview.stats.paid), qs(l10n.inviteStatPaid()), stats), 1);
        row->addWidget(statColumn(new InviteDurationText(
                                      overview.stats.grantedDays, value,
                                      simpleTextStyle(SimpleTextStyle::caption, this, false, true), stats),
                                  qs(l10n.inviteStatGranted()), stats),
                       1);
        layout->addWidget(stats);
        // Pending days are not part of the granted figure above, so they get a line of their own,
        // and only when there are some.
        if (overview.stats.pendingDays > 0) {
            vessa::Text* pending =
                inviteText(qs(l10n.invitePendingNote(inviteDuration(l10n, overview.stats.pendingDays))),
                           simpleTextStyle(SimpleTextStyle::caption, this, true), content);
            pending->setObjectName("invite-pending-note");
            pending->setTextAlign(vessa::TextAlign::center);
            layout->addWidget(pending);
        }
        blocks.push_back(inviteCard(content, QMarginsF(16, 14, 16, 16), 24, body_));
    }

    // Steps.
    {
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(body_, 14, &layout);
        layout->addWidget(cardHeader(qs(l10n.inviteStepsTitle()), nullptr, content));
        // The titles and bodies are held as strings in the array, so the references taken in the
        // loop stay valid for as long as it runs.
        const std::pair<std::string, std::string> steps[] = {
            {l10n.inviteStep1Title(), l10n.inviteStep1Body()},
            {l10n.inviteStep2Title(), l10n.inviteStep2Body()},
            {l10n.inviteStep3Title(), l10n.inviteStep3Body()}};
        int number = 1;
        for (const auto& [title, body] : steps) {
            auto [step, row] = layoutBox<QHBoxLayout>(content, {}, 12);
            // The number goes up as each mark is made, giving 1, 2 and 3 in the order of the
            // array; a step added there is numbered by itself.
            row->addWidget(new InviteNumberMark(number++, 28, step), 0, Qt::AlignTop);
            QVBoxLayout* texts = nullptr;
            QWidget* textBox = column(step, 2, &texts);
            texts->addWidget(inviteText(
                qs(title), simpleTextStyle(SimpleTextStyle::body, this, false, false, 600), textBox));
            vessa::TextStyle bodyStyle = simpleTextStyle(SimpleTextStyle::caption, this, true, false, 400);
            texts->addWidget(inviteText(qs(body), bodyStyle, textBox));
            row->addWidget(textBox, 1);
            layout->addWidget(step);
        }
        blocks.push_back(inviteCard(content, QMarginsF(16, 14, 16, 16), 24, body_));
    }

    // Every block was built under the page, so that it took the page's theme.
    auto* body = new SimplePageBody(blocks, false, std::nullopt, body_);
    body->setObjectName("invite-content");
    return body;
}

// The two main actions, kept below the content. Like the content, the foot is built from the
// overview being drawn and is replaced together with it.
QWidget* InvitePage::buildFoot(const PlatformInviteOverview& overview) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<InvitePage> self(this);
    // The bottom margin is the window's inset plus 12, rounded to whole pixels: an inset of 0
    // gives 12, and 20.6 gives 33.
    auto [foot, outer] = namedBox<QHBoxLayout>(
        body_, "invite-foot", QMargins(18, 8, 18, int(std::round(vessa::bottomInset(this) + 12))));
    auto* inner = new QWidget(foot);
    // On a wide window the buttons stop growing: at 560, with a gap of 12 between them, each is
    // 274 wide.
    inner->setMaximumWidth(560);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QString link = QString::fromStdString(overview.link);
    auto* copy = new vessa::OutlinedButton(qs(l10n.inviteCopyLink()), nullptr, std::nullopt,
                                           new vessa::GlyphIcon(InviteGlyphs::link()));
    copy->setObjectName("invite-copy-link");
    auto* poster = new vessa::FilledButton(qs(l10n.inviteMakePoster()), nullptr);
    poster->setObjectName("invite-poster");
    // Both actions depend on the link, so with an empty one neither gets a handler. The poster's
    // handler goes through the guarded pointer; the copy needs only its own text.
    if (!link.isEmpty()) {
        copy->setOnPressed([link] { copyInviteText(link); });
        poster->setOnPressed([self] {
            if (self) self->openPoster();
        });
    }
    // The casts give the two kinds of button one common type for the list. Expanding width with
    // equal stretch makes them share the row whatever the length of their labels.
    for (vessa::LabelButton* button :
         {static_cast<vessa::LabelButton*>(copy), static_cast<vessa::LabelButton*>(poster)}) {
        button->setParent(inner);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(button, 1);
    }
    outer->addWidget(inner);
    return foot;
}

// The overview is read at the press and not taken from the last drawing, and it is passed on by
// value because the provider's state can change while the rules are open.
void InvitePage::openRules() {
    const PlatformInviteState& state = container_.read(platformInviteProvider);
    if (!state.overview) return;
    detachFor(this, runRules(*state.overview));
}

// The parameter is a copy held by the coroutine, so it lives as long as the sheet does. The
// guarded pointer is taken before the wait, because the page may be gone by the time the sheet
// closes; only a confirmed sheet with the page still there goes on to the poster.
QCoro::Task<void> InvitePage::runRules(PlatformInviteOverview overview) {
    QPointer<InvitePage> self(this);
    QCoro::Task<bool> shown = showInviteRules(this, overview);
    const bool confirmed = co_await std::move(shown);
    if (confirmed && self) self->openPoster();
}

void InvitePage::openPoster() {
    const PlatformInviteState& state = container_.read(platformInviteProvider);
    if (!state.overview) return;
    // The builder captures a copy, since `state` only refers to what the provider holds and that
    // can be replaced later. The poster therefore keeps the overview from the moment of the press.
    const PlatformInviteOverview overview = *state.overview;
    vessa::BaseNavigator::push(
        this, [overview](QWidget* parent) { return new InvitePosterPage(overview, parent); });
}

// The records page gets the figures as they stand now, and a callback for opening the poster from
// there.
void InvitePage::openRecords() {
    const PlatformInviteState& state = container_.read(platformInviteProvider);
    if (!state.overview) return;
    const PlatformInviteOverview overview = *state.overview;
    vessa::BaseNavigator::push(this, [overview](QWidget* parent) {
        return new InviteRecordsPage(
            overview.stats, overview.inviteeBonusDays,
            [overview](QWidget* context) {
                // The poster is pushed from the context the records page passes in, not from this
                // page. The callback holds only the copied overview, so it doesn't depend on this
                // page still being there.
                vessa::BaseNavigator::push(
                    context, [overview](QWidget* p) { return new InvitePosterPage(overview, p); });
            },
            parent);
    });
}

} // namespace orbelle
