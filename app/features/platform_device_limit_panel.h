// Shown in place of a sign-in form when the plan's device slots are all taken: how many devices must
// be signed out, the account's devices to choose from, and signing this one in by signing the chosen
// ones out. A slot freed meanwhile lets the user sign in without choosing.
#pragma once

#include "app/common/subscription.h"
#include "app/models/platform_session.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace vessa {
class FilledButton;
class TextButton;
class Text;
} // namespace vessa

namespace orbelle {

class InlineMessage;
class ListItem;
class ProviderContainer;
struct PlatformAccountState;

// The devices to sign out: none for an unlimited plan, else used + 1 - limit within 0..used + 1.
std::int64_t platformLimitNeed(const PlatformLoginLimit& limit);

// "OS version · Online", without empty or repeated parts.
std::string platformLimitDeviceSubtitle(const PlatformDevice& device);

class PlatformLoginLimitPanel : public QWidget {
public:
    PlatformLoginLimitPanel(ProviderContainer& container, PlatformLoginLimit limit,
                            std::function<void()> onBack, std::function<void()> onSuccess,
                            QWidget* parent = nullptr);

    const std::vector<std::int64_t>& selected() const { return selected_; }
    void setSelected(std::int64_t id, bool on);
    vessa::FilledButton* submitButton() const { return submit_; }
    vessa::TextButton* backButton() const { return back_; }
    std::vector<ListItem*> rows() const;
    void submit();

private:
    void rebuild();
    QCoro::Task<void> runSubmit();
    const PlatformLoginLimit& current() const;

    ProviderContainer& container_;
    PlatformLoginLimit opened_;
    std::optional<PlatformLoginLimit> shown_;
    std::function<void()> onBack_;
    std::function<void()> onSuccess_;
    std::vector<std::int64_t> selected_; // in the order chosen
    bool busy_ = false;
    std::optional<std::string> error_;
    QWidget* body_ = nullptr;
    vessa::FilledButton* submit_ = nullptr;
    vessa::TextButton* back_ = nullptr;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
