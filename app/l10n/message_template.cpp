/*
 * Parses a message text into a tree of literal, argument and plural nodes, and renders that tree
 * with given arguments. In Parser, sequence() and plural() call each other, so a plural form can
 * hold placeholders and further plurals. render() recurses over the same tree and asks
 * selectPluralForm() which form to follow. ICU supplies the plural rules, which are kept in an
 * unlocked static for the last locale used, so rendering by the current locale must not overlap
 * between threads.
 */
#include "app/l10n/message_template.h"
#include "app/common/number_text.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace orbelle::l10n {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Works in one pass with i_ as the position shared by its methods. It keeps a view of the text and
// a reference to the template, so both must outlive it.
class Parser {
public:
    Parser(std::string_view text, MessageTemplate& tpl) : s_(text), tpl_(tpl) {}

    void run() {
        tpl_.nodes = sequence(false);
        std::sort(tpl_.argumentsUsed.begin(), tpl_.argumentsUsed.end());
        tpl_.argumentsUsed.erase(std::unique(tpl_.argumentsUsed.begin(), tpl_.argumentsUsed.end()),
                                 tpl_.argumentsUsed.end());
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw std::invalid_argument(std::string(what) + " at offset " + std::to_string(i_));
    }

    void use(int argument) {
        tpl_.argumentsUsed.push_back(argument);
        tpl_.argumentCount = std::max(tpl_.argumentCount, argument);
    }

    void skipSpaces() {
        while (i_ < s_.size() && isSpace(s_[i_]))
            ++i_;
    }

    // Matches a prefix, not a whole word: "ones{" passes as "one" and then fails for want of '{'.
    // i_ never exceeds the text's size, so substr() doesn't throw.
    bool consume(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // Placeholder at s_[i_] == '{': 1 = argument, 2 = plural head; 0 = literal brace.
    int placeholder(int& argument) {
        std::size_t j = i_ + 1;
        if (j >= s_.size() || s_[j] != 'p') return 0;
        ++j;
        const std::size_t digits = j;
        long long n = 0;
        // At most nine digits are read, so the number fits an int. A tenth digit is neither '}'
        // nor ',', which makes the brace literal text.
        while (j < s_.size() && isDigit(s_[j]) && j - digits < 9)
            n = n * 10 + (s_[j++] - '0');
        // Arguments count from 1, so "{p0}" stays literal text.
        if (j == digits || n < 1 || j >= s_.size()) return 0;
        if (s_[j] == '}') {
            argument = static_cast<int>(n);
            i_ = j + 1;
            return 1;
        }
        if (s_[j] != ',') return 0;
        // Looking for "plural," moves i_. If it isn't there, as in "{p1, x}", i_ must go back to
        // the brace so that sequence() keeps the text as written. Once the head is accepted,
        // errors throw instead.
        const std::size_t save = i_;
        i_ = j + 1;
        skipSpaces();
        if (consume("plural")) {
            skipSpaces();
            if (consume(",")) {
                argument = static_cast<int>(n);
                return 2;
            }
        }
        i_ = save;
        return 0;
    }

    // Inside a form the first '}' that belongs to no placeholder ends the form and is left for
    // plural() to consume, so a form can't contain a literal '}'. At top level '}' is ordinary
    // text.
    std::vector<TemplateNode> sequence(bool inForm) {
        std::vector<TemplateNode> nodes;
        std::string literal;
        auto flush = [&] {
            if (literal.empty()) return;
            nodes.push_back(TemplateNode{TemplateNode::Kind::literal, std::move(literal), 0, {}});
            // A moved-from string has an unspecified value, so it is cleared before more text is
            // collected.
            literal.clear();
        };
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '}' && inForm) break;
            int argument = 0;
            const int kind = c == '{' ? placeholder(argument) : 0;
            if (kind == 0) {
                literal += c;
                ++i_;
                continue;
            }
            flush();
            use(argument);
            if (kind == 1) {
                nodes.push_back(TemplateNode{TemplateNode::Kind::argument, {}, argument, {}});
            } else {
                nodes.push_back(plural(argument));
            }
        }
        flush();
        return nodes;
    }

    // Starts just after the head's second comma and reads forms up to the closing brace. "{p1,
    // plural, one{1 file} other{{p1} files}}" fills forms[0] and forms[3]; a count of 1 then
    // renders "1 file", and 5 renders "5 files".
    TemplateNode plural(int argument) {
        TemplateNode node{TemplateNode::Kind::plural, {}, argument, {}};
        tpl_.plural = true;
        for (;;) {
            skipSpaces();
            if (i_ >= s_.size()) fail("unterminated plural");
            if (s_[i_] == '}') {
                ++i_;
                break;
            }
            // Needs no initial value: each branch sets it or calls fail(), which doesn't return.
            PluralForm form;
            if (consume("one"))
                form = PluralForm::one;
            else if (consume("few"))
                form = PluralForm::few;
            else if (consume("many"))
                form = PluralForm::many;
            else if (consume("other"))
                form = PluralForm::other;
            else
                fail("unknown plural form");
            skipSpaces();
            if (!consume("{")) fail("plural form without '{'");
            auto& slot = node.forms[static_cast<int>(form)];
            if (slot) fail("repeated plural form");
            slot = sequence(true);
            if (!consume("}")) fail("unterminated plural form");
        }
        // The other form is required because selectPluralForm() falls back to it and render()
        // dereferences the chosen form unchecked.
        if (!node.forms[static_cast<int>(PluralForm::other)]) fail("plural without an other form");
        return node;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    MessageTemplate& tpl_;
};

void render(const std::vector<TemplateNode>& nodes, std::span<const MessageArg> args, std::string& out,
            PluralRulesOf rules) {
    for (const auto& node : nodes) {
        if (node.kind == TemplateNode::Kind::literal) {
            out += node.text;
            continue;
        }
        // Numbers are 1-based: p2 needs at least two arguments and reads args[1]. Only nodes
        // actually rendered are checked, so an argument missing from a form not chosen goes
        // unnoticed.
        if (static_cast<std::size_t>(node.argument) > args.size()) {
            throw std::invalid_argument("message argument p" + std::to_string(node.argument) + " missing");
        }
        const MessageArg& arg = args[node.argument - 1];
        if (node.kind == TemplateNode::Kind::argument) {
            appendArgument(out, arg);
            continue;
        }
        const auto& f = node.forms;
        const PluralForm form =
            selectPluralForm(arg, f[0].has_value(), f[1].has_value(), f[2].has_value(), rules);
        render(*f[static_cast<int>(form)], args, out, rules);
    }
}

// The rules of the current locale, kept for the last locale name asked for.
const icu::PluralRules* currentPluralRules() {
    struct Cache {
        std::string name;
        std::unique_ptr<icu::PluralRules> rules;
        bool valid = false;
    };
    static Cache cache;
    const std::string& name = currentLocaleRef();
    if (!cache.valid || cache.name != name) {
        UErrorCode status = U_ZERO_ERROR;
        // forLocale() hands over ownership of the rules, which reset() takes.
        cache.rules.reset(icu::PluralRules::forLocale(icu::Locale::createFromName(name.c_str()), status));
        // A failure is cached as null for this name, and selectPluralForm() then answers other for
        // counts its one-form shortcut didn't settle.
        if (U_FAILURE(status)) cache.rules.reset();
        cache.name = name;
        cache.valid = true;
    }
    return cache.rules.get();
}

} // namespace

MessageTemplate parseMessageTemplate(std::string_view text) {
    MessageTemplate tpl;
    Parser(text, tpl).run();
    return tpl;
}

void renderMessageTemplate(const MessageTemplate& tpl, std::span<const MessageArg> args, std::string& out,
                           PluralRulesOf rules) {
    render(tpl.nodes, args, out, rules);
}

// With all forms present, Russian rules send 21 to one, 22 to few and 25 to many; without a many
// form, 25 takes other. The English rules send all three to other.
PluralForm selectPluralForm(const MessageArg& count, bool hasOne, bool hasFew, bool hasMany,
                            PluralRulesOf rules) {
    double value = 0;
    bool isOne = false;
    if (const auto* i = std::get_if<std::int64_t>(&count)) {
        value = static_cast<double>(*i);
        isOne = *i == 1;
    } else if (const auto* d = std::get_if<double>(&count)) {
        // A whole-valued double counts as that integer.
        value = *d;
        isOne = *d == 1.0;
    } else {
        throw std::invalid_argument("plural count is not a number");
    }
    // Tested before the locale's rules so that a one form works even where the language has no
    // such category: Japanese rules put 1 in "other".
    if (isOne && hasOne) return PluralForm::one;
    if (rules == PluralRulesOf::english) return PluralForm::other;
    const icu::PluralRules* localeRules = currentPluralRules();
    if (!localeRules) return PluralForm::other;
    std::string category;
    localeRules->select(value).toUTF8String(category);
    if (category == "one") return hasOne ? PluralForm::one : PluralForm::other;
    // PluralForm has no value for "two", so it shares few; "zero" reaches the last return and
    // takes other.
    if (category == "two" || category == "few") return hasFew ? PluralForm::few : PluralForm::other;
    if (category == "many") return hasMany ? PluralForm::many : PluralForm::other;
    return PluralForm::other;
}

void appendArgument(std::string& out, const MessageArg& arg) {
    if (const auto* s = std::get_if<std::string>(&arg))
        out += *s;
    else if (const auto* i = std::get_if<std::int64_t>(&arg))
        out += std::to_string(*i);
    else
        appendRecordDouble(out, std::get<double>(arg));
}

} // namespace orbelle::l10n
