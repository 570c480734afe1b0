/*
 * Takes one account through the client's operations as a table of rows, checking for each both the
 * request the service received and a summary of the answer the client read. The rows share local
 * variables by reference, such as the session token, the QR code, the quote and the order number,
 * so each works on what earlier rows left behind, and moving or removing one can break those after
 * it. The loop runs a row, completes the expectations that could not be known earlier, then finds
 * the row's request by its target and compares method, body and authorization.
 */
#include "app/common/errors.h"
#include "app/models/platform_device.h"
#include "app/models/platform_invite.h"
#include "app/models/platform_line.h"
#include "app/models/platform_notification.h"
#include "app/models/platform_qr.h"
#include "app/models/platform_session.h"
#include "app/models/platform_store.h"
#include "app/models/platform_subscription.h"
#include "app/platform/platform_notification_routing.h"
#include "tests/platform/platform_operations_support.h"

#include <algorithm>
#include <functional>

namespace orbelle {
namespace {

using test::waitTask;

class PlatformOperationsTest : public test::PlatformOperationsFixture {};

// One operation with what is expected of it. Some rows start with a null body, an empty target or
// an empty summary because the value depends on the run; the loop fills these in by row name after
// calling run. A null body that is still null at the comparison means that the request must have
// had none.
struct OperationRow {
    std::string name;
    std::function<std::string()> run; // the operation; a summary of the record it returned
    std::string method;
    std::string target; // path and query
    Json body;          // null: no body
    // When true, the authorization header must equal the shared token as it stands after the row
    // has run, not when the table was built.
    bool withToken;
    std::string summary;
};

// Every operation against the stand-in, in an order in which each finds what the earlier ones made:
// what the stand-in received and what came back.
TEST_F(PlatformOperationsTest, EveryOperationSendsItsRequestAndReadsItsAnswer) {
    // The registration, the login and the QR exchange each open a session for the same account, so
    // the limit must leave room for all of them.
    state().deviceLimit = 10;
    const std::string email = "new@orbelle.test";
    const Json fields = {{"installation_id", "inst-1"}, {"platform", "linux"}, {"model", "Desk"}};
    // Written by some rows and read by later ones, and by the loop when it completes the expected
    // bodies.
    std::string token, googleState, tradeNo, usedCode;
    std::int64_t revokedId = -1;
    PlatformQrCode qr;
    PlatformOrderQuote quote;
    const std::string address = "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7";
    // Remembers the code it returns, so that the loop can expect the same one in the request body.
    // With no code issued it gives "none", which the first row tells apart by its length of 4
    // instead of 6.
    const auto code = [&] {
        usedCode = state().emailCode(email).value_or("none");
        return usedCode;
    };
    // Finds a session of the same account other than the one in use, so that revoking it does not
    // end the test's own. The email filter skips the session of the Google account. Returns -1
    // when there is none.
    const auto otherDevice = [&] {
        for (const auto& [authorization, device] : state().devices())
            if (device.email == email && authorization != token) return device.id;
        return std::int64_t{-1};
    };
    // The password keeps its outer spaces, while emails and codes are trimmed. The login row
    // expects exactly this body; registration adds its codes to it in the loop.
    Json registerBody = {{"email", email}, {"password", " pass word1 "}};
    registerBody.update(fields);

    // Plain values such as email and registerBody are copied into the rows now, while the lambdas
    // read the shared variables only when they run.
    std::vector<OperationRow> rows = {
        {"sendEmailCode",
         [&] {
             waitTask(api_->sendEmailCode("  " + email + " "));
             return code().size() == 6 ? "sent" : "none";
         },
         "POST",
         "/api/v1/passport/comm/sendEmailVerify",
         {{"email", email}},
         false,
         "sent"},
        {"registerAccount",
         [&] {
             // Sets the token that the rows below use. Only the first seven characters, "Bearer ",
             // are compared, since the rest differs from run to run.
             token = waitTask(api_->registerAccount(" " + email + " ", " pass word1 ", fields,
                                                    " " + code() + " ", " INV1 ", "link"))
                         .authData;
             return token.substr(0, 7);
         },
         "POST", "/api/v1/passport/app/register", nullptr, false, "Bearer "},
        {"login",
         [&] {
             // The new session is deliberately not stored in token. It stays open as a second
             // device of the account, to be counted and possibly revoked further down.
             return waitTask(api_->login("  " + email + "\t", " pass word1 ", fields)).authData.substr(0, 7);
         },
         "POST", "/api/v1/passport/app/login", registerBody, false, "Bearer "},
        {"registrationOptions",
         [&] { return waitTask(api_->registrationOptions())["about_channels"][0]["id"].get<std::string>(); },
         "GET", "/api/v1/guest/comm/config", nullptr, false, "website"},
        {"resetPassword",
         [&] {
             // Asks for a fresh code first, so this row sends two requests and is matched by the
             // target of the second. Resetting the password leaves the open sessions valid: later
             // rows go on using token.
             waitTask(api_->sendEmailCode(email));
             waitTask(api_->resetPassword(email, " pass word2 ", " " + code() + " "));
             return service_.account(email)->password;
         },
         "POST", "/api/v1/passport/auth/forget", nullptr, false, " pass word2 "},
        {"googleChallenge",
         [&] {
             Json answer = waitTask(api_->googleChallenge({{"installation_id", "inst-1"}}, "login", true,
                                                          "http://127.0.0.1:5000/cb", "chal"));
             // Kept for the googleLogin row, which has to send back the state of this challenge.
             googleState = answer["state"].get<std::string>();
             return answer["flow"].get<std::string>();
         },
         "POST",
         "/api/v1/passport/app/google/challenge",
         {{"installation_id", "inst-1"},
          {"flow", "login"},
          {"accepted_terms", true},
          {"redirect_uri", "http://127.0.0.1:5000/cb"},
          {"code_challenge", "chal"}},
         false,
         "login"},
        {"googleAndroidChallenge",
         [&] {
             // Uses the same route as the row above, but its body has no redirect address and no
             // code challenge.
             return waitTask(api_->googleAndroidChallenge(Json::object(), "register", false))["flow"]
                 .get<std::string>();
         },
         "POST",
         "/api/v1/passport/app/google/challenge",
         {{"flow", "register"}, {"accepted_terms", false}},
         false,
         "register"},
        {"googleLogin",
         [&] {
             return waitTask(api_->googleLogin({{"state", googleState}, {"code", "c"}}))["email"]
                 .get<std::string>();
         },
         "POST", "/api/v1/passport/app/google/login", nullptr, false, "google-user@orbelle.test"},
        {"createQrCode",
         [&] {
             // The rows up to exchangeQr take this one code from pending through scanned to
             // approved and then trade it for a session. The poll secret serves the side that
             // shows the code, the scan secret the side that scans it. The model "Desk" in fields
             // comes back when the code is scanned.
             qr = waitTask(api_->createQrCode(fields));
             return std::to_string(qr.pollSeconds);
         },
         "POST", "/api/v1/passport/app/qr/create", fields, false, "2"},
        {"qrStatus", [&] { return waitTask(api_->qrStatus(qr.qrId, qr.pollSecret)).state; }, "POST",
         "/api/v1/passport/app/qr/status", nullptr, false, "pending"},
        {"scanQr", [&] { return waitTask(api_->scanQr(qr.qrId, qr.scanSecret, token)).model; }, "POST",
         "/api/v1/user/devices/qr/scan", nullptr, true, "Desk"},
        {"qrScanStatus", [&] { return waitTask(api_->qrScanStatus(qr.qrId, qr.scanSecret)).state; }, "POST",
         "/api/v1/passport/app/qr/scan-status", nullptr, false, "scanned"},
        {"confirmQr",
         [&] { return waitTask(api_->confirmQr(qr.qrId, qr.scanSecret, {}, false, token)).state; }, "POST",
         "/api/v1/user/devices/qr/confirm", nullptr, true, "approved"},
        {"exchangeQr",
         [&] { return waitTask(api_->exchangeQr(qr.qrId, qr.pollSecret)).authData.substr(0, 7); }, "POST",
         "/api/v1/passport/app/qr/exchange", nullptr, false, "Bearer "},
        {"cancelQr",
         [&] {
             // The earlier code has already been exchanged, so a new one is made. It replaces qr,
             // and the loop then expects the new id and secret in the body.
             qr = waitTask(api_->createQrCode(Json::object()));
             return waitTask(api_->cancelQr(qr.qrId, qr.pollSecret)).state;
         },
         "POST", "/api/v1/passport/app/qr/cancel", nullptr, false, "cancelled"},
        {"cancelMobileQr",
         [&] {
             qr = waitTask(api_->createQrCode(Json::object()));
             // Cancels from the scanning side, with the scan secret and the session token. The
             // failure code in the summary shows that the service recorded a rejection by the
             // user.
             auto status = waitTask(api_->cancelMobileQr(qr.qrId, qr.scanSecret, token));
             return status.state + "/" + status.failureCode.value_or("");
         },
         "POST", "/api/v1/user/devices/qr/cancel", nullptr, true, "cancelled/rejected_by_user"},
        {"subscription", [&] { return waitTask(api_->subscription(token)).email; }, "GET",
         "/api/v1/user/getSubscribe", nullptr, true, email},
        {"lineCatalog", [&] { return waitTask(api_->lineCatalog(token)).status; }, "GET",
         "/api/v1/user/app/catalog", nullptr, true, "active"},
        {"heartbeat",
         [&] {
             waitTask(api_->heartbeat(token, "fp-1"));
             // Looks up the device by the current token, which proves that the fingerprint was
             // stored for this session and not for another of the account.
             return state().devices().at(token).fingerprint;
         },
         "POST",
         "/api/v1/user/devices/heartbeat",
         {{"device_fingerprint", "fp-1"}},
         true,
         "fp-1"},
        {"heartbeat without a fingerprint",
         [&] {
             // Without a fingerprint the request still has a body, an empty object.
             waitTask(api_->heartbeat(token));
             return std::string("ok");
         },
         "POST", "/api/v1/user/devices/heartbeat", Json::object(), true, "ok"},
        {"devices", [&] { return std::to_string(waitTask(api_->devices(token)).used); }, "GET",
         "/api/v1/user/devices", nullptr, true, "3"},
        {"revokeDevice",
         [&] {
             revokedId = otherDevice();
             // Takes the count from 3 to 2: the registration, the login and the QR exchange made
             // three sessions, and one of the other two is ended here. The id is kept for the
             // expected body.
             waitTask(api_->revokeDevice(revokedId, token));
             return std::to_string(waitTask(api_->devices(token)).used);
         },
         "POST", "/api/v1/user/devices/revoke", nullptr, true, "2"},
        {"notifications",
         [&] { return std::to_string(waitTask(api_->notifications(token, "linux", "1.2.3")).unreadCount); },
         "GET", "/api/v1/user/notification/fetch?platform=linux&app_version=1.2.3", nullptr, true, "2"},
        {"guest notifications",
         [&] {
             // Without a token the guest route is used, and the empty version is left out of the
             // query.
             return std::to_string(waitTask(api_->notifications(std::nullopt, "linux", "")).items.size());
         },
         "GET", "/api/v1/guest/notification/fetch?platform=linux", nullptr, false, "2"},
        {"markNotificationsRead",
         [&] {
             waitTask(api_->markNotificationsRead({"n1"}, "linux", token));
             return std::to_string(state().readItems(email).size());
         },
         "POST",
         "/api/v1/user/notification/read",
         {{"item_ids", {"n1"}}, {"platform", "linux"}},
         true,
         "1"},
        {"acknowledgeNotification",
         [&] {
             waitTask(api_->acknowledgeNotification("n2", "linux", token));
             // Dereferences the first acknowledged item, so it relies on the call above having
             // recorded one.
             return *state().acknowledgedItems(email).begin();
         },
         "POST",
         "/api/v1/user/notification/ack",
         {{"item_id", "n2"}, {"platform", "linux"}},
         true,
         "n2"},
        {"markAllNotificationsRead",
         [&] {
             // Fetches the list again afterwards, so the summary 0 comes from the service's own
             // count and not from anything the client remembers.
             waitTask(api_->markAllNotificationsRead("linux", token));
             return std::to_string(waitTask(api_->notifications(token, "linux")).unreadCount);
         },
         "POST",
         "/api/v1/user/notification/read-all",
         {{"platform", "linux"}},
         true,
         "0"},
        {"checkUpdate",
         [&] { return waitTask(api_->checkUpdate("linux", "x64", "deb", "1.2.3", "42")).dump(); }, "GET",
         "/api/v1/client/app/"
         "checkUpdate?platform=linux&arch=x64&package_type=deb&channel=stable&version=1.2.3&"
         "build_number=42",
         nullptr, false, R"({"release":null,"force_update":false})"},
        {"guest plans", [&] { return waitTask(api_->plans()).at(0).name; }, "GET", "/api/v1/guest/plan/fetch",
         nullptr, false, "Demo"},
        {"plans", [&] { return std::to_string(waitTask(api_->plans(token)).size()); }, "GET",
         "/api/v1/user/plan/fetch", nullptr, true, "2"},
        {"paymentMethods", [&] { return waitTask(api_->paymentMethods(token)).at(1).name; }, "GET",
         "/api/v1/user/order/getPaymentMethod", nullptr, true, "USDT"},
        {"previewOrder with a coupon",
         [&] {
             // The coupon lowers the total from 1500, as in the next row, to 1350.
             return std::to_string(
                 waitTask(api_->previewOrder(1, PlatformPlanPeriod::month, "SAVE10", token)).totalAmount);
         },
         "POST",
         "/api/v1/user/order/preview",
         {{"plan_id", 1}, {"period", "month_price"}, {"coupon_code", "SAVE10"}},
         true,
         "1350"},
        {"previewOrder with an empty coupon",
         [&] {
             // This quote is kept, because the order rows have to send its amounts. An empty
             // coupon is left out of the body.
             quote = waitTask(api_->previewOrder(1, PlatformPlanPeriod::month, "", token));
             return std::to_string(quote.totalAmount);
         },
         "POST",
         "/api/v1/user/order/preview",
         {{"plan_id", 1}, {"period", "month_price"}},
         true,
         "1500"},
        {"createOrder",
         [&] {
             // The amounts of the previewed quote go along with the order, both as the expected
             // total and in detail. The order number is kept for the status, checkout and detail
             // rows.
             tradeNo = waitTask(api_->createOrder(1, PlatformPlanPeriod::month, quote, "", token));
             return std::to_string(state().orders().at(tradeNo).status);
         },
         "POST",
         "/api/v1/user/order/save",
         {{"plan_id", 1},
          {"period", "month_price"},
          {"expected_total_amount", 1500},
          {"expected_quote",
           {{"total_amount", 1500},
            {"discount_amount", 0},
            {"balance_amount", 0},
            {"surplus_amount", 0},
            {"surplus_credit", 0}}}},
         true,
         "0"},
        {"orderStatus", [&] { return std::to_string(waitTask(api_->orderStatus(tradeNo, token))); }, "GET",
         "", nullptr, true, "0"},
        {"checkout",
         [&] {
             // The status read is 0 before this row, 1 in the row after it and 3 in orderDetail,
             // so these rows only fit in this order.
             auto paid = waitTask(api_->checkout(tradeNo, 1, token));
             return std::to_string(paid.type) + " " + paid.data.get<std::string>();
         },
         "POST", "/api/v1/user/order/checkout", nullptr, true, ""},
        {"orderStatus after checkout",
         [&] { return std::to_string(waitTask(api_->orderStatus(tradeNo, token))); }, "GET", "", nullptr,
         true, "1"},
        {"orderDetail", [&] { return std::to_string(waitTask(api_->orderDetail(tradeNo, token)).status); },
         "GET", "", nullptr, true, "3"},
        {"orders",
         [&] { return waitTask(api_->orders(token)).at(0).tradeNo == tradeNo ? "found" : "missing"; }, "GET",
         "/api/v1/user/order/fetch", nullptr, true, "found"},
        {"cancelOrder",
         [&] {
             // Makes a new order to cancel, as the first has already been through checkout. It
             // overwrites tradeNo, which is why the rows about the first order have to come
             // earlier.
             tradeNo = waitTask(api_->createOrder(1, PlatformPlanPeriod::month, quote, std::nullopt, token));
             waitTask(api_->cancelOrder(tradeNo, token));
             return std::to_string(state().orders().at(tradeNo).status);
         },
         "POST", "/api/v1/user/order/cancel", nullptr, true, "2"},
        {"inviteRewardOverview",
         [&] { return std::to_string(waitTask(api_->inviteRewardOverview(token)).stats.invited); }, "GET",
         "/api/v1/user/invite/reward/overview", nullptr, true, "45"},
        {"inviteRewardRecords page 3",
         [&] {
             // With 45 records and 20 to a page, two full pages cover 40, so page 3 holds the last
             // 5 and starts with number 41.
             auto page = waitTask(api_->inviteRewardRecords(3, token));
             return std::to_string(page.items.size()) + "/" + std::to_string(page.total) + " " +
                    page.items.at(0).email;
         },
         "GET", "/api/v1/user/invite/reward/records?current=3&page_size=20", nullptr, true,
         "5/45 friend41@example.test"},
        {"agentOverview", [&] { return std::string(enumName(waitTask(api_->agentOverview(token)).status)); },
         "GET", "/api/v1/user/agent/overview", nullptr, true, "none"},
        {"agentSlugCheck",
         [&] { return waitTask(api_->agentSlugCheck("my-shop", token)).available ? "free" : "taken"; }, "GET",
         "/api/v1/user/agent/slug/check?slug=my-shop", nullptr, true, "free"},
        {"agentApply",
         [&] {
             // The overview row before this one expects "none" and the slug check expects "free",
             // so both must run before the application makes the account an agent.
             return std::string(
                 enumName(waitTask(api_->agentApply("my-shop", "tg:@me", "friends", token)).status));
         },
         "POST",
         "/api/v1/user/agent/apply",
         {{"slug", "my-shop"}, {"contact", "tg:@me"}, {"channel_note", "friends"}},
         true,
         "active"},
        {"agentChangeDomain",
         [&] { return waitTask(api_->agentChangeDomain("my-shop2", token)).domain.value().slug; },
         "POST",
         "/api/v1/user/agent/domain/change",
         {{"slug", "my-shop2"}},
         true,
         "my-shop2"},
        {"agentCommissions",
         [&] {
             // Page 2 of 25 entries holds 25 - 20 = 5. No status leaves the parameter out of the
             // query, and the next row shows the same for an empty one.
             auto page = waitTask(api_->agentCommissions(2, std::nullopt, token));
             return std::to_string(page.items.size()) + "/" + std::to_string(page.total);
         },
         "GET", "/api/v1/user/agent/commissions?page=2&page_size=20", nullptr, true, "5/25"},
        {"agentCommissions with an empty status",
         [&] { return std::to_string(waitTask(api_->agentCommissions(1, "", token)).total); }, "GET",
         "/api/v1/user/agent/commissions?page=1&page_size=20", nullptr, true, "25"},
        {"agentCommissions by status",
         [&] { return std::to_string(waitTask(api_->agentCommissions(1, "settled", token)).total); }, "GET",
         "/api/v1/user/agent/commissions?page=1&page_size=20&status=settled", nullptr, true, "12"},
        {"agentInvitees", [&] { return waitTask(api_->agentInvitees(1, "paid", token)).items.at(0).key; },
         "GET", "/api/v1/user/agent/invitees?page=1&page_size=20&status=paid", nullptr, true, "invitee-2"},
        {"agentWithdraw",
         [&] { return std::to_string(waitTask(api_->agentWithdraw(20000, address, token)).amount); },
         "POST",
         "/api/v1/user/agent/withdraw",
         {{"amount", 20000}, {"address", address}},
         true,
         "20000"},
        {"agentWithdrawals", [&] { return waitTask(api_->agentWithdrawals(1, token)).items.at(0).address; },
         "GET", "/api/v1/user/agent/withdrawals?page=1&page_size=20", nullptr, true, address},
        {"supportPage", [&] { return waitTask(api_->supportPage(token, "1.2.3")).substr(0, 15); }, "POST",
         "/api/v1/user/support/session", Json::object(), true, "<!doctype html>"},
        {"quickLoginUrl",
         [&] {
             // The verify value changes, so only the origin and the first 14 characters of the
             // fragment, "/login?verify=", are compared. supportTicketUrl uses the same route with
             // another redirect.
             auto url = waitTask(api_->quickLoginUrl("plan", token));
             return platformUrlOrigin(url) + " " + url.fragment().toStdString().substr(0, 14);
         },
         "POST",
         "/api/v1/user/getQuickLoginUrl",
         {{"redirect", "plan"}},
         true,
         ""},
        {"supportTicketUrl",
         [&] { return waitTask(api_->supportTicketUrl(token)).fragment().toStdString().substr(0, 14); },
         "POST",
         "/api/v1/user/getQuickLoginUrl",
         {{"redirect", "ticket"}},
         true,
         "/login?verify="},
    };
    // Set before the loop starts. Two items give the unread count of 2 in the notifications row,
    // and the ids are those the read and acknowledge rows send.
    state().notifications = {{{"id", "n1"}, {"title", "Welcome"}}, {{"id", "n2"}, {"title", "Maintenance"}}};
    // Taken by reference, because expectations are completed in the row itself.
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Repeated for each row, so that a request from an earlier row with the same target, as
        // with the heartbeat or quick login route, cannot be taken for this one's.
        mark();
        const std::string summary = row.run();
        // What depends on the answers of earlier rows.
        if (row.name == "registerAccount") {
            // Starts from the login body and appends the codes in the order in which the client
            // sends them, since the comparison below depends on key order.
            row.body = registerBody;
            row.body["email_code"] = usedCode;
            row.body["invite_code"] = "INV1";
            row.body["invite_source"] = "link";
        }
        if (row.name == "resetPassword")
            row.body = {{"email", email}, {"password", " pass word2 "}, {"email_code", usedCode}};
        if (row.name == "checkout") {
            row.body = {{"trade_no", tradeNo}, {"method", 1}};
            // The order number is part of the payment address, so the summary can only be built
            // now.
            row.summary = "1 https://pay.orbelle.test/checkout/" + tradeNo;
        }
        if (row.name == "cancelOrder") row.body = {{"trade_no", tradeNo}};
        // Applies to the two orderStatus rows and orderDetail. For order number T1, the first two
        // expect /api/v1/user/order/check?trade_no=T1 and the last the same with detail in place
        // of check.
        if (row.target.empty())
            row.target = std::string("/api/v1/user/order/") +
                         (row.name == "orderDetail" ? "detail" : "check") + "?trade_no=" + tradeNo;
        if (row.name == "quickLoginUrl") row.summary = state().consoleOrigin() + " /login?verify=";
        // qr holds the code the row has just used, so a row that made its own code is compared
        // with that one.
        if (row.name == "scanQr" || row.name == "qrScanStatus" || row.name == "cancelMobileQr")
            row.body = {{"qr_id", qr.qrId}, {"scan_secret", qr.scanSecret}};
        // The empty device list and the false flag are expected in the body as they are, not left
        // out like blank codes.
        if (row.name == "confirmQr")
            row.body = {{"qr_id", qr.qrId},
                        {"scan_secret", qr.scanSecret},
                        {"revoke_device_ids", Json::array()},
                        {"confirm_self_logout", false}};
        if (row.name == "qrStatus" || row.name == "exchangeQr" || row.name == "cancelQr")
            row.body = {{"qr_id", qr.qrId}, {"poll_secret", qr.pollSecret}};
        if (row.name == "googleLogin") row.body = {{"state", googleState}, {"code", "c"}};
        if (row.name == "revokeDevice") row.body = {{"device_id", revokedId}};

        EXPECT_EQ(summary, row.summary);
        // A row that makes further calls is checked on its own request.
        const auto all = seen();
        // Searching from the end picks the last match in the list. The result is an iterator into
        // `all`, so that list has to stay alive until the comparisons are done.
        auto request =
            std::find_if(all.rbegin(), all.rend(), [&](const auto& r) { return r.target == row.target; });
        // Stops the whole test when the request is missing, since the iterator is dereferenced
        // next and later rows build on this one.
        ASSERT_NE(request, all.rend()) << row.target;
        EXPECT_EQ(request->method, row.method);
        // Comparing the text also tells a number from a string and an empty object from no body,
        // which is written as null on both sides.
        EXPECT_EQ(request->body.dump(), row.body.dump()); // keys in their order
        // For a row without a token the header must be absent, not merely empty.
        EXPECT_EQ(request->header("authorization"),
                  row.withToken ? std::optional<std::string>(token) : std::nullopt);
    }
}

} // namespace
} // namespace orbelle
