// The agent centre: per stage of the overview, the progress toward eligibility, the application,
// the review, the reason for a decline, a notice for a paused, frozen or revoked agent, or, for an
// active agent, the balance with the withdrawal, the level, the promo sub-domain and the ledgers.
// Also the promo QR sheet, whose image can be saved or its link shared.
#pragma once

#include "app/common/subscription.h"
#include "app/models/platform_agent.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace vessa {
class NullStatusSwitcher;
}

namespace orbelle {

class ProviderContainer;
class Scaffold;
struct PlatformAgentState;

class PlatformAgentCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformAgentCenterPage(QWidget* parent = nullptr);
    ~PlatformAgentCenterPage() override;

    // The stage whose view is shown; none while loading or failed.
    std::optional<PlatformAgentStage> shownStage() const { return shownStage_; }

private:
    void show(const PlatformAgentState& state);
    QWidget* stageView(const PlatformAgentOverview& overview);
    QWidget* errorView(const PlatformAgentState& state);
    QWidget* balanceCard(const PlatformAgentOverview& overview);
    QWidget* shortBalanceCard(const PlatformAgentOverview& overview);
    QWidget* levelCard(const PlatformAgentOverview& overview);
    QWidget* domainCard(const PlatformAgentOverview& overview);
    QWidget* ledgerEntries(bool withRules);
    QWidget* ratesCard(const PlatformAgentOverview& overview);
    QWidget* inviteCard(const std::string& url);
    void setContent(QWidget* content);

    ProviderContainer& container_;
    Scaffold* scaffold_ = nullptr;
    vessa::NullStatusSwitcher* switcher_ = nullptr;
    QWidget* holder_ = nullptr;
    QPointer<QWidget> content_;
    std::optional<PlatformAgentStage> shownStage_;
    SubscriptionBag subscriptions_;
};

// The promo QR sheet of an agent's URL and host.
class AgentQrSheet : public QWidget {
    Q_OBJECT
public:
    AgentQrSheet(std::string url, std::string host, QWidget* parent = nullptr);
    bool saving() const { return saving_; }
    // Renders the image and offers it to the save dialog; banners tell how it went.
    QCoro::Task<void> save();

private:
    void showButtons();
    QCoro::Task<void> runSave();

    std::string url_;
    std::string host_;
    bool saving_ = false;
    QWidget* buttons_ = nullptr;
};

void showAgentQrSheet(QWidget* context, const std::string& url, const std::string& host);

} // namespace orbelle
