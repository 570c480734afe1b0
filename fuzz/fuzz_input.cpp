/*
 * Cuts raw fuzzer bytes into integers, strings and JSON documents, and checks what the targets get
 * out of them. The reads of one Input share a position that only moves forward, so their order
 * decides which bytes each value gets. Parsing reports bad text as a discarded value that callers
 * test for, while a broken property prints its detail and aborts the process.
 */
#include "fuzz/fuzz_input.h"

#include "app/common/print.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orbelle::fuzz {

std::uint64_t Input::integer(int bytes) {
    std::uint64_t v = 0;
    // The first byte ends up highest: 01 02 read as two bytes gives 0x0102, or 258. With only 01
    // left, byte() supplies a zero and the result is 0x0100, or 256.
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | byte();
    return v;
}

std::string Input::text(std::size_t max) {
    std::string out;
    while (out.size() < max && pos_ < size_) {
        const char c = static_cast<char>(data_[pos_++]);
        // The NUL is consumed but not kept, so the next read starts just after it.
        if (c == '\0') break;
        out += c;
    }
    return out;
}

std::string Input::bytes(std::size_t n) {
    // The inner min keeps the unsigned subtraction from wrapping if the position were ever past
    // the end.
    const std::size_t take = std::min(n, size_ - std::min(pos_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + pos_), take);
    pos_ += take;
    return out;
}

std::string Input::rest() {
    std::string out(reinterpret_cast<const char*>(data_ + std::min(pos_, size_)),
                    size_ - std::min(pos_, size_));
    pos_ = size_;
    return out;
}

Json jsonOf(const std::uint8_t* data, std::size_t size) {
    return Json::parse(data, data + size, nullptr, false);
}

Json boundedJsonOf(std::string_view text) {
    try {
        return parseBoundedJson(text);
    } catch (const Json::exception&) { // malformed, or a number too large for a double (out_of_range)
        return Json(Json::value_t::discarded);
    }
}

void quietLogs() {
    commonPrint().setStdoutEnabled(false);
}

bool hasControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // bytes without this cast.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void expect(bool holds, const char* what, std::string_view detail) {
    if (holds) return;
    // A view need not end in a NUL, so the precision bounds the read; it must be an int, and the
    // cap of 4096 keeps the cast in range.
    std::fprintf(stderr, "property broken: %s\n%.*s\n", what,
                 static_cast<int>(std::min<std::size_t>(detail.size(), 4096)), detail.data());
    std::abort();
}

} // namespace orbelle::fuzz
