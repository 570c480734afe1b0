// The agent's ledgers: commissions and invitees (each filtered by status) and withdrawals, on one
// paged list that loads the next page near its end, and the rows' texts and tones.
#pragma once

#include "app/features/agent_format.h"
#include "app/platform/platform_http.h"
#include "vessa_ui/controls/glyph.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vessa {
class MemoBuilder;
class NullStatusSwitcher;
class VessaListView;
} // namespace vessa

namespace orbelle {

class AppLocalizations;

// What a record row shows.
struct AgentRecordLook {
    vessa::GlyphPtr glyph;
    AgentTone iconTone = AgentTone::neutral;
    std::string title;
    std::string subtitle;
    std::optional<std::string> detail;
    std::string amount;
    AgentTone amountTone = AgentTone::neutral;
    std::string status;
    AgentTone statusTone = AgentTone::neutral;
};
AgentRecordLook agentCommissionLook(const AppLocalizations& l10n, const PlatformAgentCommission& item);
AgentRecordLook agentInviteeLook(const AppLocalizations& l10n, const PlatformAgentInvitee& item);
AgentRecordLook agentWithdrawalLook(const AppLocalizations& l10n, const PlatformAgentWithdrawal& item);
QWidget* agentRecordRow(const AgentRecordLook& look, const QWidget* context);

// One item of the paged list: its stable key and how its row is built.
struct AgentListItem {
    std::string key;
    std::function<QWidget*(const QWidget* context)> build;
};
struct AgentListPage {
    std::vector<AgentListItem> items;
    std::int64_t total = 0;
};

// A list that loads page after page: the next one once less than 320 px are left to scroll, by
// "Load more", or by "Retry" after a failure; a new reload key starts it over.
class AgentPagedList : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<AgentListPage>(int page, PlatformCancelToken cancel)>;
    static constexpr double kLoadMoreDistance = 320;

    AgentPagedList(Fetch fetch, QString emptyText, QWidget* parent = nullptr);
    ~AgentPagedList() override;

    // Cancels the running request and loads from the first page with `fetch`.
    void reload(Fetch fetch);
    // Loads the next page unless one is loading.
    void loadMore();

    int itemCount() const { return int(items_.size()); }
    std::int64_t total() const { return total_; }
    bool loading() const { return loading_; }
    bool loaded() const { return loaded_; }
    const std::optional<std::string>& error() const { return error_; }
    bool hasMore() const { return std::int64_t(items_.size()) < total_; }
    // How many item rows were built so far.
    int rowsBuilt() const { return rowsBuilt_; }
    vessa::VessaListView* listView() const;

private:
    QCoro::Task<void> load();
    void showState(int previousCount);
    void checkScroll();
    QWidget* buildRow(QWidget* parent, int index);
    QWidget* buildFooter();
    void refreshFooter();
    QWidget* makeList(std::optional<double> cacheExtent);

    Fetch fetch_;
    QString emptyText_;
    std::vector<AgentListItem> items_;
    std::map<std::string, std::unique_ptr<vessa::MemoBuilder>> rows_;
    std::int64_t total_ = 0;
    int page_ = 0;
    bool loading_ = false;
    bool loaded_ = false;
    std::optional<std::string> error_;
    std::optional<PlatformCancelToken> cancel_;
    int rowsBuilt_ = 0;
    vessa::NullStatusSwitcher* switcher_ = nullptr;
    QPointer<vessa::VessaListView> list_;
    QPointer<QWidget> footer_;
};

// A page of one paged list under the page's title.
class AgentRecordsPage : public QWidget {
    Q_OBJECT
public:
    AgentPagedList* list() const { return list_; }

protected:
    using QWidget::QWidget;

    AgentPagedList* list_ = nullptr;
};

class AgentCommissionsPage : public AgentRecordsPage {
    Q_OBJECT
public:
    explicit AgentCommissionsPage(QWidget* parent = nullptr);
};

class AgentInviteesPage : public AgentRecordsPage {
    Q_OBJECT
public:
    explicit AgentInviteesPage(QWidget* parent = nullptr);
};

class AgentWithdrawalsPage : public AgentRecordsPage {
    Q_OBJECT
public:
    explicit AgentWithdrawalsPage(QWidget* parent = nullptr);
};

} // namespace orbelle
