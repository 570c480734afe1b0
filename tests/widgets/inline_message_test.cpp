/*
 * Checks the inline message box and the null-status pictures against the theme and the glyph
 * lookups they share. Messages are built on a test screen host for a given level and read back two
 * ways: through their accessors and through a grabbed image. The checks that depend on layout
 * first ask heightForWidth for a height and then set that geometry, because positions are read
 * from the laid-out children. The last test covers the pictures and ties them to the messages
 * through the error glyph.
 */
#include "app/widgets/inline_message.h"
#include "testing/screen_harness.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/text/text.h"

#include <gtest/gtest.h>

#include <set>

using namespace orbelle;
using vessa::BannerLevel;

TEST(InlineMessageTest, EachLevelTakesItsFillContentColourAndGlyph) {
    for (const auto brightness : {vessa::Brightness::light, vessa::Brightness::dark}) {
        test::ScreenHost host({.brightness = brightness});
        const vessa::ColorScheme& s = host.colorScheme();
        struct Case {
            BannerLevel level;
            QColor fill, content;
        };
        const Case cases[] = {
            // Info has no fill of its own.
            {BannerLevel::info, s.surfaceContainerHighest, s.onSurface},
            {BannerLevel::success, vessa::successContainer(s), vessa::onSuccessContainer(s)},
            {BannerLevel::warning, vessa::warningContainer(s), vessa::onWarningContainer(s)},
            {BannerLevel::error, s.errorContainer, s.onErrorContainer},
        };
        // Collects glyph addresses for one brightness; four distinct ones at the end mean that no
        // two levels share a picture.
        std::set<const vessa::Glyph*> glyphs;
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.level));
            auto* message = new InlineMessage("Saved", c.level, host.host());
            EXPECT_EQ(message->colors(), (InlineMessageColors{c.fill, c.content}));
            EXPECT_EQ(message->glyphIcon()->effectiveColor(), c.content);
            EXPECT_EQ(message->glyphIcon()->effectiveSize(), 18);
            EXPECT_EQ(message->label()->effective().style.color, c.content);
            EXPECT_EQ(message->glyphIcon()->glyph(), inlineMessageGlyph(c.level));
            glyphs.insert(message->glyphIcon()->glyph().get());
            // The picture carries the fill inside the rounded box.
            message->setGeometry(0, 0, 300, message->heightForWidth(300));
            const QImage image = message->grab().toImage();
            // The sample point is half way across and 2 px down, above the 12 px inset where glyph
            // and text begin, so neither of them can cover the fill there.
            EXPECT_EQ(image.pixelColor(150, 2).rgb(), c.fill.rgb());
        }
        EXPECT_EQ(glyphs.size(), 4u);
    }
}

TEST(InlineMessageTest, ALongMessageWrapsWithTheGlyphAtTheStartOfTheFirstLine) {
    test::ScreenHost host;
    host.show();
    auto* message = new InlineMessage(QString("The payment could not be confirmed. ").repeated(6),
                                      BannerLevel::warning, host.host());
    const int oneLine = (new InlineMessage("Short", BannerLevel::info, host.host()))->heightForWidth(320);
    const int height = message->heightForWidth(320);
    // A margin of 30 px is more than rounding could add, so it takes real extra lines of text to
    // pass.
    EXPECT_GT(height, oneLine + 30);
    message->setGeometry(0, 0, 320, height);
    message->show();
    EXPECT_EQ(message->glyphIcon()->geometry().topLeft(), QPoint(12, 12));
    // 12 inset + 18 glyph + 8 gap puts the text at x = 38.
    EXPECT_EQ(message->label()->geometry().left(), 12 + 18 + 8);
    // QRect::right() is left + width - 1, so the last column inside the inset is 320 - 12 - 1 =
    // 307.
    EXPECT_EQ(message->label()->geometry().right(), 320 - 12 - 1);
}

TEST(NullStatusIllustrationTest, OnlyTheErrorPictureIsAnError) {
    const NullStatusIllustration all[] = {NullStatusIllustration::data, NullStatusIllustration::permission,
                                          NullStatusIllustration::camera, NullStatusIllustration::error};
    for (const NullStatusIllustration v : all) {
        const vessa::IllustrationPtr illustration = illustrationOf(v);
        EXPECT_EQ(illustration->isError(), v == NullStatusIllustration::error);
        EXPECT_EQ(illustration->glyph(), nullStatusGlyph(v));
        EXPECT_FALSE(illustration->glyph()->shapes.empty());
    }
    // The error picture is the error message's glyph.
    EXPECT_EQ(nullStatusGlyph(NullStatusIllustration::error), inlineMessageGlyph(BannerLevel::error));
}
