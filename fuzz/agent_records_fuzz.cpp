// The agent programme's answers and the texts a user types into its forms: every reader, the
// decimal arithmetic of the withdrawal estimate, and the address, amount and slug checks.
#include "app/models/platform_agent.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/record_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    const auto amount = static_cast<std::int64_t>(in.integer(8));
    const std::string typed = in.text(64);
    const std::string text = in.rest();
    (void)isTronAddress(typed);
    (void)parseAgentYuan(typed);
    (void)isAgentSlugWellFormed(typed);
    fuzz::readOrRefuse([&] { (void)PlatformAgentDecimal::parse(typed).cents(); });
    const Json json = fuzz::jsonOf(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (json.is_discarded()) return 0;
    fuzz::readOrRefuse([&] {
        const auto overview = PlatformAgentOverview::fromJson(json);
        (void)overview.stage();
        (void)overview.eligibility.missing();
        if (overview.domain) (void)overview.domain->host();
        (void)estimateAgentWithdrawal(amount, overview.rules.withdraw);
    });
    fuzz::readOrRefuse([&] {
        PlatformAgentWithdrawRule rule = PlatformAgentWithdrawRule::fromJson(json);
        (void)estimateAgentWithdrawal(amount, rule);
        rule.cnyPerUsdt = typed; // the estimate guards a rule that never passed the reader too
        (void)estimateAgentWithdrawal(amount, rule);
    });
    fuzz::readOrRefuse([&] { (void)PlatformAgentSlugCheck::fromJson(json); });
    fuzz::readOrRefuse([&] { (void)PlatformAgentPage<PlatformAgentCommission>::fromJson(json); });
    fuzz::readOrRefuse([&] { (void)PlatformAgentPage<PlatformAgentInvitee>::fromJson(json); });
    fuzz::readOrRefuse(
        [&] { (void)toString(PlatformAgentPage<PlatformAgentWithdrawal>::fromJson(json).items); });
    return 0;
}
