// Service notifications as desktop notifications, over the freedesktop notification server
// (org.freedesktop.Notifications on the session bus). A tapped notification reports its payload
// (the item's id) on taps(). Without a server the service is not ready and shows nothing.
//
//   co_await localNotificationService().show({.id = item.id, .title = item.title, ...});
//   Subscription s = localNotificationService().taps().listen([](const std::string& id) { ... });
#pragma once

#include "app/common/broadcast.h"
#include "app/common/service.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QDBusConnection;

namespace orbelle {

// What a notification shows of a service notification: the title, and the summary or, when that is
// empty, the content text. The id is the payload a tap reports.
struct LocalNotificationItem {
    std::string id;
    std::string title;
    std::string summary;
    std::string contentText;
    bool operator==(const LocalNotificationItem&) const = default;
};

// The body the server receives: the summary, else the content text; with markup escaped when the
// server reads markup, so the service's text stays plain text.
std::string localNotificationBody(const LocalNotificationItem& item, bool serverReadsMarkup);

class LocalNotificationService {
public:
    // The session bus by default; tests give a private bus.
    LocalNotificationService();
    explicit LocalNotificationService(const QDBusConnection& bus);
    LocalNotificationService(const LocalNotificationService&) = delete;
    LocalNotificationService& operator=(const LocalNotificationService&) = delete;
    ~LocalNotificationService();

    static const Service<LocalNotificationService> service;

    static LocalNotificationService& instance();

    // Runs once; later calls wait for the same run. Never fails: without a server it is not ready.
    QCoro::Task<void> initialize();
    bool isReady() const;
    // Replaces the notification shown earlier for the same id. Failures are ignored.
    QCoro::Task<void> show(LocalNotificationItem item);
    Broadcast<std::string>& taps();
    // The desktop starts no program from a notification: always none here.
    QCoro::Task<std::optional<std::string>> initialPayload();
    // Whether a notification server answers; the desktop asks the user nothing.
    QCoro::Task<bool> requestPermission();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

inline LocalNotificationService& localNotificationService() {
    return LocalNotificationService::instance();
}

} // namespace orbelle
