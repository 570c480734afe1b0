/*
 * Builds the rows of the Locations list as cards: the automatic choice, a selectable line and a
 * locked line. Each builder fills a LinesLayoutSpec, linesLayout arranges it, and linesRowCard
 * wraps the result in a card. A press selects the proxy in its group or, on a locked line, asks
 * first and then opens the store. The delay listens to the container and updates itself, while
 * titles, tags and the selection are fixed when the row is built. Rows are made without a parent
 * and take their styles from `context`, so linesAdopt has to run once they are placed.
 */
#include "app/pages/simple_lines_rows.h"
#include "app/common/string_utils.h"
#include "app/pages/simple_connection_card.h"

#include "app/common/async_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/models/line_names.h"
#include "app/pages/home_page.h"
#include "app/pages/simple_lines_view.h"
#include "app/providers/platform_store.h"
#include "app/providers/state/proxies_state.h"
#include "app/services/dialogs.h"
#include "app/widgets/app_fonts.h"
#include "app/widgets/named_box.h"
#include "app/widgets/page_glyphs.h"
#include "app/widgets/rounded_fill.h"

#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace orbelle {

namespace {

using vessa::Glyph;
using vessa::GlyphPtr;
using vessa::GlyphRole;

// Built on the first call and shared by reference afterwards, so rows do not build the shape
// again.
const GlyphPtr& linesPinGlyph() {
    static const GlyphPtr g =
        vessa::glyphOf(
            {std::make_shared<vessa::GlyphPolyline>(GlyphRole::body,
                                                    std::vector<vessa::GlyphVertex>{{15.42, 3.5, 1.5},
                                                                                    {20.5, 8.58, 1.5},
                                                                                    {15.73, 13.35, 1.4},
                                                                                    {14.94, 19.55, 1.0},
                                                                                    {4.45, 9.06, 1.0},
                                                                                    {10.65, 8.27, 1.4}},
                                                    true),
             std::make_shared<vessa::GlyphPolyline>(
                 GlyphRole::line, std::vector<vessa::GlyphVertex>{{9.7, 14.3}, {3.5, 20.5}}, false)});
    return g;
}

// The shackle's two ends stop at y = 10.5, the top edge of the body, so moving one of them means
// moving the other.
const GlyphPtr& linesLockGlyph() {
    static const GlyphPtr g = vessa::glyphOf(
        {std::make_shared<vessa::GlyphPath>(GlyphRole::body,
                                            "M7.5 10.5 H16.5 A2.5 2.5 0 0 1 19 13 V18.3 A2.5 2.5 0 "
                                            "0 1 16.5 20.8 H7.5 A2.5 2.5 0 0 1 5 18.3 V13 A2.5 2.5 "
                                            "0 0 1 7.5 10.5 Z"),
         std::make_shared<vessa::GlyphPath>(GlyphRole::line, "M8.5 10.5V7A3.5 3.5 0 0 1 15.5 7V10.5"),
         std::make_shared<vessa::GlyphPolyline>(
             GlyphRole::detail, std::vector<vessa::GlyphVertex>{{12, 14.4}, {12, 17}}, false)});
    return g;
}

} // namespace

// The new text has no parent yet, so its style is read from `context`, and the caller has to place
// it in a layout or under a parent.
vessa::Text* linesText(const QString& text, SimpleTextStyle role, QWidget* context, bool muted, bool strong) {
    auto* t = new vessa::Text(text);
    t->setStyle(simpleTextStyle(role, context, muted, strong));
    return t;
}

namespace {

// A pill with a label: plain, or locked with the lock glyph in the primary colour.
QWidget* linesTag(const std::string& label, bool locked, QWidget* context) {
    auto* box =
        new vessa::Card(vessa::CardParams{.inert = true, .padding = QMarginsF(8, 2, 8, 2), .radius = 1000});
    auto [content, row] = layoutBox<QHBoxLayout>(nullptr, {}, 4);
    const vessa::ColorScheme& scheme = vessa::colorScheme(context);
    // The glyph and the label take the same colour, so a locked tag reads as one piece.
    const QColor color = locked ? scheme.primary : scheme.onSurfaceVariant;
    if (locked) {
        auto* lock = new vessa::GlyphIcon(linesLockGlyph());
        lock->setIconSize(12);
        lock->setColor(color);
        row->addWidget(lock);
    }
    auto* text = new vessa::Text(qs(label));
    text->setStyle(simpleTextStyle(SimpleTextStyle::badge, context).withColor(color));
    // Tags may carry text from the catalogue, so a long one is cut on its single line instead of
    // making the row taller.
    text->setMaxLines(1);
    text->setOverflow(vessa::TextOverflow::ellipsis);
    row->addWidget(text);
    box->setContent(content);
    box->setObjectName(locked ? "simple-line-tag-locked" : "simple-line-tag");
    return box;
}

// Makes a tag for either value. Whether the route is known at all is for the caller to check
// first.
QWidget* linesRouteTag(bool relay, QWidget* context) {
    const AppLocalizations& l10n = currentAppLocalizations();
    return linesTag(relay ? l10n.simpleLineRelay() : l10n.simpleLineDirect(), false, context);
}

// A null line is passed straight on, and no rate means no tag, so callers add the result only when
// it holds a widget.
std::optional<QWidget*> linesRateTag(const PlatformLine* line, QWidget* context) {
    const auto rate = simpleLineRate(line);
    if (!rate) return std::nullopt;
    return linesTag(*rate, false, context);
}

// The delay of one proxy under the group's test URL: a spinner while its test waits or runs, else
// "—", "85 ms" or the failure text, in the monospace face.
class LinesDelay final : public QWidget {
public:
    LinesDelay(ProviderContainer& container, const std::string& name, std::optional<std::string> testUrl,
               QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName("simple-line-delay");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        spinner_ = new vessa::ActivityIndicator({.size = 16});
        text_ = new vessa::Text(QString());
        text_->setMaxLines(1);
        text_->setOverflow(vessa::TextOverflow::ellipsis);
        row->addWidget(spinner_);
        row->addWidget(text_);
        // The test URL is part of the key, so a delay measured under another URL is not shown
        // here. Both listeners use the same key.
        const ProxyTestKey key{name, std::move(testUrl)};
        subs_.add(container.listen(
            delayProvider(key),
            [this](const std::optional<std::int64_t>*, const std::optional<std::int64_t>& d) {
                delay_ = d;
                refresh();
            },
            true));
        subs_.add(container.listen(
            delayTestPhaseProvider(key),
            [this](const std::optional<DelayTestPhase>*, const std::optional<DelayTestPhase>& p) {
                // Only the presence of a phase matters, so a waiting test and a running one look
                // the same.
                busy_ = p.has_value();
                refresh();
            },
            true));
    }
    // isVisible() is false while an ancestor is hidden, even for a label that is itself shown.
    // Checking busy_ as well lets the text be read from a row that is not on screen yet, and still
    // gives an empty string while the spinner stands in for it.
    QString text() const { return text_->isVisible() || !busy_ ? text_->text() : QString(); }
    bool busy() const { return busy_; }

protected:
    bool event(QEvent* event) override {
        // The delay's colour is the theme's, known once the row is placed.
        if (event->type() == QEvent::ParentChange) refresh();
        return QWidget::event(event);
    }

private:
    // Redraws from both fields, so it does not matter which listener reports first. The text is
    // set even while the spinner covers for it, so it is already right when the test ends.
    void refresh() {
        spinner_->setVisible(busy_);
        text_->setVisible(!busy_);
        QString t;
        // No value means not measured. A value above 0 is a time, and 0 or less is a failure code
        // turned into text.
        if (!delay_)
            t = QString::fromUtf8("\u2014");
        else if (*delay_ > 0)
            t = QString::number(*delay_) + " ms";
        else
            t = qs(delayFailureText(int(*delay_), currentAppLocalizations()));
        text_->setText(t);
        const vessa::ColorScheme& scheme = vessa::colorScheme(this);
        const std::optional<QColor> color =
            delayColor(scheme, delay_ ? std::optional<int>(int(*delay_)) : std::nullopt);
        // The whole style is set again, not just the colour, because the caption style also comes
        // from the theme that this widget sees now.
        text_->setStyle(toJetBrainsMono(simpleTextStyle(SimpleTextStyle::caption, this))
                            .withColor(color.value_or(scheme.onSurfaceVariant)));
    }
    vessa::ActivityIndicator* spinner_;
    vessa::Text* text_;
    std::optional<std::int64_t> delay_;
    bool busy_ = false;
    // Declared last, so it is destroyed before the fields that the listeners write to.
    SubscriptionBag subs_;
};

// The selection badge on a tile: a check on a primary disc.
class LinesCheckBadge final : public QWidget {
public:
    explicit LinesCheckBadge(QWidget* parent)
        : QWidget(parent), check_(new vessa::GlyphIcon(PageGlyphs::check(), this)) {
        setObjectName("simple-line-check");
        // The badge lies over the tile, and this lets the mouse through to what is beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        check_->setIconSize(14);
        // There is no layout here: 3 + 14 + 3 fills the 20 px that linesLayout gives the badge, so
        // the two sizes have to change together.
        check_->setGeometry(3, 3, 14, 14);
        restyle();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ParentChange) restyle();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override { paintDisc(this, vessa::colorScheme(this).primary); }

private:
    // The disc reads its colour on each paint, but the glyph stores the one it was given, so it
    // needs setting again after a change of parent.
    void restyle() { check_->setColor(vessa::colorScheme(this).onPrimary); }
    vessa::GlyphIcon* check_;
};

// What a row shows, handed over once. `leading` must be set, since linesLayout uses it without a
// check. The widgets in it have no parent until linesLayout places them, so a filled spec should
// not be dropped or used for two rows.
struct LinesLayoutSpec {
    QWidget* leading = nullptr;
    bool selected = false;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> detail;
    std::vector<QWidget*> tags;
    std::vector<QWidget*> trailing;
};

// The shared layout of the rows: the tile (with a check badge when selected), the title with its
// route label and tags, an optional detail line, and the delay or locked tag at the end.
QWidget* linesLayout(LinesLayoutSpec spec, QWidget* context) {
    auto [body, row] = layoutBox<QHBoxLayout>(nullptr, QMargins(14, 13, 14, 13), 12);
    auto* leadingBox = new QWidget;
    // 45 px is the badge's offset of 25 plus its size of 20. The box keeps this size when nothing
    // is selected, so titles do not shift as the selection moves. The tile joins the box before
    // the badge is made, which leaves the badge on top.
    leadingBox->setFixedSize(45, 45);
    spec.leading->setParent(leadingBox);
    spec.leading->setGeometry(0, 0, 40, 40);
    if (spec.selected) {
        // 5 px outside the tile's bottom right corner.
        auto* badge = new LinesCheckBadge(leadingBox);
        badge->setGeometry(25, 25, 20, 20);
    }
    row->addWidget(leadingBox, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QString titleText = qs(spec.title);
    auto* title = new vessa::Text(titleText);
    title->setObjectName("simple-line-title");
    const vessa::TextStyle strong = simpleTextStyle(SimpleTextStyle::body, context, false, true);
    title->setStyle(strong);
    if (spec.subtitle) {
        const QString sub = qs(std::string(kSimpleLineSeparator) + *spec.subtitle);
        title->setText(titleText + sub);
        // The muted range starts where the title ends and covers the separator and the subtitle.
        // Lengths come from the QStrings, which count UTF-16 units: a title of two Chinese
        // characters is 2 here but 6 bytes in the std::string, and the byte count would start the
        // range too late.
        title->setStyleRanges({{int(titleText.size()), int(sub.size()),
                                simpleTextStyle(SimpleTextStyle::body, context, true)}});
    }
    title->setMaxLines(2);
    title->setOverflow(vessa::TextOverflow::ellipsis);
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    for (QWidget* tag : spec.tags)
        titleRow->addWidget(tag, 0, Qt::AlignVCenter);
    // Takes the leftover width, so the tags stay beside the title instead of spreading across the
    // row.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (spec.detail) {
        auto* detail = linesText(qs(*spec.detail), SimpleTextStyle::caption, context, true);
        detail->setObjectName("simple-line-detail");
        detail->setMaxLines(2);
        detail->setOverflow(vessa::TextOverflow::ellipsis);
        texts->addWidget(detail);
    }
    // The texts get the width that is left, while the trailing box is capped at 140 px, so long
    // tags or failure texts cannot squeeze the title out.
    row->addLayout(texts, 1);
    // Without trailing widgets no box is added, which also saves the gap before it. The automatic
    // row is in this case while it has no current line.
    if (!spec.trailing.empty()) {
        auto* trailing = new QWidget;
        trailing->setMaximumWidth(140);
        auto* t = new QHBoxLayout(trailing);
        t->setContentsMargins(0, 0, 0, 0);
        t->setSpacing(10);
        for (QWidget* w : spec.trailing)
            t->addWidget(w, 0, Qt::AlignVCenter);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return body;
}

// `onPressed` may be empty: the locked row passes null and sets its handler once the card exists.
vessa::Card* linesRowCard(QWidget* content, bool selected, std::function<void()> onPressed) {
    auto* card = new vessa::Card(vessa::CardParams{
        .onPressed = std::move(onPressed), .selected = selected, .childFills = true, .radius = 24});
    card->setContent(content);
    // The card fills its column, whatever its content asks for.
    QSizePolicy policy = card->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    card->setSizePolicy(policy);
    return card;
}

} // namespace

// `source.group` must hold a group, as it is read without a check. `line` may be null for a proxy
// that the catalogue does not list.
QWidget* simpleLineRow(ProviderContainer& container, const SimpleLinesSource& source, const Proxy& proxy,
                       const PlatformLine* line, std::optional<std::string> tag, QWidget* context) {
    const Group& group = *source.group;
    const bool selected = source.selectedName == proxy.name;
    // Selected and preferred compare against different names, so in a computed group a row can
    // have the pin without the check.
    const bool preferred = isComputedSelected(group.type) && source.shownName == proxy.name;
    const SimpleLineRoute route = simpleLineRoute(proxy.name, line);
    const std::optional<std::string> country = simpleLineCountryOf(proxy.name, line);
    LinesLayoutSpec spec;
    spec.leading = new SimpleIcon(connectGlobeGlyph(), selected,
                                  country ? std::optional<QString>(qs(*country)) : std::nullopt);
    spec.selected = selected;
    spec.title = simpleLineLabel(proxy.name, line);
    spec.subtitle = route.label;
    // Tests whether the route is known, not whether it is a relay. A line known to be direct
    // therefore loses its detail too, and gets the route tag below in its place.
    if (!route.relay) spec.detail = simpleLineName(proxy.name).detail;
    if (tag) spec.tags.push_back(linesTag(*tag, false, context));
    if (route.relay) spec.tags.push_back(linesRouteTag(*route.relay, context));
    if (auto r = linesRateTag(line, context)) spec.tags.push_back(*r);
    if (preferred) {
        auto* pin = new vessa::GlyphIcon(linesPinGlyph());
        pin->setIconSize(16);
        auto* tip = new vessa::Tooltip({.message = qs(currentAppLocalizations().preferred())}, pin);
        tip->setObjectName("simple-line-preferred");
        spec.trailing.push_back(tip);
    }
    spec.trailing.push_back(new LinesDelay(container, proxy.name, group.testUrl));
    // The press runs long after this call, so the names and the type are copied and no reference
    // to `source` or `proxy` is kept. The container is held by pointer and has to outlive the
    // card.
    ProviderContainer* c = &container;
    const std::string groupName = group.name, name = proxy.name;
    const GroupType type = group.type;
    auto* card = linesRowCard(linesLayout(std::move(spec), context), selected,
                              [c, groupName, type, name] { selectGroupProxy(*c, groupName, type, name); });
    card->setObjectName(qs(proxy.name));
    return card;
}

QWidget* simpleAutoLineRow(ProviderContainer& container, const SimpleLinesSource& source, const Proxy& member,
                           const std::map<std::string, PlatformLine>& byName, QWidget* context) {
    const Group& group = *source.group;
    const AppLocalizations& l10n = currentAppLocalizations();
    const bool selected = source.selectedName == member.name;
    std::optional<std::string> current;
    // The automatic member is itself a group, so the line it uses now is found by looking its name
    // up among the groups. If it is not there, `current` stays empty.
    if (const Group* g = source.groups.find(member.name)) current = g->now;
    const auto lineOf = [&](const std::string& name) -> const PlatformLine* {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &it->second;
    };
    LinesLayoutSpec spec;
    spec.leading = new SimpleIcon(PageGlyphs::retry(), selected, std::nullopt);
    spec.selected = selected;
    spec.title = l10n.simpleAutoSelectRecommended();
    // A missing group and an empty current name are treated alike: the row explains the option and
    // shows neither a rate nor a delay.
    if (!current || current->empty()) {
        spec.detail = l10n.simpleAutoSelectDescription();
    } else {
        spec.detail = l10n.simpleAutoSelectCurrent(simpleLineLabel(*current, lineOf(*current)));
        if (auto r = linesRateTag(lineOf(*current), context)) spec.tags.push_back(*r);
        // Uses the outer group's test URL, as the line's own row does, so both rows show the same
        // measurement.
        spec.trailing.push_back(new LinesDelay(container, *current, group.testUrl));
    }
    ProviderContainer* c = &container;
    const std::string groupName = group.name, name = member.name;
    const GroupType type = group.type;
    // The press selects the automatic member, not the line it uses at the moment, so the choice of
    // line stays with that member.
    auto* card = linesRowCard(linesLayout(std::move(spec), context), selected,
                              [c, groupName, type, name] { selectGroupProxy(*c, groupName, type, name); });
    card->setObjectName("simple-auto-select");
    return card;
}

namespace {

// Asks to upgrade (or renew) and, on a confirmation while the row still exists, opens the store on
// the plan that unlocks the line.
QCoro::Task<void> linesUnlock(QPointer<QWidget> row, ProviderContainer* container, PlatformLine line,
                              bool renews) {
    // The parameters are taken by value because the coroutine outlives its caller while the dialog
    // is open. With this check made on that copy, `line.unlock` can still be read after the wait.
    if (!line.unlock) co_return;
    const AppLocalizations& l10n = currentAppLocalizations();
    const std::string label = simpleLineLabel(line.name, &line);
    const QString action = qs(renews ? l10n.platformRenewPlan() : l10n.platformUpgradePlan());
    const QString message = qs(renews ? l10n.simpleLineRenewMessage(line.unlock->planName, label)
                                      : l10n.simpleLineUpgradeMessage(line.unlock->planName, label));
    MessageOptions options;
    options.title = action;
    options.confirmText = action;
    const std::optional<bool> choice = co_await dialogs().showMessage(message, options);
    // A refusal and a dialog closed without an answer both stop here. So does a row that was
    // destroyed meanwhile, for example by a rebuild of the list, since the store is opened from
    // that row.
    if (choice != true || !row) co_return;
    // The plan is requested before the store opens, so the request is already in place when the
    // store's page is built.
    container->notifier(storePlanRequestProvider).setState(line.unlock->planId);
    openSimpleStore(row, *container);
}

} // namespace

QWidget* simpleLockedLineRow(ProviderContainer& container, const PlatformLine& line, bool renews,
                             QWidget* context) {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::string tagLabel = line.tag;
    // The line's own tag comes first, then the tag of its unlock, and the general locked label
    // further down if both are empty.
    if (tagLabel.empty() && line.unlock && line.unlock->tag) tagLabel = *line.unlock->tag;
    const std::optional<std::string> country = simpleLineCountryOf(line.name, &line);
    LinesLayoutSpec spec;
    auto* icon = new SimpleIcon(connectGlobeGlyph(), false,
                                country ? std::optional<QString>(qs(*country)) : std::nullopt);
    auto* fade = new QGraphicsOpacityEffect(icon);
    // The effect is set on the icon alone, so the title and tags keep their full strength.
    fade->setOpacity(0.5);
    icon->setGraphicsEffect(fade);
    spec.leading = icon;
    spec.title = simpleLineLabel(line.name, &line);
    spec.subtitle = simpleLineRoute(line.name, &line).label;
    // The route comes straight from the catalogue line, so a locked row has this tag without the
    // check that a selectable row needs.
    spec.tags.push_back(linesRouteTag(line.relay, context));
    if (auto r = linesRateTag(&line, context)) spec.tags.push_back(*r);
    spec.trailing.push_back(linesTag(tagLabel.empty() ? l10n.simpleLineLocked() : tagLabel, true, context));
    auto* card = linesRowCard(linesLayout(std::move(spec), context), false, nullptr);
    QPointer<QWidget> guard(card);
    ProviderContainer* c = &container;
    // The handler needs a guarded pointer to the card, so it can be set only after the card is
    // made. Starting from the card's current parameters keeps the radius and fill that
    // linesRowCard chose. The line is copied into the handler, so a press does not depend on the
    // catalogue entry still being there.
    card->setCardParams([&] {
        vessa::CardParams p = card->cardParams();
        // linesUnlock checks the row itself after its dialog.
        p.onPressed = [guard, c, line, renews] {
            detachFor(TaskGuard::process(), linesUnlock(guard, c, line, renews));
        };
        return p;
    }());
    card->setObjectName(qs(line.name));
    // States the lock in words even when the visible tag shows a plan's tag instead.
    card->setAccessibleDescription(qs(l10n.simpleLineLocked()));
    return card;
}

// Kit widgets read their theme and surface level when they join a parent; a row or header put
// together on its own and placed afterwards asks every widget in it to read them again.
void linesAdopt(QWidget* root) {
    // Sent directly, not posted, so each widget has handled it before the next one gets it, and
    // one event on the stack is enough. The search covers descendants at every depth but not
    // `root` itself. LinesDelay and LinesCheckBadge answer it by reading their colours again.
    QEvent moved(QEvent::ParentChange);
    for (QWidget* w : root->findChildren<QWidget*>())
        QCoreApplication::sendEvent(w, &moved);
}

} // namespace orbelle
