// A service profile's line group as the Locations list meets it: a selector of 40 lines in four
// countries, an automatic (url-test) member, built-in policies and a nested selector, and a
// catalogue with lines a plan unlocks.
#pragma once

#include "app/models/core_records.h"
#include "app/models/platform_line.h"

#include <string>
#include <vector>

namespace orbelle::lines_fixture {

inline const char* const kLinesGroup = "Lines";
inline const char* const kLinesAuto = "Auto";

inline std::string flagOf(const std::string& code) {
    std::string out;
    for (char c : code) {
        const char32_t cp = 0x1F1E6 + char32_t(c - 'A');
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// "🇯🇵 Tokyo-01-vless" and so on: JP, US, DE and SG, ten lines each.
inline std::string lineName(int i) {
    static const char* codes[] = {"JP", "US", "DE", "SG"};
    static const char* cities[] = {"Tokyo", "Seattle", "Berlin", "Singapore"};
    const int c = i % 4;
    std::string index = std::to_string(i / 4 + 1);
    if (index.size() < 2) index = "0" + index;
    return flagOf(codes[c]) + " " + cities[c] + "-" + index + "-vless";
}

inline GroupList linesGroups(int count = 40) {
    Group lines;
    lines.name = kLinesGroup;
    lines.type = GroupType::Selector;
    lines.testUrl = "https://probe.example/generate_204";
    lines.all.push_back(
        {.name = kLinesAuto, .type = "URLTest", .now = std::nullopt, .providerName = std::nullopt});
    lines.all.push_back(
        {.name = "DIRECT", .type = "Direct", .now = std::nullopt, .providerName = std::nullopt});
    lines.all.push_back(
        {.name = "REJECT", .type = "Reject", .now = std::nullopt, .providerName = std::nullopt});
    lines.all.push_back(
        {.name = "Nested", .type = "Selector", .now = std::nullopt, .providerName = std::nullopt});
    Group autoGroup;
    autoGroup.name = kLinesAuto;
    autoGroup.type = GroupType::URLTest;
    Group nested;
    nested.name = "Nested";
    nested.type = GroupType::Selector;
    for (int i = 0; i < count; ++i) {
        const Proxy p{
            .name = lineName(i), .type = "Vless", .now = std::nullopt, .providerName = std::nullopt};
        lines.all.push_back(p);
        if (i < 8) autoGroup.all.push_back(p);
        if (i < 2) nested.all.push_back(p);
    }
    autoGroup.now = lineName(0);
    lines.now = lineName(0);
    return GroupList({lines, autoGroup, nested});
}

inline PlatformLine catalogLine(std::string name, std::string country, bool withPlan,
                                std::string display = "") {
    PlatformLine l;
    l.key = name;
    l.name = std::move(name);
    l.countryCode = std::move(country);
    if (!display.empty()) l.displayName = display;
    if (withPlan) l.unlock = PlatformLinePlan{.planId = 42, .planName = "Pro", .tag = "Pro"};
    return l;
}

// Two locked lines (one with a plan tag, one without), a line of the group that carries a plan
// (never locked), a planless line the group lacks (never shown), and a second line of a name.
inline PlatformLineCatalog linesCatalog() {
    PlatformLineCatalog c;
    c.status = "active";
    PlatformLine hk = catalogLine("HK-Premium-01", "HK", true, "Hong Kong Premium");
    hk.relay = true;
    hk.relayLabel = "SZ";
    hk.rate = 1.5;
    PlatformLine gb = catalogLine("GB-Premium-01", "GB", true, "London Premium");
    gb.unlock->tag.reset();
    PlatformLine tokyo = catalogLine(lineName(0), "JP", true, "Tokyo One");
    PlatformLine hidden = catalogLine("FR-Hidden-01", "FR", false);
    PlatformLine tokyoAgain = catalogLine(lineName(0), "KR", true, "Tokyo Again");
    c.lines = {hk, gb, tokyo, hidden, tokyoAgain};
    return c;
}

} // namespace orbelle::lines_fixture
