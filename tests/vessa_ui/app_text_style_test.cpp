/*
 * Checks how text styles are resolved from the theme around a widget, and how the fallback list
 * for Han characters is picked. A named step or a custom size is looked up through a widget, which
 * supplies the platform's font family and the text colour. The later tests need no widget: they
 * call the style and fallback functions directly with locales and a platform.
 */
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/theme.h"

#include <QFont>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vessa;

TEST(AppTextStyleTest, StepsUseTheBaseForTheirSize) {
    QWidget host;
    const ThemeDataPtr theme = ThemeData::create({.platform = TargetPlatform::iOS});
    // Parented to host, so host owns it and the lookups from &host below find this iOS theme.
    new Theme(theme, &host);
    EXPECT_EQ(AppTextStyle::title3.of(&host).fontFamily, QString("CupertinoSystemDisplay"));
    EXPECT_EQ(AppTextStyle::headline.of(&host).fontFamily, QString("CupertinoSystemText"));
    // The switch from the text family to the display family lies at size 20, which itself already
    // takes the display family.
    EXPECT_EQ(AppTextStyle::custom(&host, 19.9, 24, 500).fontFamily, QString("CupertinoSystemText"));
    EXPECT_EQ(AppTextStyle::custom(&host, 20, 24, 500).fontFamily, QString("CupertinoSystemDisplay"));

    const TextStyle body = AppTextStyle::body.of(&host, true);
    EXPECT_EQ(body.fontWeight, 600);
    // height is a multiple of the font size, and lineHeight() turns it back into a length: 22 / 17
    // * 17 = 22.
    EXPECT_DOUBLE_EQ(*body.height, 22.0 / 17.0);
    EXPECT_DOUBLE_EQ(*body.lineHeight(), 22.0);
    EXPECT_EQ(body.letterSpacing, 0.0);
    EXPECT_EQ(body.color, theme->colorScheme().onSurface);
    EXPECT_EQ(AppTextStyle::body.of(&host).fontWeight, 400);
    EXPECT_EQ(AppTextStyle::headline.of(&host).fontWeight, 600);
    // The emphasised weight depends on the step: 700 here, but 600 for body.
    EXPECT_EQ(AppTextStyle::largeTitle.of(&host, true).fontWeight, 700);

    const TextStyle custom = AppTextStyle::custom(&host, 19, 23, 500);
    EXPECT_EQ(custom.fontSize, 19);
    EXPECT_DOUBLE_EQ(*custom.height, 23.0 / 19.0);
    EXPECT_EQ(AppTextStyle::values().size(), 12u);
    EXPECT_EQ(AppTextStyle::values()[6], &AppTextStyle::body);
}

TEST(AppTextStyleTest, ToLightAndFont) {
    TextStyle s;
    EXPECT_FALSE(s.toLight().color);
    s.color = QColor(10, 20, 30);
    // 80 % of full opacity: 255 * 0.8 = 204. Without a colour there is nothing to fade, and the
    // result stays unset.
    EXPECT_EQ(s.toLight().color->alpha(), 204);
    s.fontFamily = "Noto Sans";
    s.fontFamilyFallback = QStringList{"Noto Sans CJK SC"};
    s.fontSize = 15;
    s.fontWeight = 600;
    const QFont font = s.toFont();
    EXPECT_EQ(font.families(), (QStringList{"Noto Sans", "Noto Sans CJK SC"}));
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
}

TEST(FontFallbackTest, HanVariantFollowsThePreferredLocales) {
    struct Case {
        QStringList locales;
        QString family;
    };
    // A script tag outranks the region, so zh-Hant-CN is Traditional. Without one, TW and HK mean
    // Traditional and a bare zh Simplified. Locales that name no Han variant are skipped, and a
    // list without a match ends at PingFang SC.
    const Case cases[] = {
        {{"en-US", "zh-TW"}, "PingFang TC"},
        {{"zh"}, "PingFang SC"},
        {{"zh-Hant-CN"}, "PingFang TC"},
        {{"zh-Hans-HK"}, "PingFang SC"},
        {{"ja", "zh"}, "Hiragino Sans"},
        {{"ko_KR"}, "Apple SD Gothic Neo"},
        {{"zh_HK"}, "PingFang TC"},
        {{"en", "fr"}, "PingFang SC"},
        {{}, "PingFang SC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appFontFamilyFallback(std::nullopt, c.locales, TargetPlatform::macOS),
                  QStringList{c.family})
            << c.locales.join(',').toStdString();
    // With an app font of its own the system font joins the list, ahead of the Han family.
    EXPECT_EQ(appFontFamilyFallback(QString("Inter"), {"ja"}, TargetPlatform::macOS),
              (QStringList{".AppleSystemUIFont", "Hiragino Sans"}));
}

TEST(FontFallbackTest, LinuxUsesTheNotoFamilies) {
    const SystemFont linux = systemFontOf(TargetPlatform::linux);
    EXPECT_EQ(linux.family, QString("Noto Sans"));
    const QStringList list = appFontFamilyFallback(QString("Inter"), {"zh-TW"}, TargetPlatform::linux);
    EXPECT_EQ(list.first(), QString("Noto Sans"));
    EXPECT_EQ(list.last(), QString("Noto Sans CJK TC"));
    EXPECT_EQ(appFontFamilyFallback(std::nullopt, {"ko"}, TargetPlatform::linux).last(),
              QString("Noto Sans CJK KR"));
    EXPECT_EQ(appFontFamilyFallback(std::nullopt, {"ja"}, TargetPlatform::windows),
              QStringList{"Hiragino Sans"});
}
