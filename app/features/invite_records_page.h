// The friends invited with the user's code: a summary of the totals, a filter (all, credited, not
// bought yet), one row per friend paged in as the list is scrolled, and a card to remind friends who
// have not bought yet.
#pragma once

#include "app/common/date_time.h"
#include "app/common/subscription.h"
#include "app/models/platform_invite.h"
#include "app/providers/platform_invite.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace vessa {
class ScrollView;
struct ColorScheme;
} // namespace vessa

namespace orbelle {

class ProviderContainer;

// The first character as the reader sees it, upper-cased; "?" for an empty address.
QString inviteAvatarLetter(const QString& email);
// "MM-dd HH:mm" in local time, with the year in front outside the year of `now`; empty for none.
QString inviteRecordTime(const std::optional<DateTime>& time, DateTime now);
// The status chip's fill and text colours.
std::pair<QColor, QColor> inviteStatusColors(PlatformInviteRecordStatus status,
                                             const vessa::ColorScheme& scheme);

class InviteRecordsPage : public QWidget {
    Q_OBJECT
public:
    InviteRecordsPage(const PlatformInviteStats& stats, std::int64_t inviteeBonusDays,
                      std::function<void(QWidget* context)> onInvite, QWidget* parent = nullptr);
    ~InviteRecordsPage() override;

    PlatformInviteRecordFilter filter() const { return filter_; }
    void setFilter(PlatformInviteRecordFilter filter);
    vessa::ScrollView* scrollView() const { return scroll_; }

private:
    void rebuild();
    void rebuildFooter(const PlatformInviteRecordsState& state, bool needsMore, bool shownEmpty);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildRow(const PlatformInviteRecord& record);
    bool pageDue() const;
    void reachedEnd();
    void checkEnd();

    ProviderContainer& container_;
    PlatformInviteStats stats_;
    std::int64_t bonusDays_;
    std::function<void(QWidget*)> onInvite_;
    PlatformInviteRecordFilter filter_ = PlatformInviteRecordFilter::all;
    vessa::ScrollView* scroll_ = nullptr;
    QWidget* rows_ = nullptr;
    QWidget* footer_ = nullptr;
    // What the rows show: the filter and how many loaded records they were made from.
    std::optional<PlatformInviteRecordFilter> builtFilter_;
    std::size_t scanned_ = 0;
    int shownRows_ = 0;
    bool endAsked_ = false;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
