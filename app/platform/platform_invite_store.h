// The invitation code of a link opened before the user registered, kept for 30 days so that the
// registration still credits the inviter. One store per current API origin: the preferences key
// holds the origin, so codes captured under another origin stay hidden.
//
//   co_await store.capture(link);                 // every deep link
//   Json fields = co_await store.selection(typed, /*offersCodeEntry=*/true);
#pragma once

#include "app/common/json.h"
#include "app/common/serial_scheduler.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>

namespace orbelle {

class PlatformInviteStore {
public:
    static constexpr std::string_view kKeyPrefix = "orbelle.invite.v1.";
    static constexpr std::size_t kMaxCodeLength = 64;

    // `base`: the origin text of the current API origin, empty without one.
    explicit PlatformInviteStore(std::string base);

    std::string preferencesKey() const { return std::string(kKeyPrefix) + base_; }

    // Takes the link's "code" (else "invite_code") when it is 1 to 64 characters once trimmed; the
    // code counts at once, the task ends when its write has. A failed write is ignored.
    QCoro::Task<void> capture(QUrl link);
    // The captured code while it is valid, after every earlier write.
    QCoro::Task<std::optional<std::string>> read();
    // Forgets the code at once; its removal joins the writes.
    void clear();
    // {"invite_code", "invite_source": "form"} for a typed code (when the screen offers entry),
    // "global" for the captured one, or an empty object.
    QCoro::Task<Json> selection(std::string typedCode, bool offersCodeEntry);

private:
    struct Captured {
        std::string code;
        std::int64_t expires = 0; // milliseconds since the epoch
    };
    void queueWrite(std::optional<Captured> value);
    static QCoro::Task<void> writeEntry(std::string key, std::optional<Captured> value);
    QCoro::Task<std::optional<Captured>> loadStored();

    std::string base_;
    std::optional<Captured> captured_;
    SerialTaskScheduler writes_;
};

} // namespace orbelle
