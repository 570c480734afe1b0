/*
 * Supplies the shared building blocks of the agent pages: glyphs, styled texts, wells, cards,
 * button rows, the page body, and the submit flow of AgentForm. Small pieces nest into larger
 * ones: texts go into columns and rows, and those into wells or cards. Rows, columns, wells and
 * cards are created without a parent, so the caller must place them in a layout or another owner.
 * Texts and icons take their colours from the context when built and must be rebuilt after a theme
 * change, while wells look theirs up when painting.
 */
#include "app/features/agent_widgets.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/features/agent_format.h"
#include "app/features/platform_support_page.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/services/dialogs.h"
#include "app/widgets/named_box.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/surface_level.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orbelle {

// ---- glyphs --------------------------------------------------------------------------------------

namespace AgentGlyphs {

// Defines a function that builds its glyph on the first call and returns the same one afterwards,
// so rebuilding a page doesn't parse the paths again.
#define ORBELLE_AGENT_GLYPH(name, ...)                                                                       \
    vessa::GlyphPtr name() {                                                                                 \
        static const vessa::GlyphPtr glyph = vessa::lineGlyphOf({__VA_ARGS__});                              \
        return glyph;                                                                                        \
    }
// The circle is one arc that ends at x 11.99 instead of 12, with Z closing the gap: in SVG path
// rules an arc whose start and end coincide draws nothing.
ORBELLE_AGENT_GLYPH(clock, "M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 Z", "M12 7.5 V12 L15 14")
ORBELLE_AGENT_GLYPH(lock, "M6 11 H18 V20 H6 Z", "M8.5 11 V8 A3.5 3.5 0 0 1 15.5 8 V11")
ORBELLE_AGENT_GLYPH(info, "M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 Z", "M12 11 V16.5", "M12 7.6 V7.8")
ORBELLE_AGENT_GLYPH(alert, "M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 Z", "M12 7.5 V13", "M12 16.2 V16.4")
ORBELLE_AGENT_GLYPH(check, "M5.5 12.5 L10 17 L18.5 7.5")
ORBELLE_AGENT_GLYPH(link, "M10 14 L14 10", "M11 7 L13 5 A3.5 3.5 0 0 1 19 11 L17 13",
                    "M13 17 L11 19 A3.5 3.5 0 0 1 5 13 L7 11")
ORBELLE_AGENT_GLYPH(share, "M12 4 V15", "M8 8 L12 4 L16 8", "M7 11 H5.5 V20 H18.5 V11 H17")
ORBELLE_AGENT_GLYPH(copy, "M8.5 8.5 H19 V19 H8.5 Z", "M15.5 5 H5 V15.5")
ORBELLE_AGENT_GLYPH(qrCode, "M4.5 4.5 H10 V10 H4.5 Z", "M14 4.5 H19.5 V10 H14 Z", "M4.5 14 H10 V19.5 H4.5 Z",
                    "M14 14 H16 V16 H14 Z", "M18 18 H19.5 V19.5 H18 Z", "M14 19.5 H16", "M19.5 14 V16")
ORBELLE_AGENT_GLYPH(person, "M12 4 A4 4 0 1 1 11.99 4 Z", "M4.5 20 A7.5 6.5 0 0 1 19.5 20")
ORBELLE_AGENT_GLYPH(wallet, "M4 7 H18 A2 2 0 0 1 20 9 V18 A2 2 0 0 1 18 20 H6 A2 2 0 0 1 4 18 Z",
                    "M4 7 L15 4 V7", "M16 13.5 H17")
ORBELLE_AGENT_GLYPH(reversal, "M9 5 L5 9 L9 13", "M5 9 H14 A5 5 0 0 1 14 19 H9")
ORBELLE_AGENT_GLYPH(firstOrder,
                    "M12 3.5 L14.5 9 L20 9.5 L16 13.5 L17 19.5 L12 16.5 L7 19.5 L8 13.5 L4 9.5 L9.5 9 Z")
ORBELLE_AGENT_GLYPH(level, "M12 4 L20 8.5 L12 13 L4 8.5 Z", "M4 12.5 L12 17 L20 12.5",
                    "M4 16.5 L12 21 L20 16.5")
ORBELLE_AGENT_GLYPH(coins, "M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 Z",
                    "M14.5 9 A2.5 2 0 0 0 9.5 9.5 C9.5 12 14.5 11.5 14.5 14.5 A2.5 2 0 0 1 9.5 15",
                    "M12 6.5 V17.5")
ORBELLE_AGENT_GLYPH(book, "M5 5 H11 A1 1 0 0 1 12 6 V20 A1.5 1.5 0 0 0 10.5 18.5 H5 Z",
                    "M19 5 H13 A1 1 0 0 0 12 6 V20 A1.5 1.5 0 0 1 13.5 18.5 H19 Z")
#undef ORBELLE_AGENT_GLYPH

} // namespace AgentGlyphs

// ---- small pieces --------------------------------------------------------------------------------

namespace {

// Paints its rect in the raised surface colour with a continuous corner.
class AgentWellFrame : public QWidget {
public:
    AgentWellFrame(double radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {}

protected:
    // The colour is looked up at each paint from the well's own place in the widget tree, so a
    // well built before it joins a page still gets the right surface level.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(vessa::AppShape::all(radius_).outerPath(QRectF(rect())),
                         vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this)));
    }

private:
    double radius_;
};

// A display card that takes its colours where it finally stands (again when shown): the blocks are
// built before they join the page, and a card only hears of its own parent changing.
class AgentCardSurface : public vessa::Card {
public:
    AgentCardSurface(double radius, QMarginsF padding)
        : vessa::Card({.inert = true, .childFills = true, .padding = padding, .radius = radius}) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    bool event(QEvent* event) override {
        // Setting the unchanged params again makes the card work out its colours from its present
        // ancestors. This runs before the base class handles the show.
        if (event->type() == QEvent::Show) setCardParams(cardParams());
        return vessa::Card::event(event);
    }
};

// Installs the layout on the widget, which then owns it. Both branches create a QBoxLayout, which
// is what lets callers cast the result back. The margins are zeroed because Qt would otherwise
// apply the style's defaults and nested boxes would add them up.
QLayout* boxOf(QWidget* widget, bool vertical, int spacing) {
    QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(widget))
                                  : static_cast<QBoxLayout*>(new QHBoxLayout(widget));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Empties the layout from the front until takeAt() returns null. Taking an item out leaves it to
// the caller, so the item is deleted here, while its widget goes through deleteLater(): a button
// whose own click led to the clearing must live until its handler has returned.
void clearAgentLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
}

// The context serves only to look up the style and doesn't become the parent. A given colour
// replaces the one that the role and the muted flag would yield.
vessa::Text* agentText(const std::string& text, SimpleTextStyle role, const QWidget* context, bool muted,
                       bool strong, std::optional<QColor> color) {
    auto* label = new vessa::Text(QString::fromStdString(text));
    vessa::TextStyle style = simpleTextStyle(role, context, muted, strong);
    if (color) style = style.withColor(*color);
    label->setStyle(style);
    return label;
}

// Null children are skipped, so a caller can pass an optional piece without testing it first.
// Adding a child to the layout makes the box its parent.
QWidget* agentColumn(const std::vector<QWidget*>& children, int spacing) {
    auto* box = new QWidget;
    auto* layout = static_cast<QBoxLayout*>(boxOf(box, true, spacing));
    for (QWidget* child : children)
        if (child) layout->addWidget(child);
    return box;
}

// The stretch index counts positions in the passed vector, nulls included: with {a, null, b},
// index 2 stretches b although b is the second item in the layout. An index that matches no child
// leaves them all at stretch 0. Code that later addresses the row's layout by position must count
// without the nulls.
QWidget* agentRow(const std::vector<QWidget*>& children, int spacing, int stretchIndex) {
    auto* box = new QWidget;
    auto* layout = static_cast<QBoxLayout*>(boxOf(box, false, spacing));
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i]) layout->addWidget(children[i], int(i) == stretchIndex ? 1 : 0, Qt::AlignVCenter);
    return box;
}

vessa::Card* agentCardSurface(double radius, QMarginsF padding) {
    return new AgentCardSurface(radius, padding);
}

QWidget* agentCard(const std::vector<QWidget*>& children, int spacing) {
    vessa::Card* card = agentCardSurface(28, QMarginsF(19, 19, 19, 19));
    card->setContent(agentColumn(children, spacing));
    return card;
}

// Qt's layouts take whole pixels, so a fractional padding is cut down: 12.5 becomes 12.
QWidget* agentWell(QWidget* child, QMarginsF padding) {
    auto* well = new AgentWellFrame(16);
    auto* layout = boxOf(well, true, 0);
    layout->setContentsMargins(int(padding.left()), int(padding.top()), int(padding.right()),
                               int(padding.bottom()));
    layout->addWidget(child);
    return well;
}

QWidget* agentProgress(double value) {
    // Values outside the range are pinned to its ends, so 1.2 shows a full bar and -0.1 an empty
    // one.
    auto* bar = new vessa::LinearProgressIndicator({.value = std::clamp(value, 0.0, 1.0), .height = 8});
    bar->setMinimumHeight(8);
    return bar;
}

QWidget* agentMiniStat(const std::string& label, const std::string& value, const QWidget* context) {
    vessa::Text* figure = agentText(value, SimpleTextStyle::plan, context, false, true);
    // One line with an ellipsis keeps a long figure from making this well taller than its
    // neighbours.
    figure->setMaxLines(1);
    figure->setOverflow(vessa::TextOverflow::ellipsis);
    return agentWell(agentColumn({agentText(label, SimpleTextStyle::caption, context, true), figure}, 2),
                     QMarginsF(13, 11, 13, 11));
}

// A neutral cell uses the normal text colour for the figure and a muted caption, so the table
// stays calm; with another tone both take the tone's colour. The accessible name joins rate and
// label, so the cell can be read as one phrase.
QWidget* agentRateCell(double rate, const std::string& label, AgentTone tone, const QWidget* context) {
    const QColor color = agentToneColor(tone, context);
    const bool neutral = tone == AgentTone::neutral;
    vessa::Text* figure = agentText(agentRate(rate), SimpleTextStyle::account, context, false, true,
                                    neutral ? vessa::colorScheme(context).onSurface : color);
    figure->setMaxLines(1);
    figure->setTextAlign(vessa::TextAlign::center);
    vessa::Text* caption = agentText(label, SimpleTextStyle::badge, context, neutral, false,
                                     neutral ? std::nullopt : std::optional(color));
    caption->setTextAlign(vessa::TextAlign::center);
    QWidget* cell = agentWell(agentColumn({figure, caption}, 0), QMarginsF(4, 9, 4, 9));
    cell->setObjectName("agent-rate-cell");
    cell->setAccessibleName(QString::fromStdString(agentRate(rate) + " " + label));
    return cell;
}

// The first-order rate leads, followed by the levels in the order the rules list them: levels 1
// and 2 give three cells, the last two captioned L1 and L2. With no levels, the first cell fills
// the row.
QWidget* agentRateTable(const PlatformAgentRules& rules, const QWidget* context) {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::vector<QWidget*> cells{
        agentRateCell(rules.firstOrderRate, l10n.agentFirstOrder(), AgentTone::accent, context)};
    for (const PlatformAgentLevelRule& rule : rules.levels)
        cells.push_back(
            agentRateCell(rule.rate, "L" + std::to_string(rule.level), AgentTone::neutral, context));
    QWidget* row = agentRow(cells, 6);
    auto* layout = static_cast<QBoxLayout*>(row->layout());
    // agentRow() can stretch only one child, so the equal shares are set afterwards; otherwise the
    // cells' widths would follow their texts.
    for (int i = 0; i < layout->count(); ++i)
        layout->setStretch(i, 1);
    return row;
}

QWidget* agentLinkBox(const std::string& text, vessa::GlyphPtr glyph, const QWidget* context) {
    auto* icon = new vessa::GlyphIcon(std::move(glyph));
    icon->setIconSize(16);
    icon->setColor(vessa::colorScheme(context).onSurfaceVariant);
    vessa::Text* label = agentText(text, SimpleTextStyle::body, context, false, true);
    label->setMaxLines(1);
    label->setOverflow(vessa::TextOverflow::ellipsis);
    // Index 1 gives the spare width to the label, so the icon keeps its size and a long text is
    // shortened at its end.
    QWidget* box = agentWell(agentRow({icon, label}, 10, 1), QMarginsF(14, 12, 14, 12));
    box->setObjectName("agent-link-box");
    return box;
}

// The copy button comes first; the second opens the QR code when a callback is given and otherwise
// shares the link. The handlers keep their own copy of the url, because they run long after this
// call, and check the context, which may be gone by then.
QWidget* agentLinkActions(const std::string& url, std::function<void()> qr, QWidget* context) {
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<QWidget> where(context);
    QWidget* copy = simpleActionButton(
        QString::fromStdString(l10n.copy()),
        [where, url] {
            if (where) copyAgentText(where, url);
        },
        AgentGlyphs::copy(), false, false, context);
    copy->setObjectName("agent-link-copy");
    QWidget* second = nullptr;
    if (qr) {
        second = simpleActionButton(QString::fromStdString(l10n.qrcode()), std::move(qr),
                                    AgentGlyphs::qrCode(), false, false, context);
        second->setObjectName("agent-link-qr");
    } else {
        second = simpleActionButton(
            QString::fromStdString(l10n.agentShare()),
            [where, url] {
                if (where) shareAgentText(where, url);
            },
            AgentGlyphs::share(), false, false, context);
        second->setObjectName("agent-link-share");
    }
    QWidget* row = agentRow({copy, second}, 10);
    auto* layout = static_cast<QBoxLayout*>(row->layout());
    // Equal stretch gives both buttons an even share of the row whatever the length of their
    // translated labels.
    layout->setStretch(0, 1);
    layout->setStretch(1, 1);
    return row;
}

// Placed by hand without a layout: the 19 px icon box at offset 10 leaves 10 px on every side of
// the fixed 39 px well. Changing one of these numbers means changing the others.
QWidget* agentGlyphWell(vessa::GlyphPtr glyph, std::optional<QColor> color, const QWidget* context) {
    auto* well = new AgentWellFrame(16);
    well->setFixedSize(39, 39);
    auto* icon = new vessa::GlyphIcon(std::move(glyph), well);
    icon->setIconSize(18);
    icon->setColor(color.value_or(vessa::colorScheme(context).onSurfaceVariant));
    icon->setGeometry(10, 10, 19, 19);
    return well;
}

QWidget* agentStatusCard(vessa::GlyphPtr glyph, AgentTone tone, const std::string& title,
                         const std::vector<std::string>& lines, QWidget* action, const QWidget* context) {
    std::vector<QWidget*> texts{agentText(title, SimpleTextStyle::body, context, false, true)};
    for (const std::string& line : lines) {
        vessa::Text* text = agentText(line, SimpleTextStyle::caption, context);
        // Replaces the style set by agentText(), which has no parameter for the last argument used
        // here.
        vessa::TextStyle style = simpleTextStyle(SimpleTextStyle::caption, context, true, false, 400);
        text->setStyle(style);
        texts.push_back(text);
    }
    QWidget* column = agentColumn(texts, 4);
    if (action) {
        auto* layout = static_cast<QBoxLayout*>(column->layout());
        // The action is added outside agentColumn() to get extra space above it and left
        // alignment, which keeps the button at its own width instead of stretching it across the
        // column.
        layout->addSpacing(6);
        layout->addWidget(action, 0, Qt::AlignLeft);
    }
    QWidget* row =
        agentRow({agentGlyphWell(std::move(glyph), agentToneColor(tone, context), context), column}, 14, 1);
    // agentRow() centres its children vertically; aligning the first item to the top keeps the
    // glyph beside the title when several lines make the column taller.
    static_cast<QBoxLayout*>(row->layout())->setAlignment(row->layout()->itemAt(0)->widget(), Qt::AlignTop);
    vessa::Card* card = agentCardSurface(28, QMarginsF(19, 19, 19, 19));
    card->setContent(row);
    card->setObjectName("agent-status-card");
    return card;
}

// Without a trailing widget the body is returned as it is. Otherwise both go into an outer column
// where the body takes the spare height, which holds the trailing widget at the bottom edge.
QWidget* agentPageBody(std::vector<QWidget*> children, QWidget* trailing) {
    auto* body = new SimplePageBody(std::move(children));
    if (!trailing) return body;
    auto [page, column] = layoutBox(nullptr, {}, 0);
    column->addWidget(body, 1);
    // The bottom inset is added to the foot's own 12 px, so an inset of 34 gives a margin of 46
    // and the button stays clear of that strip.
    auto [foot, footLayout] =
        layoutBox<QHBoxLayout>(nullptr, QMargins(18, 4, 18, 12 + int(vessa::bottomInset(page))));
    trailing->setMaximumWidth(560);
    // Expanding lets the widget fill the foot up to the 560 px limit; its vertical policy is kept.
    trailing->setSizePolicy(QSizePolicy::Expanding, trailing->sizePolicy().verticalPolicy());
    footLayout->addWidget(trailing);
    column->addWidget(foot);
    return page;
}

// Returns a builder, not a button, because the header supplies the parent later. Label and action
// are copied into it, but the key is kept as a bare pointer and must outlive the builder, as a
// string literal does.
WidgetBuilder agentHeaderAction(const QString& label, std::function<void()> action, const char* key) {
    return [label, action, key](QWidget* parent) -> QWidget* {
        auto* button = new vessa::TextButton(label, action, std::nullopt, nullptr, parent);
        button->setObjectName(key);
        const double width = vessa::MediaQuery::of(parent).size.width();
        // Limits the button to 40% of the window, so at 390 px it gets at most 156. A width of 0
        // is skipped, since it would squeeze the button to nothing.
        if (width > 0) button->setMaximumWidth(int(width * 0.4));
        return button;
    };
}

// The press handler starts the support page's task through detachFor(), tied to the context
// widget, and does nothing if that widget has been destroyed.
QWidget* agentSupportButton(bool primary, QWidget* context) {
    QPointer<QWidget> where(context);
    QWidget* button = simpleActionButton(
        QString::fromStdString(currentAppLocalizations().agentContactSupport()),
        [where] {
            if (where) detachFor(where.data(), showPlatformSupportPage(where));
        },
        nullptr, primary, false, context);
    button->setObjectName("agent-contact-support");
    return button;
}

// Pops only while the context's own route is on top. If another page was opened over it in the
// meantime, a plain pop would close that page instead. With no route or navigator around the
// context nothing happens.
void popAgentPage(QWidget* context) {
    vessa::ModalRoute* route = vessa::ModalRoute::of(context);
    vessa::Navigator* navigator = vessa::Navigator::maybeOf(context);
    if (route && navigator && navigator->currentRoute() == route) navigator->pop();
}

// A second call while a submit is running returns at once. A form that isn't ready only records
// the attempt in tried_ and refreshes, without starting runSubmit().
QCoro::Task<void> AgentForm::submit() {
    if (submitting_) co_return;
    if (!ready()) {
        tried_ = true;
        refreshForm();
        co_return;
    }
    QCoro::Task<void> run = runSubmit();
    co_await std::move(run);
}

// Ends a submit; a null error means success. The submitting flag is cleared first in both cases,
// so the refreshed form can be sent again. After a failure the page stays open with the error
// text, and done() is called only on success, so its message is built when it is needed.
void AgentForm::finish(const std::exception_ptr& error, const std::function<QString()>& done) {
    submitting_ = false;
    if (error) {
        error_ = errorText(error); // a service failure's own text is its message
        refreshForm();
        return;
    }
    dialogs().showBanner(done(), BannerLevel::success);
    // The refresh comes before the pop because popAgentPage() leaves the page open when another
    // route covers it, and the form must not look busy then.
    refreshForm();
    popAgentPage(this);
}

// ---- copy and share ------------------------------------------------------------------------------

void copyAgentText(QWidget*, const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    dialogs().showBanner(QString::fromStdString(currentAppLocalizations().copySuccess()),
                         BannerLevel::success);
}

// Sharing means putting the text on the clipboard and saying so with its own banner; no system
// share dialog opens. Unlike copyAgentText(), a null context makes it do nothing.
void shareAgentText(QWidget* context, const std::string& text) {
    if (!context) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    dialogs().showBanner(QString::fromStdString(currentAppLocalizations().agentShareCopied()),
                         BannerLevel::success);
}

} // namespace orbelle
