// The configuration writer: any tree it writes must read back, with a strict YAML reader, as the
// same tree (same keys in the same order, strings as strings, numbers and booleans as themselves).
#include "app/common/yaml.h"
#include "fuzz/fuzz_input.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using orbelle::Json;

// Builds a tree from the input: one byte picks the kind, the next ones its content. From depth 5
// on only the six scalar kinds remain, which bounds the recursion however long the input is. A
// byte of 14 gives a list at depth 0 (14 % 8 = 6) but a signed integer at depth 5 (14 % 6 = 2).
Json randomTree(orbelle::fuzz::Input& in, int depth) {
    const int kind = in.byte() % (depth >= 5 ? 6 : 8);
    switch (kind) {
    case 0:
        return nullptr;
    case 1:
        return (in.byte() & 1) != 0;
    case 2:
        return static_cast<std::int64_t>(in.integer(8));
    case 3:
        return in.integer(8);
    case 4: {
        const std::uint64_t bits = in.integer(8);
        double d;
        // Copying raw bits also yields NaN, infinities and negative zero, which expectSame has to
        // compare with care.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 5:
        return in.text(in.byte() % 32);
    case 6: {
        Json list = Json::array();
        for (int n = in.byte() % 5; n > 0 && !in.empty(); --n)
            list.push_back(randomTree(in, depth + 1));
        return list;
    }
    default: {
        Json map = Json::object();
        // The child is built before its key is read, since the right side of an assignment is
        // evaluated first. A repeated key overwrites the earlier value, so the map may hold fewer
        // than n entries.
        for (int n = in.byte() % 5; n > 0 && !in.empty(); --n)
            map[in.text(in.byte() % 16)] = randomTree(in, depth + 1);
        return map;
    }
    }
}

// Strict UTF-8 without surrogates: only such text must come back byte for byte (the writer
// replaces anything else with U+FFFD).
bool strictUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Continuation bytes, 0xC0 and 0xC1 (overlong forms only) and 0xF5 upward (past U+10FFFF)
        // cannot start a character and give 0.
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        // The fallback to i keeps a one-byte character at the end in bounds; the leads tested
        // below have a second byte by now.
        const auto b1 = static_cast<unsigned char>(s[i + 1 < s.size() ? i + 1 : i]);
        // Refuses the remaining overlong forms, surrogates and values past U+10FFFF: ED A0 80
        // would be U+D800.
        if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) ||
            (b == 0xF4 && b1 >= 0x90))
            return false;
        i += n;
    }
    return true;
}

[[noreturn]] void mismatch(const char* what, const std::string& yaml) {
    std::fprintf(stderr, "round trip lost %s in:\n%s\n", what, yaml.c_str());
    std::abort();
}

// Walks both trees in step and aborts at the first difference. yaml-cpp gives a quoted scalar the
// tag "!", so numbers and booleans must come back without it and strings with it; otherwise the
// string "1" and the number 1 would look alike.
void expectSame(const Json& value, const YAML::Node& node, const std::string& yaml) {
    switch (value.type()) {
    case Json::value_t::null:
        if (!node.IsNull()) mismatch("a null", yaml);
        return;
    case Json::value_t::boolean:
        if (!node.IsScalar() || node.Tag() == "!" || node.as<bool>() != value.get<bool>())
            mismatch("a boolean", yaml);
        return;
    case Json::value_t::number_integer:
        if (!node.IsScalar() || node.Tag() == "!" || node.as<std::int64_t>() != value.get<std::int64_t>())
            mismatch("an integer", yaml);
        return;
    case Json::value_t::number_unsigned:
        if (!node.IsScalar() || node.Tag() == "!" || node.as<std::uint64_t>() != value.get<std::uint64_t>())
            mismatch("an unsigned integer", yaml);
        return;
    case Json::value_t::number_float: {
        if (!node.IsScalar() || node.Tag() == "!") mismatch("a float", yaml);
        const double want = value.get<double>();
        const double got = node.as<double>();
        // NaN differs even from itself, so it is tested by kind; 0.0 equals -0.0, so the sign is
        // compared as well.
        if (std::isnan(want) ? !std::isnan(got) : (got != want || std::signbit(got) != std::signbit(want)))
            mismatch("a float's value", yaml);
        return;
    }
    case Json::value_t::string: {
        if (!node.IsScalar() || node.Tag() != "!") mismatch("a string", yaml);
        const auto& text = value.get_ref<const std::string&>();
        // Valid text must return exactly; damaged text only has to come back as valid UTF-8.
        if (strictUtf8(text) ? node.Scalar() != text : !strictUtf8(node.Scalar()))
            mismatch("a string's text", yaml);
        return;
    }
    case Json::value_t::array: {
        if (!node.IsSequence() || node.size() != value.size()) mismatch("a list", yaml);
        for (std::size_t i = 0; i < value.size(); ++i)
            expectSame(value[i], node[i], yaml);
        return;
    }
    case Json::value_t::object: {
        if (!node.IsMap()) mismatch("a map", yaml);
        // Two damaged keys may both read back as U+FFFD; only a map of valid keys is compared whole.
        for (const auto& [key, child] : value.items())
            if (!strictUtf8(key)) return;
        // Equal sizes keep the iterator below from running past the end. Entries are paired by
        // position, so a changed key order also counts as a loss.
        if (node.size() != value.size()) mismatch("a map's entries", yaml);
        auto it = node.begin();
        for (const auto& [key, child] : value.items()) {
            if (strictUtf8(key) && it->first.Scalar() != key) mismatch("a key", yaml);
            expectSame(child, it->second, yaml);
            ++it;
        }
        return;
    }
    default:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbelle::fuzz::Input in(data, size);
    const Json tree = randomTree(in, 0);
    const std::string yaml = orbelle::writeYaml(tree);
    YAML::Node node;
    try {
        // Only the parse is guarded: a document the reader refuses is printed and aborts, just as
        // a mismatch does.
        node = YAML::Load(yaml);
    } catch (const YAML::Exception& e) {
        std::fprintf(stderr, "unreadable YAML (%s):\n%s\n", e.what(), yaml.c_str());
        std::abort();
    }
    expectSame(tree, node, yaml);
    return 0;
}
