// The store's money, date, fee and checkout-address rules.
#include "app/features/store_payment_widgets.h"
#include "app/l10n/app_localizations.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace orbelle {
namespace {

// Runs `body` with the process's time zone set to `zone`, then puts the old one back.
void inZone(const char* zone, const std::function<void()>& body) {
    // The pointer from getenv may stop being valid once setenv changes the variable, so the old
    // value is copied into a string first.
    const char* before = std::getenv("TZ");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("TZ", zone, 1);
    // The C library takes up a changed TZ for certain only after tzset, so it follows each change
    // of the variable.
    tzset();
    body();
    // An absent TZ has to be removed again rather than set to an empty string, because the C
    // library reads those two states differently.
    if (saved)
        setenv("TZ", saved->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The expected dates are eight hours ahead of UTC: second 0 reads 08:00. Neither zone in the loop
// has that offset, so a formatter that used the process's local time would fail in both.
TEST(StorePaymentFormats, PricesAndDatesReadTheSameInEveryZone) {
    for (const char* zone : {"America/Los_Angeles", "Asia/Kolkata"}) {
        inZone(zone, [&] {
            // Amounts are whole cents. 5 checks the zero padding of the fraction, and -250 checks
            // that the minus stands once, after the currency sign.
            for (const auto& [cents, text] : std::vector<std::pair<std::int64_t, std::string>>{
                     {12345, "¥123.45"}, {0, "¥0.00"}, {5, "¥0.05"}, {100, "¥1.00"}, {-250, "¥-2.50"}})
                EXPECT_EQ(formatStoreOrderPrice(cents), text) << zone << " " << cents;
            // 1767196800 is 2025-12-31 16:00 UTC, which is midnight of the new year at eight hours
            // ahead. One second less must still show the old year.
            for (const auto& [seconds, text] :
                 std::vector<std::pair<std::int64_t, std::string>>{{0, "1970-01-01 08:00"},
                                                                   {1767196800, "2026-01-01 00:00"},
                                                                   {1767196799, "2025-12-31 23:59"}})
                EXPECT_EQ(formatStoreOrderDate(seconds), text) << zone << " " << seconds;
        });
    }
}

TEST(StorePaymentFormats, TheFeeLineNamesItsPartsInTheirShortestForm) {
    const AppLocalizations l10n = AppLocalizations::load("en");
    // The id is fixed at 7 so that the paid order further down can refer to this method through
    // its paymentId.
    const auto method = [](std::optional<double> percent, std::optional<std::int64_t> fixed) {
        PlatformPaymentMethod m;
        m.id = 7;
        m.handlingFeePercent = percent;
        m.handlingFeeFixed = fixed;
        return m;
    };
    struct Case {
        PlatformPaymentMethod method;
        std::optional<std::int64_t> total;
        std::string expected;
    };
    // For a total of 10000 cents, 0.6% is 60, and the fixed 100 makes 160, shown as ¥1.60. A fixed
    // fee needs no total, and a percentage and fixed part that are present but zero read as no
    // fee.
    for (const Case& c : {
             Case{method(0.6, 100), 10000, "Handling fee 0.6% + ¥1.00 (¥1.60)"},
             Case{method(2.0, std::nullopt), 10000, "Handling fee 2% (¥2.00)"},
             Case{method(std::nullopt, 50), std::nullopt, "Handling fee ¥0.50 (¥0.50)"},
             Case{method(0, 0), 10000, "No handling fee"},
         })
        EXPECT_EQ(storeMethodFeeText(l10n, c.method, c.total, nullptr), c.expected);
    // The order names method 7 and carries its own fee, so the text switches to the confirmed
    // wording. Its 160 equals the computed fee, which leaves the wording as the sign that the
    // order was used.
    PlatformOrder paid;
    paid.paymentId = 7;
    paid.handlingAmount = 160;
    EXPECT_EQ(storeMethodFeeText(l10n, method(0.6, 100), 10000, &paid), "Confirmed handling fee ¥1.60");
}

TEST(StorePaymentFormats, OnlyPlainWebAndPaymentAppAddressesAreOpenable) {
    const auto uri = [](std::int64_t type, Json data) {
        const std::optional<QUrl> url = storeCheckoutUri(PlatformCheckout{type, std::move(data)});
        return url ? url->toString().toStdString() : std::string("none");
    };
    struct Case {
        std::int64_t type;
        const char* data;
        const char* expected;
    };
    // The refused addresses cover a space, a backslash, a tab, a user part before the host, an
    // empty host and other schemes. The type matters too: with -1 even a plain web address gives
    // none.
    for (const Case& c : {
             Case{1, "https://pay.example/checkout/1", "https://pay.example/checkout/1"},
             Case{0, "weixin://wxpay/bizpayurl?pr=1", "weixin://wxpay/bizpayurl?pr=1"},
             Case{1, "alipay://pay?x=1", "alipay://pay?x=1"},
             Case{1, "https://pay.example/a b", "none"},
             Case{1, "https://pay.example/a\\b", "none"},
             Case{1, "https://pay.example/\ta", "none"},
             Case{1, "https://user@pay.example/", "none"},
             Case{1, "https://pay.example@evil.example/", "none"},
             Case{1, "http:///checkout", "none"},
             Case{1, "javascript:alert(1)", "none"},
             Case{1, "ftp://pay.example/", "none"},
             Case{-1, "https://pay.example/", "none"},
             Case{0, "not an address", "none"},
         })
        EXPECT_EQ(uri(c.type, c.data), c.expected) << c.data;
    EXPECT_EQ(uri(1, Json(true)), "none");
    // A payment code is usable without being an address; a type 1 answer must be a web address.
    EXPECT_TRUE(storeCheckoutUsable({0, "CODE-123"}));
    // A code made only of blanks does not count as a payment code.
    EXPECT_FALSE(storeCheckoutUsable({0, "  "}));
    // storeCheckoutUri opens this same address for type 1, yet it is not a usable answer: the two
    // functions apply different rules.
    EXPECT_FALSE(storeCheckoutUsable({1, "alipay://pay?x=1"}));
    // Type -1 with true is usable although it holds no address to open.
    EXPECT_TRUE(storeCheckoutUsable({-1, true}));
}

TEST(StorePaymentFormats, MethodIconsMapOurOwnPathsAndResolveTheRest) {
    // The svg path maps to a bundled png, so the extension is not carried over.
    EXPECT_EQ(storeBundledPaymentIcon("/assets/payment-icons/wechat.svg"),
              "assets/images/payment-icons/wechat.png");
    EXPECT_EQ(storeBundledPaymentIcon("assets/payment-icons/bank-card.png"),
              "assets/images/payment-icons/bank-card.png");
    // A name without a bundled picture gives nullopt, which leaves the path to
    // storeResolvedIconUrl.
    EXPECT_EQ(storeBundledPaymentIcon("/assets/payment-icons/other.png"), std::nullopt);
    // With both bases given, the first one wins.
    EXPECT_EQ(
        storeResolvedIconUrl("/assets/payment-icons/other.png", "https://www.example", "https://api.example"),
        "https://www.example/assets/payment-icons/other.png");
    // An empty first base falls back to the second, and the missing slash is put in between.
    EXPECT_EQ(storeResolvedIconUrl("icons/a.png", "", "https://api.example"),
              "https://api.example/icons/a.png");
    EXPECT_EQ(storeResolvedIconUrl("https://cdn.example/a.png", "https://www.example", ""),
              "https://cdn.example/a.png");
}

} // namespace
} // namespace orbelle
