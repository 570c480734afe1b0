// Gallery pages of the kit's feedback and list controls: spinners (arc, relay, reduced motion),
// loading and progress bars, status views and illustration entrances, list rows and grouped
// sections, and banners of every level stacked and one at a time; light and dark from the seed.
#include "vessa_ui/gallery/feedback_gallery.h"

#include "vessa_ui/gallery/gallery_grid.h"

#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/widget_state.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/null_status.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

// Renders the feedback and list controls for four gallery pages, each with its own cell size and
// its own function that produces the rows. Those functions write small builder lambdas and pass
// them to FeedbackCells::cell(), which runs a builder once in a temporary themed host, moves the
// shared manual clock on and grabs the picture. The public functions at the end tie each row
// function to the grid. The glyph is made once and shared by the illustrations and the list icons.
GlyphPtr feedbackGlyph() {
    static const GlyphPtr glyph = [] {
        auto g = std::make_shared<Glyph>();
        g->shapes.push_back(std::make_shared<GlyphBox>(GlyphRole::body, 4, 6, 20, 18, 3));
        g->shapes.push_back(std::make_shared<GlyphCircle>(GlyphRole::detail, 12, 12, 3));
        return GlyphPtr(g);
    }();
    return glyph;
}

// The empty and the error variants return the same shared glyph and differ only in what isError()
// reports, so the status view has that flag alone to tell the two illustrations apart.
class FeedbackIllustration final : public Illustration {
public:
    explicit FeedbackIllustration(bool error) : error_(error) {}
    GlyphPtr glyph() const override { return feedbackGlyph(); }
    bool isError() const override { return error_; }

private:
    bool error_;
};

// One picture: a page-coloured host of `size` with a media query, the control built into it.
class FeedbackCells {
public:
    // `size` is used for the host and for the media query, so a control that asks for the screen
    // size gets that of its cell. It is written again in the page's call to renderGalleryGrid(),
    // and the two must be changed together.
    FeedbackCells(ManualFrameClock& clock, const ThemeDataPtr& theme, QSize size)
        : clock_(clock), theme_(theme), size_(size) {}

    // `afterShow` acts on the shown widgets and returns the function that takes the action back,
    // such as the release for a press. The optional arguments are positional, so a caller that
    // wants `glass` or `afterShow` has to spell out the settle time and the flags before it.
    GalleryCell cell(const QString& caption, const std::function<void(QWidget* host)>& build,
                     std::chrono::milliseconds settle = 1500ms, bool reduced = false, bool glass = false,
                     const std::function<std::function<void()>(QWidget* host)>& afterShow = {}) {
        Surface host;
        new Theme(theme_, &host);
        MediaQueryData data;
        data.size = QSizeF(size_);
        data.disableAnimations = reduced;
        new MediaQuery(data, &host);
        host.setColor(colorOf(SurfaceLevel::page, theme_->colorScheme()));
        host.resize(size_);
        QWidget* root = &host;
        LiquidGlassHost* glassHost = nullptr;
        if (glass) {
            new LiquidGlassScope(true, std::nullopt, &host);
            glassHost = new LiquidGlassHost(true, &host);
            // In the glass case the builder works inside this inner widget and not in the host
            // itself. It must be under the host before `build` runs, because builders such as the
            // banners read their colours through the widget they are given.
            auto* inner = new QWidget;
            glassHost->setChild(inner);
            glassHost->setGeometry(host.rect());
            root = inner;
        }
        build(root);
        host.show();
        // Called after show(), when the widgets have their sizes and a press can be aimed at the
        // middle of one. The result may be empty, either because no `afterShow` was passed or
        // because it found nothing to act on.
        const std::function<void()> undo = afterShow ? afterShow(root) : std::function<void()>();
        clock_.advance(settle);
        // Advancing the clock does not deliver what widgets have posted to the event queue, layout
        // requests among them. Running the queue here lets that geometry settle before the grab.
        QApplication::processEvents();
        GalleryCell c{caption, host.grab().toImage()};
        // Comes after the grab, so the undone state is not in the picture, and before the host is
        // destroyed, because the function may hold plain pointers to its widgets.
        if (undo) undo();
        clock_.advance(1s);
        return c;
    }

    QSize size() const { return size_; }

private:
    ManualFrameClock& clock_;
    ThemeDataPtr theme_;
    QSize size_;
};

// Puts the layout on the host itself, and a widget takes one layout, so use it once per host. The
// margins leave 138 by 118 pixels of a 170 by 150 cell for the control.
QWidget* feedbackCentred(QWidget* host, QWidget* inner, Qt::Alignment alignment = Qt::AlignCenter) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(inner, 0, alignment);
    return inner;
}

std::vector<GalleryRow> indicatorRows(ManualFrameClock& clock, const ThemeDataPtr& theme) {
    // Must agree with the size in renderIndicatorsPage(). The settle times below pick the moment
    // shown: the two relay cells are the same spinner 350 ms apart, at 1700 and 2050 ms.
    FeedbackCells cells(clock, theme, QSize(170, 150));
    auto spinner = [](ActivityIndicatorParams params) {
        return [params](QWidget* host) { feedbackCentred(host, new ActivityIndicator(params)); };
    };
    GalleryRow spinners{"spinners",
                        {cells.cell("arc 24", spinner({})),
                         cells.cell("arc 36", spinner({.size = 36}), 2300ms),
                         cells.cell("arc 13.5", spinner({.size = 13.5})),
                         cells.cell("relay", spinner({.relay = true}), 1700ms),
                         cells.cell("relay, later", spinner({.relay = true}), 2050ms),
                         cells.cell("arc, reduced motion", spinner({.size = 36}), 800ms, true),
                         cells.cell("relay, reduced motion", spinner({.relay = true}), 500ms, true)}};
    // Takes a function that makes the bar rather than the bar itself, so the widget is created
    // when the host for it exists. Equal stretches above and below keep it half way up, and the
    // side margins leave it 146 of the 170 pixels.
    auto bar = [](std::function<QWidget*()> make) {
        return [make](QWidget* host) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(12, 0, 12, 0);
            layout->addStretch();
            layout->addWidget(make());
            layout->addStretch();
        };
    };
    // The values 1.3 and -0.1 lie outside the span from 0 to 1 on purpose, to picture how the bar
    // draws input that is too large or negative.
    GalleryRow bars{
        "bars",
        {cells.cell("loading", bar([] { return new LoadingBar(true); }), 600ms),
         cells.cell("loading, later", bar([] { return new LoadingBar(true); }), 1300ms),
         cells.cell("loading, reduced", bar([] { return new LoadingBar(true); }), 400ms, true),
         cells.cell("progress 0.4", bar([] { return new LinearProgressIndicator({.value = 0.4}); })),
         cells.cell("progress 1.3", bar([] { return new LinearProgressIndicator({.value = 1.3}); })),
         cells.cell("progress -0.1", bar([] { return new LinearProgressIndicator({.value = -0.1}); })),
         cells.cell("progress 0.4, rtl", bar([] {
                        auto* p = new LinearProgressIndicator({.value = 0.4, .height = 6});
                        p->setLayoutDirection(Qt::RightToLeft);
                        return p;
                    }))}};
    return {spinners, bars};
}

std::vector<GalleryRow> statusRows(ManualFrameClock& clock, const ThemeDataPtr& theme) {
    FeedbackCells cells(clock, theme, QSize(320, 430));
    auto status = [](NullStatusParams params, int seed) {
        return [params, seed](QWidget* host) {
            // The generator is shared, so it is seeded right before the view is made; otherwise
            // the entrance would depend on what earlier cells had drawn from it. Keep nothing that
            // uses the generator between these two lines.
            illustrationRandom().seed(seed);
            auto* s = new NullStatus(params, host);
            s->setGeometry(host->rect());
        };
    };
    // The widget is made while the row is being put together and travels in the params as a plain
    // pointer until the status view takes it. The builder holding it can therefore run once, which
    // is how cell() uses it.
    auto actions = [] {
        auto* box = new QWidget;
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new Text("Add a profile");
        // A fixed colour, not one from the theme, so the label looks the same in light and dark.
        label->setStyle(TextStyle{.color = QColor(0xF4, 0x77, 0x35)});
        layout->addWidget(label);
        return box;
    };
    GalleryRow views{
        "status views",
        {cells.cell("empty", status({.title = "No profiles yet",
                                     .description = QString("Add one from a link or a file."),
                                     .illustration = std::make_shared<FeedbackIllustration>(false)},
                                    1)),
         cells.cell("error with actions",
                    status({.title = "Could not load the lines",
                            .description = QString("Check the connection and try again."),
                            .actions = actions(),
                            .illustration = std::make_shared<FeedbackIllustration>(true)},
                           2)),
         cells.cell("no results", [](QWidget* host) {
             // The two widgets passed in are blank, so any text or picture in this cell comes from
             // the switcher's own answer to a search that found nothing.
             auto* s = new NullStatusSwitcher(
                 {.empty = true, .searching = true, .emptyStatus = new QWidget, .child = new QWidget}, host);
             s->setGeometry(host->rect());
         })}};
    // Entrance frames, one choreography per seed found for it.
    auto entranceSeed = [](IllustrationEntrance wanted) {
        // Tries seeds from 0 upwards, makes a throwaway illustration with each and returns the
        // first whose entrance is the wanted one; if none of the 200 fits, it falls back to 0. The
        // seed is of use because status() seeds again before building. That needs the status view
        // to draw its entrance from the generator just as the lone probe does.
        for (int seed = 0; seed < 200; ++seed) {
            illustrationRandom().seed(seed);
            EmptyIllustration probe(searchIllustration(), 160);
            if (probe.entrance() == wanted) return seed;
        }
        return 0;
    };
    GalleryRow entrances{"entrances at 270 ms", {}};
    for (auto [name, e] :
         {std::pair{"spin", IllustrationEntrance::spin}, std::pair{"morph", IllustrationEntrance::morph},
          std::pair{"orbit", IllustrationEntrance::orbit}}) {
        const int seed = entranceSeed(e);
        // The three cells differ in the seed alone, so at the same 270 ms what sets them apart is
        // the entrance.
        entrances.cells.push_back(cells.cell(
            name,
            status({.title = "Nothing here", .illustration = std::make_shared<FeedbackIllustration>(false)},
                   seed),
            270ms));
    }
    return {views, entrances};
}

QWidget* feedbackIcon() {
    auto* icon = new GlyphIcon(feedbackGlyph());
    return icon;
}

std::vector<GalleryRow> listRows(ManualFrameClock& clock, const ThemeDataPtr& theme) {
    FeedbackCells cells(clock, theme, QSize(380, 420));
    auto section = [](bool rtl) {
        return [rtl](QWidget* host) {
            // Set on the host before anything is added: child widgets take the direction over from
            // their parent, so the rows need no setting of their own.
            if (rtl) host->setLayoutDirection(Qt::RightToLeft);
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(16, 0, 16, 0);
            layout->setSpacing(0);
            auto* wifi = new DecorationListItem({.title = new Text("Wi-Fi"),
                                                 .subtitle = new Text("Home network"),
                                                 .leading = feedbackIcon(),
                                                 .trailing = new Text("On"),
                                                 .onTap = [] {}});
            // The switch has a handler that does nothing, which makes it an enabled one without
            // tying it to any state. The three rows differ on purpose: the first has a subtitle,
            // this one a control at its end, and the third no leading icon.
            auto* proxy = new DecorationListItem({.title = new Text("System proxy"),
                                                  .leading = feedbackIcon(),
                                                  .trailing = new Switch(true, [](bool) {}),
                                                  .onTap = [] {}});
            auto* dns = new DecorationListItem(
                {.title = new Text("DNS"), .trailing = new Text("Auto"), .onTap = [] {}});
            QWidget* s = generateSection({wifi, proxy, dns}, QString("Network"),
                                         QString("Changes apply the next time you connect."));
            layout->addWidget(s);
            layout->addWidget(
                generateSection({new DecorationListItem({.title = new Text("About"), .onTap = [] {}})}));
            // Takes up the height left over, so both sections stay at the top at their own height
            // instead of being spread over the 420 pixels.
            layout->addStretch();
        };
    };
    // Holds the pointer down on the second row.
    auto pressSecond = [](QWidget* host) -> std::function<void()> {
        // Finds the rows of both sections, four in all. Index 1 is "System proxy" as long as they
        // are found in the order they were added. With fewer than two rows an empty function goes
        // back, and cell() then has nothing to undo.
        const QList<DecorationListItem*> items = host->findChildren<DecorationListItem*>();
        if (items.size() < 2) return {};
        QWidget* target = items[1]->card();
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        // The event is sent straight to the card, with no search for the widget under the pointer,
        // so the row itself is pressed whatever lies at its centre.
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // Target and point are copied because the locals are gone when this runs. The release
        // names the left button as the one that changed and no button as still held, the way Qt
        // reports a real one.
        return [target, at] {
            QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
        };
    };
    GalleryRow rows{"rows and sections",
                    {cells.cell("section", section(false)),
                     cells.cell("second row pressed", section(false), 400ms, false, false, pressSecond),
                     cells.cell("right to left", section(true))}};
    return {rows};
}

std::vector<GalleryRow> bannerRows(ManualFrameClock& clock, const ThemeDataPtr& theme) {
    FeedbackCells cells(clock, theme, QSize(420, 260));
    auto banners = [](bool stacked, std::vector<std::pair<QString, BannerLevel>> messages,
                      bool action = false) {
        // Copies the messages, since the list handed to `banners` no longer exists when cell()
        // calls the builder.
        return [=](QWidget* host) {
            auto* bannerHost = new BannerHost(host);
            bannerHost->setStacked(stacked);
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            // The 90 pixels at the top push the page text down, leaving room above it for the
            // banner layer.
            layout->setContentsMargins(16, 90, 16, 16);
            auto* text = new Text("Page content below the banner layer. The banners stand above it.");
            text->setStyle(AppTextStyle::body.of(host).withColor(colorScheme(host).onSurfaceVariant));
            layout->addWidget(text);
            layout->addStretch();
            bannerHost->setChild(content);
            // In the glass cell `host` is the inner widget, so the size is taken from the window
            // above it, which cell() has resized before building. That gives 420 by 260 in both
            // cases.
            bannerHost->setGeometry(host->window()->rect());
            // The banners are shown once the stacking mode, the content and the size are set, in
            // the order of the list. The empty action is passed when `action` is set; otherwise
            // the banner gets no handler.
            for (const auto& [message, level] : messages)
                bannerHost->show(message, level, action ? std::function<void()>([] {}) : nullptr);
        };
    };
    // Most cells wait 800 ms for the banners to arrive, while the last one stops at 90 ms to show
    // one on its way in. The glass cell passes false for reduced motion just to reach the flag
    // after it.
    GalleryRow stacked{
        "banners stacked",
        {cells.cell("three levels",
                    banners(true, {{"Profile updated", BannerLevel::success},
                                   {"Subscription ends in 3 days", BannerLevel::warning},
                                   {"Could not reach the server", BannerLevel::error}}),
                    800ms),
         cells.cell("glass",
                    banners(true, {{"Connected to Tokyo 02", BannerLevel::info},
                                   {"Rules updated", BannerLevel::success}}),
                    800ms, false, true),
         cells.cell("entering (90 ms)", banners(true, {{"Copied", BannerLevel::info}}), 90ms)}};
    GalleryRow single{
        "banners one at a time",
        {cells.cell("info", banners(false, {{"Copied to the clipboard", BannerLevel::info}}), 800ms),
         cells.cell("success", banners(false, {{"Profile imported", BannerLevel::success}}), 800ms),
         cells.cell("warning", banners(false, {{"The core restarted", BannerLevel::warning}}), 800ms),
         cells.cell("error, long",
                    banners(false, {{"The profile could not be downloaded: the server answered "
                                     "with an error page instead of a configuration, three "
                                     "times in a row, so it was left as it was.",
                                     BannerLevel::error}}),
                    800ms),
         cells.cell("with an action",
                    banners(false, {{"Update ready. Tap to restart.", BannerLevel::info}}, true), 800ms)}};
    return {stacked, single};
}

} // namespace

QImage renderIndicatorsPage(const QColor& seed) {
    // The 7 matches the longest rows of the page, as both the spinners and the bars have seven
    // cells. Adding a cell to either means raising it, and the same goes for the other three
    // pages.
    return renderGalleryGrid(seed, QSize(170, 150), 7, indicatorRows);
}
QImage renderStatusPage(const QColor& seed) {
    return renderGalleryGrid(seed, QSize(320, 430), 3, statusRows);
}
QImage renderListsPage(const QColor& seed) {
    return renderGalleryGrid(seed, QSize(380, 420), 3, listRows);
}
QImage renderBannersPage(const QColor& seed) {
    // Five is the length of the "one at a time" row; the stacked row has three cells and stays
    // shorter.
    return renderGalleryGrid(seed, QSize(420, 260), 5, bannerRows);
}
