/*
 * Keeps one invite code taken from a link, in memory and in the preferences, for 30 days after its
 * capture. capture() sets the memory copy and queues a write. read() waits for queued writes,
 * loads the stored entry when memory holds none, and clears a code that has expired or is
 * unusable. selection() puts a typed code ahead of the kept one. Exceptions from the preferences
 * end inside writeEntry() and loadStored(), so they don't reach callers.
 */
#include "app/platform/platform_invite_store.h"

#include "app/common/clock.h"
#include "app/common/preferences.h"
#include "app/common/utf8.h"

#include <QUrlQuery>

#include <chrono>

namespace orbelle {

namespace {

// 2,592,000,000 ms is more than 32 bits can hold as a signed number; the leading LL makes the
// whole product 64-bit.
constexpr std::int64_t kInviteLifetimeMs = 30LL * 24 * 60 * 60 * 1000;

std::int64_t inviteNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(appClock().now().time_since_epoch()).count();
}

// Characters as the service counts them (UTF-16 code units).
bool usableInviteCode(const std::string& code) {
    // A character outside the basic plane, such as most emoji, counts as two towards the limit.
    return !code.empty() && static_cast<std::size_t>(QString::fromStdString(code).size()) <=
                                PlatformInviteStore::kMaxCodeLength;
}

std::optional<std::string> linkInviteCode(const QUrl& link) {
    const QUrlQuery query(link);
    // "code" wins when both are present, even if it is empty; capture() then ignores the link.
    for (const char* name : {"code", "invite_code"})
        if (query.hasQueryItem(name))
            return trim(query.queryItemValue(name, QUrl::FullyDecoded).toStdString());
    return std::nullopt;
}

} // namespace

PlatformInviteStore::PlatformInviteStore(std::string base) : base_(std::move(base)) {}

QCoro::Task<void> PlatformInviteStore::capture(QUrl link) {
    const std::optional<std::string> code = linkInviteCode(link);
    if (!code || !usableInviteCode(*code)) co_return;
    // Set before the write is queued, so the code counts even if storing it fails.
    captured_ = Captured{*code, inviteNowMs() + kInviteLifetimeMs};
    queueWrite(captured_);
    co_await writes_.idle();
}

void PlatformInviteStore::queueWrite(std::optional<Captured> value) {
    // The closure owns its key and value, so a later capture() or clear() can't alter a write
    // already queued.
    std::function<QCoro::Task<void>()> write = [key = preferencesKey(), value = std::move(value)] {
        return writeEntry(key, value);
    };
    detach(writes_.run<void>(std::move(write)));
}

QCoro::Task<void> PlatformInviteStore::writeEntry(std::string key, std::optional<Captured> value) {
    try {
        const std::shared_ptr<SharedPreferencesStore> store = co_await preferences().store();
        if (!store) co_return;
        if (value) {
            const Json entry = {{"code", value->code}, {"expires", value->expires}};
            co_await store->setString(key, entry.dump());
        } else {
            co_await store->remove(key);
        }
    } catch (const std::exception&) {
        // The code in memory still counts for this run; the next capture writes again.
    }
}

QCoro::Task<std::optional<PlatformInviteStore::Captured>> PlatformInviteStore::loadStored() {
    try {
        const std::shared_ptr<SharedPreferencesStore> store = co_await preferences().store();
        if (!store) co_return std::nullopt;
        const std::optional<std::string> text = store->getString(preferencesKey());
        if (!text) co_return std::nullopt;
        const Json value = parseBoundedJson(*text);
        if (!value.is_object()) co_return std::nullopt;
        const auto code = value.find("code");
        const auto expires = value.find("expires");
        if (code == value.end() || !code->is_string() || expires == value.end() ||
            !expires->is_number_integer())
            co_return std::nullopt;
        co_return Captured{code->get<std::string>(), expires->get<std::int64_t>()};
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<std::string>> PlatformInviteStore::read() {
    // Without this wait, a removal queued by clear() could still be pending, and loadStored()
    // would bring the old code back.
    co_await writes_.idle();
    if (!captured_) captured_ = co_await loadStored();
    if (!captured_) co_return std::nullopt;
    // A code expires at the exact millisecond of its limit. Usability is checked again because a
    // loaded entry has not passed through capture().
    if (captured_->expires <= inviteNowMs() || !usableInviteCode(captured_->code)) {
        clear();
        co_return std::nullopt;
    }
    co_return std::string(captured_->code);
}

void PlatformInviteStore::clear() {
    captured_.reset();
    queueWrite(std::nullopt);
}

QCoro::Task<Json> PlatformInviteStore::selection(std::string typedCode, bool offersCodeEntry) {
    const std::string typed = trim(typedCode);
    // Typed text counts just where the form offers the entry; otherwise the kept code is used, and
    // an empty object means there is none.
    if (offersCodeEntry && !typed.empty()) co_return Json{{"invite_code", typed}, {"invite_source", "form"}};
    const std::optional<std::string> code = co_await read();
    if (!code) co_return Json::object();
    co_return Json{{"invite_code", *code}, {"invite_source", "global"}};
}

} // namespace orbelle
