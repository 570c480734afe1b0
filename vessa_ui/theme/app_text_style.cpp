/*
 * Turns a step of the type scale into a concrete TextStyle, and picks font families by platform
 * and language. A step starts from the theme's body or display style, chosen by size, and then
 * overwrites size, line height, weight and letter spacing. Separately, the fallback list joins the
 * system family, the system's own fallbacks and one CJK family chosen from the user's locale tags.
 * The lookup tables are built on first use and stay constant afterwards.
 */
#include "vessa_ui/theme/app_text_style.h"

#include "vessa_ui/theme/theme.h"

#include <map>

namespace vessa {

// Each row gives name, font size, line height in pixels, normal weight and emphasized weight.
// Steps compare by address, so a copy of one does not equal the original.
const AppTextStyle AppTextStyle::largeTitle{"largeTitle", 34, 41, 400, 700};
const AppTextStyle AppTextStyle::title1{"title1", 28, 34, 400, 700};
const AppTextStyle AppTextStyle::pageTitle{"pageTitle", 24, 30, 600, 700};
const AppTextStyle AppTextStyle::title2{"title2", 22, 28, 400, 700};
const AppTextStyle AppTextStyle::title3{"title3", 20, 25, 400, 600};
const AppTextStyle AppTextStyle::headline{"headline", 17, 22, 600, 600};
const AppTextStyle AppTextStyle::body{"body", 17, 22, 400, 600};
const AppTextStyle AppTextStyle::callout{"callout", 16, 21, 400, 600};
const AppTextStyle AppTextStyle::subheadline{"subheadline", 15, 20, 400, 600};
const AppTextStyle AppTextStyle::footnote{"footnote", 13, 18, 400, 600};
const AppTextStyle AppTextStyle::caption1{"caption1", 12, 16, 400, 600};
const AppTextStyle AppTextStyle::caption2{"caption2", 11, 13, 400, 600};

const std::array<const AppTextStyle*, 12>& AppTextStyle::values() {
    // Holds pointers to the static steps themselves, which keeps the address-based equality
    // working for entries taken from this list.
    static const std::array<const AppTextStyle*, 12> all{&largeTitle,  &title1,   &pageTitle, &title2,
                                                         &title3,      &headline, &body,      &callout,
                                                         &subheadline, &footnote, &caption1,  &caption2};
    return all;
}

namespace {
const TextStyle& baseFor(const QWidget* context, double size) {
    const ThemeData& theme = Theme::of(context);
    // The limit is title3's own size, 20: headline at 17 takes the body style, while title3 itself
    // already takes the display style.
    return size < AppTextStyle::title3.size ? theme.bodyTextStyle() : theme.displayTextStyle();
}

TextStyle sized(const TextStyle& base, double size, double lineHeight, int weight) {
    TextStyle s = base;
    s.fontSize = size;
    // TextStyle takes the line height as a multiple of the font size, so body becomes 22 / 17,
    // about 1.29. The size therefore has to be nonzero.
    s.height = lineHeight / size;
    s.fontWeight = weight;
    // Clears whatever spacing the theme's base style carried, so it does not leak into the step.
    s.letterSpacing = 0.0;
    return s;
}

enum class HanVariant { simplified, traditional, japanese, korean };

using FallbackRow = std::map<HanVariant, QStringList>;

// A row needs all four variants, because appFontFamilyFallback reads it with at(), which throws on
// a missing key. Platforms without a row are redirected before the lookup.
const std::map<TargetPlatform, FallbackRow>& fallbackTable() {
    static const std::map<TargetPlatform, FallbackRow> table{
        {TargetPlatform::macOS,
         {{HanVariant::simplified, {"PingFang SC"}},
          {HanVariant::traditional, {"PingFang TC"}},
          {HanVariant::japanese, {"Hiragino Sans"}},
          {HanVariant::korean, {"Apple SD Gothic Neo"}}}},
        // Debian's fonts-noto-cjk.
        {TargetPlatform::linux,
         {{HanVariant::simplified, {"Noto Sans CJK SC"}},
          {HanVariant::traditional, {"Noto Sans CJK TC"}},
          {HanVariant::japanese, {"Noto Sans CJK JP"}},
          {HanVariant::korean, {"Noto Sans CJK KR"}}}},
    };
    return table;
}

struct LocaleParts {
    QString language, script, country;
};

// Splits a BCP 47 tag into language, script and region, with deprecated language codes replaced.
LocaleParts parseLocale(const QString& tag) {
    static const std::map<QString, QString> deprecated{{"in", "id"}, {"iw", "he"}, {"ji", "yi"},
                                                       {"jw", "jv"}, {"mo", "ro"}, {"tl", "fil"}};
    LocaleParts parts;
    // Works on a copy because replace() edits in place. "zh_TW" and "zh-TW" split alike, and an
    // empty tag leaves all parts empty.
    const QStringList subtags = QString(tag).replace('_', '-').split('-', Qt::SkipEmptyParts);
    if (subtags.isEmpty()) return parts;
    parts.language = subtags[0].toLower();
    if (auto it = deprecated.find(parts.language); it != deprecated.end()) parts.language = it->second;
    for (int i = 1; i < subtags.size(); ++i) {
        const QString& s = subtags[i];
        // A four-character subtag counts as a script only before a region has been seen, and the
        // first match wins. "zh-hant-tw" gives zh, Hant and TW; a three-character region has to
        // start with a digit, as in "419".
        if (s.size() == 4 && parts.script.isEmpty() && parts.country.isEmpty())
            parts.script = s.left(1).toUpper() + s.mid(1).toLower();
        else if ((s.size() == 2 || (s.size() == 3 && s[0].isDigit())) && parts.country.isEmpty())
            parts.country = s.toUpper();
    }
    return parts;
}

bool isTraditional(const LocaleParts& locale) {
    // An explicit script outranks the region: "zh-Hans-HK" is simplified although "zh-HK" is
    // traditional. A bare "zh" counts as simplified.
    if (locale.script == "Hant") return true;
    if (locale.script == "Hans") return false;
    return locale.country == "TW" || locale.country == "HK" || locale.country == "MO";
}

HanVariant hanVariantOf(const QStringList& locales) {
    // The first Chinese, Japanese or Korean tag decides and other languages are skipped: "en-US",
    // "ja-JP", "zh-TW" gives japanese. Without such a tag the result is simplified.
    for (const QString& tag : locales) {
        const LocaleParts locale = parseLocale(tag);
        if (locale.language == "zh")
            return isTraditional(locale) ? HanVariant::traditional : HanVariant::simplified;
        if (locale.language == "ja") return HanVariant::japanese;
        if (locale.language == "ko") return HanVariant::korean;
    }
    return HanVariant::simplified;
}
} // namespace

// Works on the caller's base style without consulting the theme; of() is this same step with the
// base looked up first.
TextStyle AppTextStyle::apply(const TextStyle& base, bool emphasized) const {
    return sized(base, size, lineHeight, emphasized ? emphasizedWeight : weight);
}

TextStyle AppTextStyle::of(const QWidget* context, bool emphasized) const {
    return apply(baseFor(context, size), emphasized);
}

// The given size also selects the base, so 19.5 still uses the body style and 20 the display
// style.
TextStyle AppTextStyle::custom(const QWidget* context, double size, double lineHeight, int weight) {
    return sized(baseFor(context, size), size, lineHeight, weight);
}

SystemFont systemFontOf(TargetPlatform platform, bool display) {
    switch (platform) {
    case TargetPlatform::macOS:
        return {".AppleSystemUIFont", std::nullopt};
    case TargetPlatform::iOS:
        // The display flag matters only here; the other platforms use one family for all sizes.
        return {display ? "CupertinoSystemDisplay" : "CupertinoSystemText", std::nullopt};
    case TargetPlatform::android:
    case TargetPlatform::fuchsia:
        return {"Roboto", std::nullopt};
    case TargetPlatform::windows:
        return {"Segoe UI", std::nullopt};
    case TargetPlatform::linux:
        // Noto Sans comes with the build's font packages; the rest are common desktop defaults.
        return {"Noto Sans",
                QStringList{"Roboto", "Ubuntu", "Cantarell", "DejaVu Sans", "Liberation Sans", "Arial"}};
    }
    return {"Noto Sans", std::nullopt};
}

QStringList appFontFamilyFallback(const std::optional<QString>& fontFamily, const QStringList& locales,
                                  TargetPlatform platform) {
    // A platform without a row borrows the macOS one, for the system family as well as the CJK
    // family, so the at() below finds its key.
    const TargetPlatform row = fallbackTable().count(platform) ? platform : TargetPlatform::macOS;
    const SystemFont system = systemFontOf(row);
    QStringList list;
    // Only the presence of fontFamily counts, not its value. On Linux with a family set and
    // "ja-JP" preferred, the list runs Noto Sans, Roboto through Arial, then Noto Sans CJK JP.
    if (fontFamily) list << system.family;
    if (system.fallback) list << *system.fallback;
    list << fallbackTable().at(row).at(hanVariantOf(locales));
    return list;
}

} // namespace vessa
