// Time-ordered 64-bit ids, short unique texts for temporary names, and fractional order keys.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// id = ((ms since 2024-01-01Z) << 22) | (node 1 << 12) | sequence. One generator per process, safe
// from any thread; a wall clock set back keeps the ids increasing from the last timestamp.
class Snowflake {
public:
    static constexpr std::int64_t kEpochMs = 1704067200000;
    static constexpr std::int64_t kNode = 1;

    static Snowflake& instance();
    std::int64_t id();
    static std::int64_t buildId(std::optional<std::int64_t> id);
    // Forgets the last timestamp, so a test's fake clock starts a fresh sequence.
    void resetForTesting();

private:
    Snowflake() = default;
    std::mutex mutex_;
    std::int64_t lastTimestamp_ = -1;
    std::int64_t sequence_ = 0;
};

inline Snowflake& snowflake() {
    return Snowflake::instance();
}

// Microseconds since the Unix epoch followed by 8 random lower-case letters.
std::string uniqueId();

// Base-62 fractional order keys whose plain string order is the list order.
class Indexing {
public:
    static Indexing& instance();
    // Only the unbounded form is used: "a0", then each key's successor.
    std::vector<std::string> generateNKeysBetween(const std::optional<std::string>& lower,
                                                  const std::optional<std::string>& upper, int n) const;
    // The key after `key` with no upper bound; throws std::invalid_argument on a malformed key.
    std::string keyAfter(std::string_view key) const;
};

inline Indexing& indexing() {
    return Indexing::instance();
}

} // namespace orbelle
