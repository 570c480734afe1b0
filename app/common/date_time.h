// Date-times as the records carry them: ISO-8601 text on the wire, local time for display.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

using DateTime = std::chrono::system_clock::time_point;

// "2024-01-31T09:05:07.000Z" (UTC, millisecond precision; microseconds when present).
std::string toIso8601(DateTime t);
// Accepts "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fraction]]" with "T" or a blank, and an optional
// "Z" or "+HH:MM"/"-HHMM" offset; without an offset the text is local time.
std::optional<DateTime> parseIso8601(std::string_view text);
// "2024-01-31 09:05:07.000" in local time: the records' text form.
std::string toDisplayText(DateTime t);
// Whole seconds since the epoch, as the store keeps date-times.
inline long long toEpochSeconds(DateTime t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}
// Outside input can name any date (a service's "never expires" is 9999-12-31) while a DateTime
// spans only about 1677 to 2262: these clamp to that span instead of wrapping into the past.
DateTime fromEpochSeconds(long long s);
DateTime fromEpochMilliseconds(long long ms);

} // namespace orbelle
