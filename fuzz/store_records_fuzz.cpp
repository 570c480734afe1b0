// The store's answers: plans, payment methods, quotes, orders and checkouts, and the money helpers
// over whatever they read. Only the records' own errors may come out of the readers.
#include "app/models/platform_store.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/record_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    const auto amount = static_cast<std::int64_t>(in.integer(8));
    const auto now = static_cast<std::int64_t>(in.integer(6) >> 6); // milliseconds well inside a DateTime
    const std::string text = in.rest();
    (void)parsePlanBenefits(text);
    (void)formatPlatformPrice(amount);
    const Json json = fuzz::jsonOf(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (json.is_discarded()) return 0;
    fuzz::readOrRefuse([&] { (void)PlatformPlan::fromJson(json); });
    fuzz::readOrRefuse([&] {
        const auto method = PlatformPaymentMethod::fromJson(json);
        (void)method.totalInCents(amount);
    });
    fuzz::readOrRefuse([&] {
        const auto quote = PlatformOrderQuote::fromJson(json);
        (void)quote.original();
        (void)quote.sameAmounts(quote);
    });
    fuzz::readOrRefuse([&] {
        const auto order = PlatformOrder::fromJson(json, DateTime(std::chrono::milliseconds(now)));
        (void)order.paymentSecondsRemaining(DateTime(std::chrono::milliseconds(now / 2)));
        (void)toString(order);
    });
    fuzz::readOrRefuse([&] { (void)PlatformCheckout::fromJson(json).settled(); });
    return 0;
}
