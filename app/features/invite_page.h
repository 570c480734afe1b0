// The invitation page: what inviting earns (the reward tiers, the friend's gift), the user's code and
// link with copy buttons, the results so far, three steps, and at the foot Copy link and Make poster.
// It fetches a fresh overview on every visit and opens the rules, the poster and the records.
#pragma once

#include "app/common/subscription.h"
#include "app/models/platform_invite.h"
#include "app/providers/platform_invite.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <vector>

namespace orbelle {

class ProviderContainer;
class Scaffold;
class SimplePageBody;

// The rule counts of each row of tiers: groups of three, the last one shorter.
std::vector<int> inviteTierRowSizes(int ruleCount);

class InvitePage : public QWidget {
    Q_OBJECT
public:
    explicit InvitePage(QWidget* parent = nullptr);
    ~InvitePage() override;

    void openRules();
    void openPoster();
    void openRecords();

private:
    void rebuild();
    QWidget* buildContent(const PlatformInviteOverview& overview);
    QWidget* buildFoot(const PlatformInviteOverview& overview);
    QWidget* notice(const QString& text, bool retry);
    QCoro::Task<void> runRules(PlatformInviteOverview overview);

    ProviderContainer& container_;
    Scaffold* scaffold_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<QWidget> shown_;
    std::optional<PlatformInviteState> built_;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
