// The service's official channels on the About page: loading, a failure with Retry, nothing for
// an empty list, else one row per channel that opens its link in the browser.
#pragma once

#include "app/common/subscription.h"
#include "app/models/platform_about.h"
#include "app/providers/async_value.h"

#include <QWidget>

#include <vector>

namespace orbelle {

class ProviderContainer;

enum class AboutChannelsLook { loading, failed, empty, rows };

class AboutOfficialChannels : public QWidget {
    Q_OBJECT
public:
    explicit AboutOfficialChannels(ProviderContainer& container, QWidget* parent = nullptr);
    ~AboutOfficialChannels() override;

    AboutChannelsLook look() const { return look_; }
    // Loads the channels again (Retry).
    void retry();
    // Hands a channel's link to the browser; anything but a web link is refused with a banner.
    static void openLink(const std::string& url);

private:
    void show(const AsyncValue<std::vector<PlatformAboutChannel>>& channels);

    ProviderContainer& container_;
    AboutChannelsLook look_ = AboutChannelsLook::loading;
    QWidget* content_ = nullptr;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
