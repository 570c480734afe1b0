// What a subscription response says besides its body: the traffic figures of "subscription-userinfo",
// the file name of "content-disposition", and a body compressed without a label.
#pragma once

#include "app/models/record.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

// Used and total traffic in bytes and the expiry in seconds since the epoch; all zero: no figures.
struct SubscriptionInfo {
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t total = 0;
    std::int64_t expire = 0;
    bool operator==(const SubscriptionInfo&) const = default;

    // "upload=1; download=2; total=3; expire=4": keys in any case, unknown keys and unreadable values
    // skipped, a later key wins; no header gives all zeros.
    static SubscriptionInfo formHString(const std::optional<std::string>& header);
};
ORBELLE_RECORD(SubscriptionInfo, ORBELLE_FIELD(upload), ORBELLE_FIELD(download), ORBELLE_FIELD(total),
               ORBELLE_FIELD(expire))

// The "filename*" parameter (charset''percent-encoded) when it decodes to a name, else "filename" as
// given; either without control bytes.
std::optional<std::string> getFileNameForDisposition(const std::optional<std::string>& header);

// gzip (1F 8B) or zlib (78 xx, a multiple of 31) bodies inflated; anything else, and anything that
// does not inflate, unchanged.
// Throws MessageException when the unpacked body passes kMaxUnpackedBody (a small body can unpack
// to gigabytes; real configurations stay far below the bound).
inline constexpr qsizetype kMaxUnpackedBody = 64 * 1024 * 1024;
QByteArray decompressUnlabeled(const QByteArray& bytes);

} // namespace orbelle
