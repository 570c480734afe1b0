/*
 * Writes a JSON value as block-style YAML. YamlWriter walks the value recursively and appends to
 * one output string: entries and items write maps and lists, child decides whether a map's value
 * goes on the key's line or below it, and scalar ends the recursion. The helpers before the class
 * decide how text may stand: keys plain or quoted, string values as a literal block or quoted.
 * encodeYamlTask does the same work on a worker thread.
 */
#include "app/common/yaml.h"

#include "app/common/async_utils.h"
#include "app/common/json.h"
#include "app/common/number_text.h"
#include "app/common/utf8.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orbelle {
namespace {

// Judged by UTF-16 code unit: text outside the basic plane is a surrogate pair and so counts too.
bool needsEscape(char32_t u) {
    return (u < 0x20 && u != 0x09 && u != 0x0A) || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
           (u >= 0xD800 && u <= 0xDFFF) || u > 0xFFFF /* surrogates in UTF-16, or malformed */ ||
           u == 0xFEFF || u == 0xFFFE || u == 0xFFFF;
}

// Every character of `s` may stand unescaped (tab and line feed allowed).
bool noneNeedEscape(std::string_view s) {
    // ASCII bytes are judged directly; only longer sequences pay for decoding.
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if ((b < 0x20 && b != 0x09 && b != 0x0A) || b == 0x7F) return false;
            ++i;
            continue;
        }
        const utf8::CodePoint c = utf8::decode(s, i);
        // Characters past 0xFFFF count as needing escape, so multi-line text with an emoji is
        // refused as a literal block and goes to quoted, which copies the emoji unescaped.
        if (needsEscape(c.value)) return false;
        i += c.length;
    }
    return true;
}

// Would read back as null, a boolean, a number, infinity or not-a-number.
bool looksTyped(std::string_view s) {
    static constexpr std::string_view kWords[] = {"~",    "null", "Null", "NULL",  "y",     "Y",     "yes",
                                                  "Yes",  "YES",  "n",    "N",     "no",    "No",    "NO",
                                                  "true", "True", "TRUE", "false", "False", "FALSE", "on",
                                                  "On",   "ON",   "off",  "Off",   "OFF",   "="};
    for (auto w : kWords)
        if (s == w) return true;
    // Skips a sign and a dot, then asks only for a digit: "-.5" matches at the 5, and so does
    // "1.2.3". A match too many merely costs a key its plain form.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i < s.size() && s[i] == '.') {
        auto rest = s.substr(i + 1);
        if (rest == "inf" || rest == "Inf" || rest == "INF") return true;
        ++i;
    }
    if (i < s.size() && s[i] >= '0' && s[i] <= '9') return true;
    return s == ".nan" || s == ".NaN" || s == ".NAN";
}

bool isPlainKey(std::string_view s) {
    if (s.empty()) return false;
    static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    // These characters have a meaning to YAML only at the start of a key, so just the first one is
    // tested; ": " and " #" inside are caught in the loop.
    if (kIndicators.find(s.front()) != std::string_view::npos) return false;
    // The writer adds its own colon, so "a:" would come out as "a::".
    if (s.back() == ':') return false;
    // At column 0 a reader takes "..." for the end of the document and drops the rest.
    if (s.starts_with("...")) return false;
    if (looksTyped(s)) return false;
    char32_t prev = 0;
    bool first = true;
    for (std::size_t i = 0; i < s.size();) {
        const auto [c, len] = utf8::decode(s, i);
        if (c == 0x09 || c == 0x0A || needsEscape(c)) return false;
        if (first && isWhiteSpace(c)) return false;
        if (c == ' ' && prev == ':') return false;
        // A # after white space starts a comment, which would cut the key short; in "a#b" it is
        // ordinary text.
        if (c == '#' && isWhiteSpace(prev)) return false;
        first = false;
        prev = c;
        i += len;
        // White space at the end would be lost on reading, as a plain key is trimmed.
        if (i == s.size() && isWhiteSpace(c)) return false;
    }
    return true;
}

// A literal block keeps the text exactly (the chomping indicator restores the final line feed).
// A reader takes the block's indentation from its first non-empty line, so that line must not start
// with a blank: leading empty lines would otherwise let "\n  x" lose its spaces.
bool fitsLiteral(std::string_view s) {
    // The search starts at 1, so a line feed that is only the first character does not count:
    // "\nab" is quoted, while "a\n" passes.
    if (s.size() < 2 || s.find('\n', 1) == std::string_view::npos) return false;
    // The block header written by literal keeps one final line feed at most, so text ending in
    // more has to be quoted.
    if (s.ends_with("\n\n")) return false;
    const auto firstText = s.find_first_not_of('\n');
    if (firstText != std::string_view::npos && (s[firstText] == ' ' || s[firstText] == '\t')) return false;
    return noneNeedEscape(s);
}

void appendEscape(std::string& out, char32_t u) {
    static constexpr std::pair<char32_t, std::string_view> kShort[] = {
        {0x00, "\\0"}, {0x07, "\\a"}, {0x08, "\\b"}, {0x09, "\\t"}, {0x0A, "\\n"},   {0x0B, "\\v"},
        {0x0C, "\\f"}, {0x0D, "\\r"}, {0x1B, "\\e"}, {0x85, "\\N"}, {0x2028, "\\L"}, {0x2029, "\\P"}};
    for (const auto& [c, text] : kShort) {
        if (c == u) {
            out += text;
            return;
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    if (u <= 0xFF) {
        const char esc[4] = {'\\', 'x', kHex[(u >> 4) & 0xF], kHex[u & 0xF]};
        out.append(esc, 4);
    } else {
        const char esc[6] = {
            '\\', 'u', kHex[(u >> 12) & 0xF], kHex[(u >> 8) & 0xF], kHex[(u >> 4) & 0xF], kHex[u & 0xF]};
        out.append(esc, 6);
    }
}

template <class I> void appendInteger(std::string& out, I v) {
    // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
    // room and its error code need not be checked.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendPlain(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        appendInteger(out, v.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        appendInteger(out, v.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        appendYamlDouble(out, v.get<double>());
        return;
    // scalar has already handled strings, lists and maps, so null lands here.
    default:
        out += "null";
        return;
    }
}

// Byte strings have no YAML form of their own; they go out as lists of their byte values.
Json encodable(const Json& v) {
    Json list = Json::array();
    for (auto b : v.get_binary())
        list.push_back(static_cast<int>(b));
    return list;
}

// One writer serves one document: the output is moved out at the end, and the key cache refers to
// that document's keys.
class YamlWriter {
public:
    std::string document(const Json& value) {
        if (value.is_binary()) return document(encodable(value));
        if (value.is_object() && !value.empty())
            entries(value, 0, false);
        else if (value.is_array() && !value.empty())
            items(value, 0, false);
        else
            scalar(value, 2);
        return std::move(out_);
    }

private:
    void entries(const Json& map, std::size_t n, bool inlined) {
        bool first = true;
        for (auto it = map.begin(); it != map.end(); ++it) {
            // When inlined, the caller has already written "- ", so the first entry continues that
            // line and the others align under it: [{"a":1,"b":2}] gives "- a: 1" and then "  b:
            // 2".
            if (!(first && inlined)) out_ += indent(n);
            first = false;
            key(it.key());
            out_ += ':';
            child(*it, n, [&] { out_ += ' '; });
        }
    }

    void items(const Json& list, std::size_t n, bool inlined) {
        bool first = true;
        for (const auto& element : list) {
            if (!(first && inlined)) out_ += indent(n);
            first = false;
            out_ += "- ";
            // The dash and its space take two columns, hence n + 2 for whatever is nested in the
            // element.
            if (element.is_binary())
                items(encodable(element), n + 2, true);
            else if (element.is_object() && !element.empty())
                entries(element, n + 2, true);
            else if (element.is_array() && !element.empty())
                items(element, n + 2, true);
            else
                scalar(element, n + 2);
        }
    }

    // beforeScalar runs only when the value stays on the key's line, so a key with a nested block
    // gets no trailing space after its colon.
    template <class BeforeScalar> void child(const Json& v, std::size_t n, BeforeScalar beforeScalar) {
        if (v.is_binary()) return child(encodable(v), n, beforeScalar);
        if (v.is_object() && !v.empty()) {
            out_ += '\n';
            entries(v, n + 2, false);
        } else if (v.is_array() && !v.empty()) {
            out_ += '\n';
            items(v, n + 2, false);
        } else {
            beforeScalar();
            scalar(v, n + 2);
        }
    }

    void key(const std::string& k) {
        // Lists of similar objects repeat their keys, so the verdict is kept per key text. The map
        // holds views into the document's own keys, which must stay in place while the writer
        // runs; the temporaries from encodable contain only numbers and so add no keys.
        auto [it, inserted] = plainKeys_.try_emplace(std::string_view(k), false);
        if (inserted) it->second = isPlainKey(k);
        if (it->second)
            out_ += k;
        else
            quoted(k);
    }

    void scalar(const Json& v, std::size_t c) {
        // String values are never written plain, so "true" or "12" reads back as text and not as a
        // boolean or number.
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            if (fitsLiteral(s))
                literal(s, c);
            else
                quoted(s);
        } else if (v.is_object()) {
            out_ += "{}";
        } else if (v.is_array()) {
            out_ += "[]";
        } else {
            appendPlain(out_, v);
        }
        out_ += '\n';
    }

    void quoted(std::string_view s) {
        out_ += '"';
        // Bytes that need no change are copied in runs: run marks the first one not yet written.
        // For a"b, the quote at 1 flushes "a", writes the escape and sets run to 2; the last flush
        // adds "b".
        std::size_t run = 0;
        auto flush = [&](std::size_t upTo) { out_.append(s.data() + run, upTo - run); };
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b < 0x80) {
                if (b >= 0x20 && b != 0x7F && b != '"' && b != '\\') {
                    ++i;
                    continue;
                }
                flush(i);
                if (b == '"')
                    out_ += "\\\"";
                else if (b == '\\')
                    out_ += "\\\\";
                else
                    appendEscape(out_, b);
                run = ++i;
                continue;
            }
            const auto [c, len] = utf8::decode(s, i);
            // Must come before needsEscape, which reports true for everything above 0xFFFF.
            if (c > 0xFFFF && c != utf8::kInvalid) { // a valid pair in UTF-16 terms: copied as is
                i += len;
                continue;
            }
            if (c == utf8::kInvalid || needsEscape(c)) {
                flush(i);
                if (c == utf8::kInvalid)
                    out_ += "\xEF\xBF\xBD"; // lone surrogate or malformed: U+FFFD itself
                else
                    appendEscape(out_, c);
                // Skips the whole replaced sequence; an encoded surrogate has length 3 and so
                // yields a single U+FFFD.
                run = i + len;
            }
            i += len;
        }
        flush(s.size());
        out_ += '"';
    }

    void literal(std::string_view s, std::size_t c) {
        const bool keep = s.back() == '\n';
        // "|" reads back with one final line feed and "|-" with none. The text's own final line
        // feed is dropped next because scalar ends the block with one: "a\nb\n" gives a header and
        // two lines.
        out_ += keep ? "|" : "|-";
        if (keep) s.remove_suffix(1);
        // The reference stays valid because indent is not called again before the block is done.
        const std::string& pad = indent(c);
        std::size_t start = 0;
        while (true) {
            const auto end = s.find('\n', start);
            const auto line =
                s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            out_ += '\n';
            // Empty lines get no padding; a reader still takes them as part of the block.
            if (!line.empty()) {
                out_ += pad;
                out_ += line;
            }
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }

    // The index is the width, starting with the empty string for 0. Growing the vector may move
    // the strings, so a returned reference holds only until the next call that asks for a greater
    // width.
    const std::string& indent(std::size_t n) {
        while (indents_.size() <= n)
            indents_.emplace_back(indents_.size(), ' ');
        return indents_[n];
    }

    std::string out_;
    std::vector<std::string> indents_{std::string()};
    std::unordered_map<std::string_view, bool> plainKeys_;
};

} // namespace

std::string writeYaml(const Json& value) {
    return YamlWriter().document(value);
}

std::string Yaml::writeYaml(const Json& value) const {
    // The qualified name is needed: a bare writeYaml would find this member and recurse without
    // end.
    return orbelle::writeYaml(value);
}

const Service<Yaml> yamlService{"yaml"};

Yaml& yaml() {
    return yamlService.get();
}

namespace {
// Kept out of the coroutine body: GCC 12 mishandles init-captures inside coroutines.
QFuture<std::string> runWriteYaml(Json value) {
    // The closure owns the value, so the worker does not depend on the caller's copy staying
    // alive.
    return runOnWorker<std::string>([value = std::move(value)] { return writeYaml(value); });
}
} // namespace

// Takes the value by copy or move because a coroutine may start or resume after the caller's
// argument is gone.
QCoro::Task<std::string> encodeYamlTask(Json value) {
    co_return co_await runWriteYaml(std::move(value));
}

} // namespace orbelle
