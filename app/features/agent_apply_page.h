// The agent application and the change of an active agent's sub-domain: one form whose slug is
// checked with the service 300 ms after the last edit, only the latest slug's answer counting.
#pragma once

#include "app/common/subscription.h"
#include "app/features/agent_widgets.h"
#include "app/models/platform_agent.h"
#include "app/platform/platform_http.h"
#include "vessa_ui/editing/text_editing.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vessa {
class TextField;
}

namespace orbelle {

class AppLocalizations;
class InlineMessage;
class ProviderContainer;
class Scaffold;

// What the slug field knows: the slug, whether a check runs, and the answer.
struct AgentSlugState {
    std::string slug;
    bool checking = false;
    std::optional<PlatformAgentSlugCheck> result;
    bool operator==(const AgentSlugState&) const = default;

    bool wellFormed() const { return isAgentSlugWellFormed(slug); }
    // Answered available for this very slug.
    bool available() const;
};

enum class AgentSlugHintKind { none, error, checking, success };
struct AgentSlugHint {
    AgentSlugHintKind kind = AgentSlugHintKind::none;
    std::string text;
    bool operator==(const AgentSlugHint&) const = default;
};
// The line under the slug field, by the first condition that holds.
AgentSlugHint agentSlugHint(const AppLocalizations& l10n, const AgentSlugState& state);

// The slug field's formatters in order: 20 characters, [a-zA-Z0-9-] only, lower case (keeping the
// selection).
std::vector<vessa::TextInputFormatter> agentSlugFormatters();

class AgentApplyPage : public AgentForm {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCheckDelay{300};

    explicit AgentApplyPage(std::optional<std::string> initialSlug = std::nullopt, bool changeDomain = false,
                            QWidget* parent = nullptr);
    ~AgentApplyPage() override;

    const AgentSlugState& slugState() const { return slugState_; }

private:
    void buildForm();
    void slugEdited();
    void schedule(std::string slug);
    void cancelCheck();
    QCoro::Task<void> check(std::string slug);
    QCoro::Task<void> runSubmit() override;
    bool ready() const override;
    void refreshForm() override;
    QString contactText() const;

    ProviderContainer& container_;
    bool changeDomain_;
    vessa::TextEditingController* slug_;
    vessa::TextEditingController* contact_;
    vessa::TextEditingController* channel_;
    Scaffold* scaffold_ = nullptr;
    vessa::TextField* contactField_ = nullptr;
    std::optional<std::uint64_t> timer_;
    std::optional<PlatformCancelToken> checkCancel_;
    AgentSlugState slugState_;
    QWidget* hintRow_ = nullptr;
    QWidget* messages_ = nullptr;
    QWidget* submitHolder_ = nullptr;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
