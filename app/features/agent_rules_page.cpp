/*
 * Builds a page that explains the agent rules from the overview held in platformAgentProvider. The
 * constructor sets up the scaffold once; show() then replaces its body and header actions on the
 * first build, on a theme change and when the overview changes. Sections come from
 * agentRuleSections() and are drawn by agentRuleSectionView() inside one card.
 */
#include "app/features/agent_rules_page.h"

#include "app/features/agent_format.h"
#include "app/features/agent_records_pages.h"
#include "app/features/agent_widgets.h"
#include "app/features/platform_account_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/platform_agent.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/scaffold.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"

namespace orbelle {

// Spacing between sections lives in the top margin here, because the card that holds them is built
// with spacing 0: the first section gets 0 and later ones 18.
QWidget* agentRuleSectionView(const AgentRuleSection& section, bool first, const QWidget* context) {
    std::vector<QWidget*> lines;
    for (std::size_t i = 0; i < section.lines.size(); ++i) {
        // Two lines become "1. " and "2. "; a single line stays without a number.
        const std::string prefix = section.lines.size() > 1 ? std::to_string(i + 1) + ". " : std::string();
        lines.push_back(agentText(prefix + section.lines[i], SimpleTextStyle::body, context));
    }
    std::vector<QWidget*> children{agentText(section.title, SimpleTextStyle::account, context, false, true),
                                   agentColumn(lines, 6)};
    if (section.example) {
        QWidget* example = agentWell(agentText(*section.example, SimpleTextStyle::caption, context, true),
                                     QMarginsF(12, 12, 12, 12));
        example->setObjectName("agent-rule-example");
        children.push_back(example);
    }
    QWidget* view = agentColumn(children, 8);
    view->setContentsMargins(0, first ? 0 : 18, 0, 0);
    view->setObjectName("agent-rule-section");
    return view;
}

AgentRulesPage::AgentRulesPage(QWidget* parent) : QWidget(parent), container_(containerOf(parent)) {
    setObjectName("agent-rules-page");
    scaffold_ =
        fillPlatformPage(this, new QWidget, QString::fromStdString(currentAppLocalizations().agentRules()));
    // The scaffold must already exist here, since show() starts from its current params.
    show(container_.read(platformAgentProvider));
    // Text styles are fixed when the labels are built, so a theme change needs a full rebuild.
    rebuildOnThemeChange(this, [this] { show(container_.read(platformAgentProvider)); });
    // Only the overview is watched, so other changes to the agent state don't rebuild the page.
    subscriptions_.add(container_.listen(select(platformAgentProvider, &PlatformAgentState::overview),
                                         [this](const auto*, const std::optional<PlatformAgentOverview>&) {
                                             show(container_.read(platformAgentProvider));
                                         }));
}

void AgentRulesPage::show(const PlatformAgentState& state) {
    const AppLocalizations& l10n = currentAppLocalizations();
    ScaffoldParams params = scaffold_->params();
    // The params are copied from the scaffold, so without this clear a second show() would add the
    // commissions button again.
    params.actionWidgets.clear();
    if (!state.overview) {
        params.body = agentPageBody(
            {new InlineMessage(QString::fromStdString(l10n.loading()), vessa::BannerLevel::error)},
            agentSupportButton(true, this));
        scaffold_->setParams(std::move(params));
        return;
    }
    if (state.overview->hasLedger()) {
        // The action is kept by the header, so it holds a guarded pointer and does nothing once
        // the page is gone.
        QPointer<AgentRulesPage> self(this);
        params.actionWidgets.push_back(agentHeaderAction(
            QString::fromStdString(l10n.agentCommissions()),
            [self] {
                if (self)
                    vessa::BaseNavigator::push(
                        self, [](QWidget* parent) { return new AgentCommissionsPage(parent); });
            },
            "agent-header-commissions"));
    }
    std::vector<QWidget*> sections;
    const std::vector<AgentRuleSection> rules = agentRuleSections(l10n, *state.overview);
    for (std::size_t i = 0; i < rules.size(); ++i)
        sections.push_back(agentRuleSectionView(rules[i], i == 0, this));
    params.body = agentPageBody({agentCard(sections, 0)}, agentSupportButton(true, this));
    scaffold_->setParams(std::move(params));
}

} // namespace orbelle
