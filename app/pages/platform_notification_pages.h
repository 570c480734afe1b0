// What the user sees of the service's notifications: the centre (every item, newest marks first
// as the service orders them, with "Mark all read"), the detail page of one item, and the bell with
// its unread badge that opens the centre. Each rebuilds from the notification state, so a fetch that
// completes while it is open updates it. The service's texts are shown as plain text.
//
//   co_await openPlatformNotifications(button);            // pushes the centre
//   new PlatformNotificationBell(container, barParent);     // the Connect page's bar
#pragma once

#include "app/common/subscription.h"
#include "app/providers/platform_notifications.h"
#include "vessa_ui/controls/button.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

namespace vessa {
class Text;
} // namespace vessa

namespace orbelle {

class ProviderContainer;
class Scaffold;
class SimplePageBody;

// The centre, pushed on the navigator of `context`; ends when it is closed.
QCoro::Task<void> openPlatformNotifications(QWidget* context);
// The centre opened on one item (a tapped desktop notification).
QCoro::Task<void> openPlatformNotificationsAt(QWidget* context, std::string id);

// "99+" above 99, else the count.
QString platformNotificationBadgeText(std::int64_t count);
// The local publication date, "YYYY-MM-DD".
QString platformNotificationDate(const PlatformNotificationItem& item);

// An item's picture, loaded through the icon file cache (with its download cap) and drawn with
// rounded corners at the width it is given; nothing at all while loading or when it fails.
class PlatformNotificationImage : public QWidget {
    Q_OBJECT
public:
    PlatformNotificationImage(std::string url, double radius, QWidget* parent = nullptr);
    bool loaded() const { return !image_.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> load(std::string url);

    double radius_;
    QImage image_;
};

class PlatformNotificationsPage : public QWidget {
    Q_OBJECT
public:
    // With `initialId`, that item opens once the first fetch has completed.
    explicit PlatformNotificationsPage(QWidget* parent = nullptr,
                                       std::optional<std::string> initialId = std::nullopt);
    ~PlatformNotificationsPage() override;

    // Marks the item read, then opens its detail page.
    void openItem(const std::string& id);
    // The rows by item id, in feed order; the error and empty rows are "notification-error-row" and
    // "notification-empty-row".
    QWidget* rowFor(const std::string& id) const;
    Scaffold* scaffold() const { return scaffold_; }

private:
    void show(const PlatformNotificationState& state);
    void rebuildBar(std::int64_t unread);
    QWidget* itemRow(const PlatformNotificationItem& item);
    QCoro::Task<void> start(std::optional<std::string> initialId);
    QCoro::Task<void> runOpenItem(std::string id);

    ProviderContainer& container_;
    Scaffold* scaffold_ = nullptr;
    SimplePageBody* body_ = nullptr;
    std::optional<PlatformNotificationState> shown_;
    std::optional<bool> barHasMarkAll_;
    SubscriptionBag subscriptions_;
};

class PlatformNotificationDetailPage : public QWidget {
    Q_OBJECT
public:
    PlatformNotificationDetailPage(std::string id, QWidget* parent = nullptr);
    ~PlatformNotificationDetailPage() override;

    // The action's button; none unless the item has an action to run.
    vessa::TextButton* actionButton() const { return actionButton_; }

private:
    void show(const PlatformNotificationItem* item);
    void pressAction(PlatformNotificationItem item);

    ProviderContainer& container_;
    std::string id_;
    Scaffold* scaffold_ = nullptr;
    SimplePageBody* body_ = nullptr;
    std::optional<PlatformNotificationItem> shown_;
    bool shownMissing_ = false;
    QPointer<vessa::TextButton> actionButton_;
    SubscriptionBag subscriptions_;
};

// The bar's bell: opens the centre; a badge with the unread count while there is any.
class PlatformNotificationBell : public QWidget {
    Q_OBJECT
public:
    PlatformNotificationBell(ProviderContainer& container, QWidget* parent = nullptr);
    vessa::IconButton* button() const { return button_; }
    // The badge's text; empty while no badge shows.
    QString badgeText() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCount(std::int64_t count);
    void restyle();
    void placeBadge();

    vessa::IconButton* button_ = nullptr;
    QWidget* badge_ = nullptr;
    vessa::Text* badgeLabel_ = nullptr;
    std::int64_t count_ = 0;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
