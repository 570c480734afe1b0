// The Connect screen's cards as the desktop changes under them: a live switch of the colour scheme
// gives the colours a fresh start in that scheme gives, and a current line too long for the card
// shows its subtitle on two lines and in full in the tile's tooltip.
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_connection_card.h"
#include "app/pages/simple_connection_model.h"
#include "app/pages/simple_connection_view.h"
#include "testing/screen_harness.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/surface_level.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orbelle {
namespace {

const CurrentLineModel kLongLine{
    .title = "Tokyo 3 · Relay through Osaka",
    .subtitle = "Your plan and lines sync automatically when you sign in on another device of yours",
};

std::vector<Override> connectCardOverrides() {
    return {currentLineProvider.overrideWithValue(kLongLine)};
}

// What the cards paint with: each label's text colour, each tile's fill, each glyph's colour (the
// speed arrows, the line tile's globe, "Switch line"'s chevron).
std::map<std::string, QColor> connectCardColours(SimpleConnectionView* view) {
    std::map<std::string, QColor> out;
    for (QWidget* card :
         {static_cast<QWidget*>(view->lineCard()), static_cast<QWidget*>(view->speedCard())}) {
        for (vessa::Text* text : card->findChildren<vessa::Text*>())
            if (!text->text().isEmpty())
                out["text " + text->text().toStdString()] = text->effective().style.color.value_or(QColor());
        for (vessa::Surface* tile : card->findChildren<vessa::Surface*>())
            if (tile->objectName().startsWith("simple-speed-"))
                out[tile->objectName().toStdString()] = tile->color().value_or(QColor());
        int glyphs = 0;
        for (vessa::GlyphIcon* glyph : card->findChildren<vessa::GlyphIcon*>())
            out["glyph " + std::to_string(glyphs++) + " in " +
                std::string(glyph->parentWidget()->metaObject()->className())] =
                glyph->color().value_or(QColor());
    }
    return out;
}

// With ORBELLE_SHOT_DIR set, the pictures are written there for review.
void connectCardShot(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ORBELLE_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name + ".png");
}

vessa::ThemeDataPtr connectCardTheme(vessa::Brightness brightness) {
    const vessa::ColorScheme scheme = vessa::seededColorScheme(brightness, QColor(0xF4, 0x77, 0x35));
    return vessa::ThemeData::create({.colorScheme = scheme,
                                     .platform = vessa::TargetPlatform::linux,
                                     .elevatedColorScheme = vessa::elevated(scheme)});
}

TEST(SimpleConnectionCardTest, ALiveSchemeSwitchGivesTheColoursOfAFreshStartBothWays) {
    AppLocalizations::load("en");
    using vessa::Brightness;
    for (auto [from, to] :
         {std::pair(Brightness::dark, Brightness::light), std::pair(Brightness::light, Brightness::dark)}) {
        SCOPED_TRACE(to == Brightness::dark ? "to dark" : "to light");
        ::test::ScreenHost fresh(
            {.brightness = to, .size = QSize(1000, 800), .overrides = connectCardOverrides()});
        auto* freshView = new SimpleConnectionView(*fresh.container(), fresh.host());
        fresh.setContent(freshView);
        fresh.render();
        const std::map<std::string, QColor> expected = connectCardColours(freshView);
        ASSERT_TRUE(expected.contains("text Current line"));
        ASSERT_TRUE(expected.contains("text Network speed"));
        ASSERT_TRUE(expected.contains("simple-speed-upload"));
        ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& entry) {
            return entry.first.ends_with("orbelle::SimpleIcon");
        }));

        ::test::ScreenHost live(
            {.brightness = from, .size = QSize(1000, 800), .overrides = connectCardOverrides()});
        auto* view = new SimpleConnectionView(*live.container(), live.host());
        live.setContent(view);
        live.render();
        ASSERT_NE(connectCardColours(view), expected);
        auto* theme =
            static_cast<vessa::Theme*>(vessa::Scope::attachedTo(live.host(), vessa::Theme::scopeKind()));
        ASSERT_NE(theme, nullptr);
        theme->setData(connectCardTheme(to));
        // The host's own page colour is fixed at its start; the application's page follows the theme.
        static_cast<vessa::Surface*>(live.host())
            ->setColor(vessa::colorOf(vessa::SurfaceLevel::page, connectCardTheme(to)->colorScheme()));
        connectCardShot(live.render(),
                        to == Brightness::dark ? "connect-live-to-dark" : "connect-live-to-light");
        EXPECT_EQ(connectCardColours(view), expected);
        // A later figure keeps the new colours.
        view->speedCard()->setConnected(false);
        EXPECT_EQ(connectCardColours(view), expected);
    }
}

TEST(SimpleConnectionCardTest, ACutLineShowsItsSubtitleOnTwoLinesAndInFullInTheTooltip) {
    AppLocalizations::load("en");
    ::test::ScreenHost host({.size = QSize(1280, 800), .overrides = connectCardOverrides()});
    auto* card = new SimpleConnectionCard(*host.container(), host.host());
    host.setContent(card);
    host.render();
    QCoreApplication::processEvents();
    host.render();
    auto* subtitle = card->findChild<vessa::Text*>("simple-current-line-subtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->effective().maxLines, 2);
    // Wide: nothing is cut and the tile names where it leads.
    EXPECT_FALSE(subtitle->isCut());
    EXPECT_EQ(card->lineTooltip(), "Locations");

    card->resize(380, card->heightForWidth(380));
    host.render();
    QCoreApplication::processEvents();
    ASSERT_TRUE(subtitle->isCut());
    EXPECT_EQ(card->lineTooltip(), QString::fromStdString(kLongLine.title + "\n" + kLongLine.subtitle));
}

} // namespace
} // namespace orbelle
