#include "vessa_ui/controls/surface.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/theme.h"

#include <QFont>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

using namespace vessa;

namespace {
const QString textSample = QStringLiteral("The quick brown fox jumps over the lazy dog again and again");
}

TEST(TextTest, TheAmbientStyleComesFromScopesOrTheWidget) {
    // Without any scope: the widget's font and palette.
    QWidget plain;
    QFont font = plain.font();
    font.setPixelSize(21);
    plain.setFont(font);
    QPalette palette = plain.palette();
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    plain.setPalette(palette);
    auto* bare = new Text("x", &plain);
    EXPECT_EQ(bare->effective().style.fontSize, 21.0);
    EXPECT_EQ(bare->effective().style.color, QColor(1, 2, 3));

    // Under a surface: the kit's subheadline in the theme's text colour.
    Surface surface;
    new Theme(ThemeData::create(), &surface);
    auto* label = new Text("x", &surface);
    EXPECT_EQ(label->effective().style, AppTextStyle::subheadline.of(&surface));

    // A nearer scope replaces it; a merging one puts its values over it; the label's own style last.
    auto* box = new QWidget(&surface);
    new DefaultTextStyle({.style = TextStyle{.inherit = false, .fontSize = 30.0}, .maxLines = 2}, box);
    auto* inner = new QWidget(box);
    DefaultTextStyle::merge(TextStyle{.color = QColor(9, 9, 9)}, inner);
    auto* deep = new Text("x", inner);
    deep->setStyle(TextStyle{.fontWeight = 700});
    const DefaultTextStyleData data = deep->effective();
    EXPECT_EQ(data.style.fontSize, 30.0);
    EXPECT_EQ(data.style.color, QColor(9, 9, 9));
    EXPECT_EQ(data.style.fontWeight, 700);
    EXPECT_EQ(data.maxLines, 2);
    deep->setMaxLines(5);
    EXPECT_EQ(deep->effective().maxLines, 5);
}

TEST(TextTest, LinesWrapClipOrEndInAnEllipsisAndReportTheCut) {
    const TextStyle style{.inherit = false, .fontSize = 14.0, .height = 2.0};
    TextPainter painter;
    painter.setText(textSample);
    painter.setStyle(style);
    painter.layout(0, 120);
    EXPECT_GT(painter.lineCount(), 2);
    EXPECT_EQ(painter.size().height(), painter.lineCount() * 28.0); // the line height
    EXPECT_LE(painter.size().width(), 120.0);
    EXPECT_FALSE(painter.didExceedMaxLines());
    // Unbounded: one line as wide as the text, the label's preferred width.
    painter.layout();
    EXPECT_EQ(painter.lineCount(), 1);
    EXPECT_EQ(painter.size().width(), painter.maxIntrinsicWidth());

    // Two lines at most, with an ellipsis.
    painter.setMaxLines(2);
    painter.setOverflow(TextOverflow::ellipsis);
    painter.layout(0, 120);
    EXPECT_EQ(painter.lineCount(), 2);
    EXPECT_TRUE(painter.didExceedMaxLines());
    EXPECT_TRUE(painter.didEllipsize());
    EXPECT_EQ(painter.size().height(), 56.0);

    // No soft wrap: one line per hard break, clipped or ellipsised.
    TextPainter single;
    single.setText("first line that is long enough\nsecond");
    single.setStyle(style);
    single.setSoftWrap(false);
    single.layout(0, 80);
    EXPECT_EQ(single.lineCount(), 2);
    EXPECT_TRUE(single.didOverflowWidth());
    EXPECT_FALSE(single.didEllipsize());
    single.setOverflow(TextOverflow::ellipsis);
    single.layout(0, 80);
    EXPECT_TRUE(single.didEllipsize());
    EXPECT_FALSE(single.didOverflowWidth());
    // The rest fits on the last allowed line, yet lines were left out: still an ellipsis.
    single.setText("a\nb\nc");
    single.setMaxLines(1);
    single.layout(0, 200);
    EXPECT_TRUE(single.didExceedMaxLines());
    EXPECT_TRUE(single.didEllipsize());
}

TEST(TextTest, TheLabelSizesForItsWidthAndSaysWhenItIsCut) {
    QWidget host;
    new DefaultTextStyle(
        {.style = TextStyle{.inherit = false, .color = QColor(0, 0, 0), .fontSize = 14.0, .height = 2.0}},
        &host);
    auto* label = new Text(textSample, &host);
    host.show(); // resize events reach shown widgets only
    QSignalSpy cuts(label, &Text::cutChanged);
    EXPECT_TRUE(label->hasHeightForWidth());
    EXPECT_EQ(label->sizeHint().height(), 28);
    EXPECT_GT(label->heightForWidth(100), 56);
    label->resize(label->sizeHint());
    EXPECT_FALSE(label->isCut());
    label->resize(100, label->heightForWidth(100));
    EXPECT_FALSE(label->isCut());
    label->resize(100, 28); // too short for its lines
    EXPECT_TRUE(label->isCut());
    label->setMaxLines(1);
    label->setOverflow(TextOverflow::ellipsis);
    EXPECT_TRUE(label->isCut());
    label->setText("short");
    EXPECT_FALSE(label->isCut());
    EXPECT_GE(cuts.count(), 2);
    EXPECT_EQ(label->accessibleName(), "short");
    EXPECT_NEAR(label->firstBaseline(), 14.0, 8.0); // near the middle of the 28 line box

    // Text from outside is never markup.
    label->setText("<b>bold</b>");
    const QImage image = label->grab().toImage();
    EXPECT_EQ(label->text(), "<b>bold</b>");
    EXPECT_FALSE(image.isNull());
}

TEST(TextTest, ItsMeasuresFollowEveryChangeOfItsTextAndStyle) {
    QWidget host;
    auto* ambient =
        new DefaultTextStyle({.style = TextStyle{.inherit = false, .fontSize = 14.0, .height = 2.0}}, &host);
    auto* label = new Text(textSample, &host);
    const auto measures = [](const Text* t) {
        return std::tuple(t->sizeHint(), t->minimumSizeHint(), t->heightForWidth(100),
                          t->heightForWidth(250));
    };
    struct Step {
        const char* what;
        std::function<void(Text*)> change;
    };
    const std::vector<Step> steps{
        {"shorter text", [](Text* t) { t->setText("Short enough"); }},
        {"longer text", [](Text* t) { t->setText(textSample + " and then some more"); }},
        {"own style", [](Text* t) { t->setStyle(TextStyle{.fontSize = 20.0}); }},
        {"ambient style",
         [ambient](Text*) {
             ambient->setStyle(TextStyle{.inherit = false, .fontSize = 14.0, .height = 3.0});
         }},
        {"line limit", [](Text* t) { t->setMaxLines(1); }},
    };
    // Each step follows a query, so an answer kept from before it would show; a label built in the
    // same state answers afresh.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        const auto before = measures(label);
        steps[i].change(label);
        const auto after = measures(label);
        EXPECT_NE(after, before);
        auto* fresh = new Text(textSample, &host);
        for (std::size_t j = 0; j <= i; ++j)
            steps[j].change(fresh);
        EXPECT_EQ(after, measures(fresh));
        delete fresh;
    }
}
