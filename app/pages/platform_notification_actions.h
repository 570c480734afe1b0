// What a notification's action does: open the store, a screen of the client (some behind the
// sign-in), a page of the service's website (signed in through a one-time address when it needs the
// account) or an https link. Every failure shows the "platformRequestFailed" banner.
//
//   if (hasPlatformNotificationAction(item)) co_await runPlatformNotificationAction(page, container, item);
#pragma once

#include "app/models/platform_notification.h"
#include "app/platform/platform_notification_routing.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace orbelle {

class ProviderContainer;

// The store, or a client or web action with a route, or an https link.
bool hasPlatformNotificationAction(const PlatformNotificationItem& item);

// Opens a client screen from `context`; the devices, tickets and account screens, and any other
// with `requiresLogin`, only after the user is signed in.
QCoro::Task<void> openPlatformClientDestination(QWidget* context, ProviderContainer& ref,
                                                PlatformNotificationClientDestination destination,
                                                bool requiresLogin);

QCoro::Task<void> runPlatformNotificationAction(QWidget* context, ProviderContainer& ref,
                                                PlatformNotificationItem item);

} // namespace orbelle
