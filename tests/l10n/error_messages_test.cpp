/*
 * Checks which sentence userFacingErrorMessage gives for an exception. errorMessageRows pairs
 * sample exceptions with functions that produce the expected text from a given catalogue, and the
 * parameterized test runs that table under English and Spanish, through both the exception_ptr
 * form and the reference form. A separate test compares some English sentences word for word and
 * covers the texts for failed delays. Loading a catalogue changes shared localization state, so
 * the tests reset it before and after.
 */
#include "app/common/errors.h"
#include "app/core/core_protocol.h"
#include "app/core/desktop/core_failure.h"
#include "app/core/desktop/core_launcher.h"
#include "app/core/launch_policy.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/l10n/localization_delegate.h"

#include <gtest/gtest.h>

#include <vector>

namespace orbelle {
namespace {

// Nests the cause inside a failure of the starting phase. The function under test receives the
// outer failure and has to look at its cause to tell a policy block from a plain start error.
std::exception_ptr errorMessagesCoreStart(std::exception_ptr cause) {
    DesktopCoreFailure failure(core_failure::startFailed, DesktopCorePhase::starting, 1);
    failure.cause = std::move(cause);
    return std::make_exception_ptr(failure);
}

// An exception_ptr can only be read by rethrowing it. The pointer must not be null, and a thrown
// object that doesn't derive from std::exception passes straight out of this function.
std::string errorMessagesWhat(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The parameter is the name of the locale whose catalogue the test loads.
class UserFacingErrorMessage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { l10n::resetLocalizationStateForTesting(); }
    void TearDown() override { l10n::resetLocalizationStateForTesting(); }
};

using ErrorMessageExpected = std::string (*)(const AppLocalizations&, const std::exception_ptr&);
struct ErrorMessageRow {
    const char* what;
    // May be null, as in the last row, which stands for having no error at all.
    std::exception_ptr error;
    // A function because one row serves several catalogues. It also receives the error, for the
    // row whose expected text is the error's own what().
    ErrorMessageExpected expected;
    bool fromCatalogue; // so it differs between the catalogues
};

// One row per rule, in rule order.
std::vector<ErrorMessageRow> errorMessageRows() {
    using L = const AppLocalizations&;
    using E = const std::exception_ptr&;
    // The position of a row matters, since the test picks one by index. For the rule_set codes the
    // code alone decides: rule_set_mixed has an empty message and rule_set_invalid carries "bad
    // mrs", yet both get catalogue sentences. config_rejected shows its own message instead. A
    // thrown int and a null pointer both end at unknown().
    return {
        {"timed-out request",
         std::make_exception_ptr(RequestException(RequestFailureKind::receiveTimeout, "slow")),
         [](L l, E) { return l.networkTimeoutError(); }, true},
        {"HTTP 429", std::make_exception_ptr(RequestException(RequestFailureKind::badResponse, "", 429)),
         [](L l, E) { return l.networkRateLimitedError(); }, true},
        {"core request with a network reason",
         std::make_exception_ptr(CoreMethodException("request_error", "lookup failed", {{"reason", "dns"}})),
         [](L l, E) { return l.networkHostLookupError(); }, true},
        // A policy block only comes from the privileged helper, never from a start on this system.
        {"helper start refused by policy",
         errorMessagesCoreStart(std::make_exception_ptr(
             HelperServiceException("processLaunchFailed", "x", {{"osError", 1260}}))),
         [](L l, E) { return l.coreBlockedByPolicyTip(1260); }, true},
        {"start failed with errno 13",
         errorMessagesCoreStart(std::make_exception_ptr(ProcessStartException("denied", 13))),
         [](L, E e) { return errorMessagesWhat(e); }, false},
        {"age key", std::make_exception_ptr(AgeSecretKeyRequiredException()),
         [](L l, E) { return l.ageSecretKeyRequiredTip(); }, true},
        {"release not verified", std::make_exception_ptr(ReleaseNotVerifiedException("sha256 mismatch")),
         [](L l, E) { return l.updateNotVerified(); }, true},
        {"rule_set_empty", std::make_exception_ptr(CoreMethodException("rule_set_empty", "no rules")),
         [](L l, E) { return l.ruleSetEmptyTip(); }, true},
        {"rule_set_mixed without a message",
         std::make_exception_ptr(CoreMethodException("rule_set_mixed", "")),
         [](L l, E) { return l.ruleSetMixedTip(); }, true},
        {"rule_set_invalid", std::make_exception_ptr(CoreMethodException("rule_set_invalid", "bad mrs")),
         [](L l, E) { return l.ruleSetInvalidTip(); }, true},
        {"config_rejected",
         std::make_exception_ptr(CoreMethodException("config_rejected", "line 3: bad key")),
         [](L, E) { return std::string("line 3: bad key"); }, false},
        {"MessageException", std::make_exception_ptr(MessageException("Pick a profile first")),
         [](L, E) { return std::string("Pick a profile first"); }, false},
        {"runtime_error", std::make_exception_ptr(std::runtime_error("disk full")),
         [](L, E) { return std::string("disk full"); }, false},
        {"thrown int", std::make_exception_ptr(42), [](L l, E) { return l.unknown(); }, true},
        {"no error", nullptr, [](L l, E) { return l.unknown(); }, true},
    };
}

TEST_P(UserFacingErrorMessage, FirstMatchingRuleGivesTheSentence) {
    const auto rows = errorMessageRows();
    // Filled while English is the loaded catalogue and kept by row index for the comparison after
    // the second load.
    std::vector<std::string> english;
    const AppLocalizations en = AppLocalizations::load(std::string_view("en"));
    for (const auto& row : rows)
        english.push_back(row.expected(en, row.error));

    const AppLocalizations l = AppLocalizations::load(std::string_view(GetParam()));
    // With "en" as the parameter, the difference check would compare a text with itself and fail,
    // so it runs for the other language only.
    const bool otherLanguage = std::string_view(GetParam()) != "en";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ErrorMessageRow& row = rows[i];
        SCOPED_TRACE(row.what);
        const std::string expected = row.expected(l, row.error);
        const std::string text = userFacingErrorMessage(row.error, l);
        EXPECT_EQ(text, expected);
        if (otherLanguage && row.fromCatalogue) {
            EXPECT_NE(text, english[i]);
        }
        // Rethrowing a null exception_ptr is not allowed, so the row without an error ends here.
        if (!row.error) continue;
        // The int row lands in the empty handler, since it has no std::exception to pass by
        // reference.
        try {
            std::rethrow_exception(row.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(userFacingErrorMessage(e, l), expected); // the reference form agrees
        } catch (...) {
        }
    }
    // Row 4 is the start that failed with errno 13: a denied process start must not be taken for a
    // policy block. A row added before it shifts this index.
    EXPECT_EQ(coreLaunchBlockedMessage(rows[4].error, l), std::nullopt);
}

// Each name here is a full run of the table. English checks the rules, and Spanish also shows that
// the text comes from the catalogue passed in.
INSTANTIATE_TEST_SUITE_P(Catalogues, UserFacingErrorMessage, ::testing::Values("en", "es"));

TEST(UserFacingErrorMessageEnglish, SentencesWordForWord) {
    // This test has no fixture, so it does its own reset here and at the end.
    l10n::resetLocalizationStateForTesting();
    const AppLocalizations l = AppLocalizations::load(std::string_view("en"));
    EXPECT_EQ(userFacingErrorMessage(
                  std::make_exception_ptr(RequestException(RequestFailureKind::connectionTimeout)), l),
              "The request timed out. Check your network or proxy, then try again");
    EXPECT_EQ(userFacingErrorMessage(
                  std::make_exception_ptr(RequestException(RequestFailureKind::badResponse, "", 429)), l),
              "Too many requests (HTTP 429). Wait a moment and try again");
    // The transport error under a request decides its kind.
    EXPECT_EQ(
        userFacingErrorMessage(std::make_exception_ptr(RequestException(
                                   RequestFailureKind::connectionError, "", std::nullopt,
                                   std::make_exception_ptr(SocketException("Failed host lookup: 'x'")))),
                               l),
        "Couldn't resolve the server address. Check that the URL is correct and DNS is working");
    // The empty message doesn't matter, because the sentence follows from the code.
    EXPECT_EQ(userFacingErrorMessage(std::make_exception_ptr(CoreMethodException("rule_set_mixed", "")), l),
              "The rule set mixes domains and IP ranges, so its type cannot be told");
    // A thrown std::string has no what(), so its content is lost and the general text is shown.
    EXPECT_EQ(userFacingErrorMessage(std::make_exception_ptr(std::string("not an exception")), l), "Unknown");
    // Of these three values only -1 reads as a timeout; 0 and the positive 5000 both read as a
    // failure.
    EXPECT_EQ(delayFailureText(-1, l), "Timeout");
    EXPECT_EQ(delayFailureText(0, l), "Failed");
    EXPECT_EQ(delayFailureText(5000, l), "Failed");
    l10n::resetLocalizationStateForTesting();
}

} // namespace
} // namespace orbelle
