// Which checkout answers of the service the payment page may use, and which address it may open.
#pragma once

#include "app/models/platform_store.h"

#include <QUrl>

#include <optional>

namespace orbelle {

// The checkout address that may be opened: type 0 or 1 with a text; no control characters, blanks
// or backslashes; no user information; http and https with a host; only http, https, alipay,
// alipays and weixin. None otherwise.
std::optional<QUrl> storeCheckoutUri(const std::optional<PlatformCheckout>& checkout);
// Whether the checkout answer can be used: settled, a payment code, or a web address.
bool storeCheckoutUsable(const PlatformCheckout& checkout);

} // namespace orbelle
