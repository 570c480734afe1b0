#pragma once
// The kit's type scale and the platform's system fonts.
#include "vessa_ui/theme/text_style.h"
#include "vessa_ui/values/platform.h"

#include <array>
#include <optional>

class QWidget;

namespace vessa {

class AppTextStyle {
public:
    static const AppTextStyle largeTitle, title1, pageTitle, title2, title3, headline, body, callout,
        subheadline, footnote, caption1, caption2;
    // All twelve steps in order.
    static const std::array<const AppTextStyle*, 12>& values();

    const char* name;
    double size;
    double lineHeight;
    int weight;
    int emphasizedWeight;

    // The step on the theme's body base below 20 px, on its display base from 20 px up.
    TextStyle of(const QWidget* context, bool emphasized = false) const;
    TextStyle apply(const TextStyle& base, bool emphasized = false) const;
    static TextStyle custom(const QWidget* context, double size, double lineHeight, int weight);

    bool operator==(const AppTextStyle& other) const { return this == &other; }
};

struct SystemFont {
    QString family;
    std::optional<QStringList> fallback;
};

SystemFont systemFontOf(TargetPlatform platform, bool display = false);

// The theme's fallback list: the system family first when the application sets its own family,
// then the system fallbacks, then the CJK family for the user's preferred language (`locales` are
// BCP 47 tags in order of preference, "zh-Hant-TW" or "zh_TW").
QStringList appFontFamilyFallback(const std::optional<QString>& fontFamily, const QStringList& locales,
                                  TargetPlatform platform = defaultTargetPlatform());

} // namespace vessa
