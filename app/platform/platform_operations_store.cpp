// The store, invitation, agent, support and console-link operations of the platform client.
#include "app/common/errors.h"
#include "app/common/package_info.h"
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/common/utf8.h"
#include "app/l10n/app_localizations.h"
#include "app/models/platform_invite.h"
#include "app/models/platform_store.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_endpoints.h"
#include "app/platform/platform_notification_routing.h"

#include <QRegularExpression>

#include <stdexcept>

namespace orbelle {

namespace {

// Bundles the pieces of one call and leaves the body out unless given. The calls that create,
// check out or cancel an order, and the agent's apply, domain change and withdrawal, pass no
// cancel token, so their callers have no handle to abort them once started.
PlatformCallOptions storeCall(std::optional<std::string> token, std::optional<PlatformCancelToken> cancel,
                              std::optional<Json> body = std::nullopt) {
    return PlatformCallOptions::of(std::move(token), std::move(cancel), std::move(body));
}

// An empty code is treated like none and adds no member. previewOrder and createOrder both come
// through here, so a quote and the order made from it send the coupon in the same way.
void addCoupon(Json& body, const std::optional<std::string>& couponCode) {
    if (couponCode && !couponCode->empty()) body["coupon_code"] = *couponCode;
}

// No status, or an empty one, yields an empty query and so an unfiltered list; "pending" yields
// status=pending.
PlatformQuery statusFilter(const std::optional<std::string>& status) {
    if (!status || status->empty()) return {};
    return {{"status", *status}};
}

PlatformOrder readOrder(const Json& object) {
    return PlatformOrder::fromJson(object);
}

} // namespace

QCoro::Task<std::vector<PlatformPlan>> PlatformApi::plans(std::optional<std::string> token, Cancel cancel) {
    // Only the presence of a token decides between the user and guest paths; an empty string still
    // counts as a token. The path has to be chosen before the token is moved into the request
    // below.
    std::string path = token ? "user/plan/fetch" : "guest/plan/fetch";
    co_return co_await requestList<PlatformPlan>(std::move(path), &PlatformPlan::fromJson, std::move(token),
                                                 std::move(cancel));
}

QCoro::Task<std::vector<PlatformPaymentMethod>> PlatformApi::paymentMethods(std::string token,
                                                                            Cancel cancel) {
    co_return co_await requestList<PlatformPaymentMethod>(
        "user/order/getPaymentMethod", &PlatformPaymentMethod::fromJson, std::move(token), std::move(cancel));
}

QCoro::Task<PlatformOrderQuote> PlatformApi::previewOrder(std::int64_t planId, PlatformPlanPeriod period,
                                                          std::optional<std::string> couponCode,
                                                          std::string token, Cancel cancel) {
    // The period travels as its price key, here and in createOrder, so both requests name the
    // plan's price in the same terms.
    Json body = {{"plan_id", planId}, {"period", std::string(priceKey(period))}};
    addCoupon(body, couponCode);
    const Json data =
        co_await request("user/order/preview", storeCall(std::move(token), std::move(cancel), body));
    co_return parse(data, &PlatformOrderQuote::fromJson);
}

// Sends the quote the caller holds back with the order, as the total and as the separate amounts
// from expected(), so pass the quote obtained for this same plan, period and coupon. The result is
// the string found in the reply's "data".
QCoro::Task<std::string> PlatformApi::createOrder(std::int64_t planId, PlatformPlanPeriod period,
                                                  PlatformOrderQuote quote,
                                                  std::optional<std::string> couponCode, std::string token) {
    // Starting from an explicit object makes a quote with no expected amounts go out as {}; a
    // default Json would go out as null.
    Json expected = Json::object();
    for (const auto& [key, amount] : quote.expected())
        expected[key] = amount;
    Json body = {{"plan_id", planId},
                 {"period", std::string(priceKey(period))},
                 {"expected_total_amount", quote.totalAmount},
                 {"expected_quote", std::move(expected)}};
    addCoupon(body, couponCode);
    const Json object = co_await send("user/order/save", storeCall(std::move(token), std::nullopt, body));
    auto data = object.find("data");
    // The order of these tests matters: the iterator must be valid before it is read, and get_ref
    // throws the JSON library's own type error on anything but a string. A missing, non-string or
    // empty value therefore ends as PlatformApiException, like other malformed replies.
    if (data == object.end() || !data->is_string() || data->get_ref<const std::string&>().empty())
        throw PlatformApiException();
    co_return data->get<std::string>();
}

QCoro::Task<PlatformCheckout> PlatformApi::checkout(std::string tradeNo, std::int64_t method,
                                                    std::string token) {
    Json body = {{"trade_no", std::move(tradeNo)}, {"method", method}};
    const Json object =
        co_await send("user/order/checkout", storeCall(std::move(token), std::nullopt, std::move(body)));
    // "type" and "data" sit beside the envelope's own members.
    auto type = object.find("type");
    // Checked before parsing because send returns the whole reply object, not just its "data". A
    // "type" of 0 or -1 goes on to the parser, while the string "1" or a missing member is refused
    // here.
    if (type == object.end() || !type->is_number()) throw PlatformApiException();
    co_return parse(object, &PlatformCheckout::fromJson);
}

QCoro::Task<std::int64_t> PlatformApi::orderStatus(std::string tradeNo, std::string token, Cancel cancel) {
    PlatformCallOptions options = storeCall(std::move(token), std::move(cancel));
    // The trade number goes in the query and no body is set, unlike checkout and cancelOrder,
    // which put it in the body.
    options.queryParameters = {{"trade_no", std::move(tradeNo)}};
    const Json object = co_await send("user/order/check", std::move(options));
    auto data = object.find("data");
    if (data == object.end() || !data->is_number()) throw PlatformApiException();
    // Being a JSON number is not enough: one that gives no integer leaves the optional empty and
    // is reported as a malformed reply, so the caller receives either a real status or an
    // exception.
    auto status = jsonTruncatedInt(*data);
    if (!status) throw PlatformApiException();
    co_return *status;
}

QCoro::Task<PlatformOrder> PlatformApi::orderDetail(std::string tradeNo, std::string token, Cancel cancel) {
    PlatformCallOptions options = storeCall(std::move(token), std::move(cancel));
    options.queryParameters = {{"trade_no", std::move(tradeNo)}};
    const Json data = co_await request("user/order/detail", std::move(options));
    co_return parse(data, &readOrder);
}

QCoro::Task<std::vector<PlatformOrder>> PlatformApi::orders(std::string token, Cancel cancel) {
    co_return co_await requestList<PlatformOrder>("user/order/fetch", &readOrder, std::move(token),
                                                  std::move(cancel));
}

QCoro::Task<void> PlatformApi::cancelOrder(std::string tradeNo, std::string token) {
    Json body = {{"trade_no", std::move(tradeNo)}};
    // The reply is discarded, so normal completion is the only sign of success and a failure
    // reaches the caller as an exception from send.
    co_await send("user/order/cancel", storeCall(std::move(token), std::nullopt, std::move(body)));
}

QCoro::Task<PlatformInviteOverview> PlatformApi::inviteRewardOverview(std::string token, Cancel cancel) {
    const Json data =
        co_await request("user/invite/reward/overview", storeCall(std::move(token), std::move(cancel)));
    co_return parse(data, &PlatformInviteOverview::fromJson);
}

QCoro::Task<PlatformInviteRecordPage> PlatformApi::inviteRewardRecords(int page, std::string token) {
    PlatformCallOptions options = storeCall(std::move(token), std::nullopt);
    // The page size is fixed at 20 and only the page number varies: page 3 sends current=3 and
    // page_size=20.
    options.queryParameters = {{"current", std::to_string(page)}, {"page_size", "20"}};
    // The page is the whole success object: its "data" list beside its "total".
    const Json object = co_await send("user/invite/reward/records", std::move(options));
    co_return parse(object, &PlatformInviteRecordPage::fromJson);
}

QCoro::Task<PlatformAgentOverview> PlatformApi::agentOverview(std::string token, Cancel cancel) {
    const Json data = co_await request("user/agent/overview", storeCall(std::move(token), std::move(cancel)));
    co_return parse(data, &PlatformAgentOverview::fromJson);
}

QCoro::Task<PlatformAgentSlugCheck> PlatformApi::agentSlugCheck(std::string slug, std::string token,
                                                                Cancel cancel) {
    PlatformCallOptions options = storeCall(std::move(token), std::move(cancel));
    options.queryParameters = {{"slug", std::move(slug)}};
    const Json data = co_await request("user/agent/slug/check", std::move(options));
    co_return parse(data, &PlatformAgentSlugCheck::fromJson);
}

// Applying, changing the domain and agentOverview all parse their reply into the same overview
// type, so a caller can show the result of either change without fetching the overview again.
QCoro::Task<PlatformAgentOverview> PlatformApi::agentApply(std::string slug, std::string contact,
                                                           std::string channelNote, std::string token) {
    const Json body = {
        {"slug", std::move(slug)}, {"contact", std::move(contact)}, {"channel_note", std::move(channelNote)}};
    const Json data = co_await request("user/agent/apply", storeCall(std::move(token), std::nullopt, body));
    co_return parse(data, &PlatformAgentOverview::fromJson);
}

QCoro::Task<PlatformAgentOverview> PlatformApi::agentChangeDomain(std::string slug, std::string token) {
    Json body = {{"slug", std::move(slug)}};
    const Json data = co_await request("user/agent/domain/change",
                                       storeCall(std::move(token), std::nullopt, std::move(body)));
    co_return parse(data, &PlatformAgentOverview::fromJson);
}

QCoro::Task<PlatformAgentPage<PlatformAgentCommission>>
PlatformApi::agentCommissions(int page, std::optional<std::string> status, std::string token, Cancel cancel) {
    // The token, page and paging work are left to requestPage; statusFilter adds the one extra
    // query member, or nothing for the full list. agentInvitees works the same way, while
    // agentWithdrawals passes no filter.
    co_return co_await requestPage<PlatformAgentCommission>(
        "user/agent/commissions", &PlatformAgentCommission::fromJson, std::move(token), page,
        std::move(cancel), statusFilter(status));
}

QCoro::Task<PlatformAgentPage<PlatformAgentInvitee>>
PlatformApi::agentInvitees(int page, std::optional<std::string> status, std::string token, Cancel cancel) {
    co_return co_await requestPage<PlatformAgentInvitee>("user/agent/invitees",
                                                         &PlatformAgentInvitee::fromJson, std::move(token),
                                                         page, std::move(cancel), statusFilter(status));
}

QCoro::Task<PlatformAgentPage<PlatformAgentWithdrawal>>
PlatformApi::agentWithdrawals(int page, std::string token, Cancel cancel) {
    co_return co_await requestPage<PlatformAgentWithdrawal>("user/agent/withdrawals",
                                                            &PlatformAgentWithdrawal::fromJson,
                                                            std::move(token), page, std::move(cancel));
}

QCoro::Task<PlatformAgentWithdrawal> PlatformApi::agentWithdraw(std::int64_t amount, std::string address,
                                                                std::string token) {
    const Json body = {{"amount", amount}, {"address", std::move(address)}};
    const Json data =
        co_await request("user/agent/withdraw", storeCall(std::move(token), std::nullopt, body));
    co_return parse(data, &PlatformAgentWithdrawal::fromJson);
}

// Names the stored visitor key after the platform, so guest chats of different platforms do not
// share one. With platformId "north" the result is "supportVisitor:north"; without a configuration
// the default base address takes its place. Changing this format would leave keys already stored
// under the old name unread.
std::string PlatformApi::supportVisitorKey() const {
    if (config()) return "supportVisitor:" + config()->platformId;
    return "supportVisitor:" + defaultBaseUri().value_or(std::string{});
}

QCoro::Task<std::string> PlatformApi::supportPage(std::optional<std::string> token, std::string appVersion,
                                                  Cancel cancel) {
    // Settled once, since it steers three later steps: loading the stored visitor key, choosing
    // the path and saving the key from the reply. A signed-in call does none of the storage work.
    const bool guest = !token.has_value();
    const std::string key = supportVisitorKey();
    Json body = Json::object();
    if (guest) {
        // The key is a credential of the guest chat: one an earlier version kept in the plain
        // preferences moves to the secure store (written there first, then removed).
        if (auto store = co_await preferences().store()) {
            if (auto legacy = store->getString(key)) {
                // The old value is copied only when the secure store has none, so it cannot
                // overwrite a newer key. With "abc" in the preferences and nothing in the secure
                // store, "abc" is moved; with "xyz" already there, "abc" is dropped. The plain
                // entry is removed in both cases.
                if (!legacy->empty() && !(co_await secureStore().read(key)))
                    co_await secureStore().write(key, *legacy);
                co_await store->remove(key);
            } else if (store->containsKey(key)) {
                // The entry exists but does not read as a string, so there is nothing to move and
                // it is just removed.
                co_await store->remove(key);
            }
        }
        // Read after the move above, so a key carried over a moment ago is already sent with this
        // request. A guest without a key sends an empty object.
        if (auto stored = co_await secureStore().read(key); stored && !stored->empty())
            body["visitor_key"] = *stored;
    }
    PlatformCallOptions options = storeCall(token, std::move(cancel), std::move(body));
    options.headers = {{"X-Support-Client", "orbelle"}, {"X-Support-Platform", std::string(kPlatformName)}};
    // An unknown version leaves the header out instead of sending it blank.
    if (!appVersion.empty()) options.headers.emplace_back("X-Support-Version", appVersion);
    options.useSupportOrigin = true;
    std::string path = guest ? "guest/support/session" : "user/support/session";
    const Json data = co_await request(std::move(path), std::move(options));
    auto html = data.find("html");
    // Runs before the visitor key is saved, so a reply without a usable page fails without
    // replacing the key already stored.
    if (html == data.end() || !html->is_string() || html->get_ref<const std::string&>().empty())
        throw PlatformApiException();
    // Saving the key lets the next guest call send it back under the same storage name. A reply
    // without a string key leaves the stored one in place, and a signed-in reply is not looked at
    // for one.
    if (guest) {
        auto visitor = data.find("visitor_key");
        if (visitor != data.end() && visitor->is_string())
            co_await secureStore().write(key, visitor->get<std::string>());
    }
    co_return html->get<std::string>();
}

QCoro::Task<QUrl> PlatformApi::quickLoginUrl(std::string redirect, std::string token, Cancel cancel) {
    // Compiled once and shared by later calls. "ticket" and "order-2" match; "Ticket", "2fa",
    // "a/b" and an empty name do not, and are refused before a request is made.
    static const QRegularExpression routeName(QStringLiteral("^[a-z][a-z0-9_-]*$"));
    if (!routeName.match(QString::fromStdString(redirect)).hasMatch())
        throw std::invalid_argument("Invalid console route: " + redirect);
    Json body = {{"redirect", redirect}};
    const Json object = co_await send("user/getQuickLoginUrl",
                                      storeCall(std::move(token), std::move(cancel), std::move(body)));
    auto data = object.find("data");
    if (data == object.end() || !data->is_string()) throw PlatformApiException();
    std::vector<std::string> trusted;
    // Picks the origins a returned link may have, using one source only: the current endpoint when
    // there is no configuration, else the configured console origins, else the website origin. If
    // the chosen source is empty the list stays empty and every link is refused.
    if (!config()) {
        if (auto current = endpoints().current()) trusted.push_back(*current);
    } else if (!config()->consoleOrigins.empty()) {
        trusted = config()->consoleOrigins;
    } else if (config()->websiteOrigin) {
        trusted.push_back(*config()->websiteOrigin);
    }
    try {
        // Strict mode makes a malformed link invalid where the tolerant mode would try to repair
        // it. The authority test also refuses a relative link such as "/login", which is valid to
        // QUrl but names no host.
        const QUrl url(QString::fromStdString(data->get<std::string>()), QUrl::StrictMode);
        if (!url.isValid() || url.authority().isEmpty())
            throw FormatException("Invalid platform console URL");
        const std::string origin = platformUrlOrigin(url);
        // Both sides are reduced by platformUrlOrigin before comparing, so the full text of the
        // two addresses need not match. The first candidate that matches goes to the link parser
        // together with the requested route; a FormatException from that parser is caught below
        // like the others.
        for (const auto& candidate : trusted)
            if (platformUrlOrigin(QUrl(QString::fromStdString(candidate))) == origin)
                co_return parsePlatformQuickLoginUri(candidate, redirect, data->get<std::string>());
        throw FormatException("Untrusted platform console");
    } catch (const FormatException&) {
        // an untrusted or malformed link is a failed request to the caller
    }
    // Reached only through the catch above, since each path through the try block returns or
    // throws. Exceptions of other types pass through unchanged.
    throw PlatformApiException();
}

QCoro::Task<QUrl> PlatformApi::supportTicketUrl(std::string token, Cancel cancel) {
    // "ticket" fits the route pattern, so the invalid_argument of quickLoginUrl cannot arise here.
    co_return co_await quickLoginUrl("ticket", std::move(token), std::move(cancel));
}

QUrl PlatformApi::websitePage(const std::string& page) const {
    // Four names are accepted, in two groups: "register" and "forget" are account pages and prefer
    // the first console origin, while "protocol" and "privacypolicy" use the website origin.
    const bool account = page == "register" || page == "forget";
    if (!account && page != "protocol" && page != "privacypolicy")
        throw std::invalid_argument("Invalid website page: " + page);
    std::optional<std::string> base;
    if (config()) {
        if (account && !config()->consoleOrigins.empty())
            base = config()->consoleOrigins.front();
        else if (config()->websiteOrigin)
            base = config()->websiteOrigin;
    }
    // Covers both a missing configuration and one without a fitting origin. For instance,
    // "protocol" with only console origins configured ends up on the current endpoint; if that is
    // absent too, the user gets the localized message.
    if (!base) base = endpoints().current();
    if (!base || base->empty()) throw MessageException(currentAppLocalizations().platformNotConfigured());
    // The path starts with a slash, so resolving it replaces any path the base address has of its
    // own. "register" gives /zhs/account/register/ and "protocol" gives /zhs/protocol/.
    const std::string path = account ? "/zhs/account/" + page + "/" : "/zhs/" + page + "/";
    return QUrl(QString::fromStdString(*base)).resolved(QUrl(QString::fromStdString(path)));
}

} // namespace orbelle
