// What every fuzz target shares: reading typed values off the input bytes, and a quiet logger.
#pragma once

#include "app/common/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orbelle::fuzz {

// Consumes the input from the front; past the end every read yields zero or empty.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint64_t integer(int bytes);
    // Up to `max` bytes, ended early by a NUL in the input.
    std::string text(std::size_t max);
    // Exactly `n` bytes, or what is left.
    std::string bytes(std::size_t n);
    std::string rest();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input as a JSON document; discarded (is_discarded) when it is not one.
Json jsonOf(const std::uint8_t* data, std::size_t size);
// The same, read as the program reads documents from outside: nested past the bound, it is
// discarded too.
Json boundedJsonOf(std::string_view text);

// Log lines would drown the fuzzer's own output.
void quietLogs();

// A byte below 0x20 or DEL: what no name from outside may hold.
bool hasControlBytes(std::string_view text);

// 64 lower-case hex digits: a SHA-256 digest as this program keeps it.
bool isLowerHexDigest(std::string_view text);

// Ends the run as a fault when a property does not hold, with what broke and the value it broke on.
void expect(bool holds, const char* what, std::string_view detail = {});

} // namespace orbelle::fuzz
