#include "app/pages/simple_lines_view.h"
#include "app/pages/simple_connection_card.h"

#include "app/common/async_utils.h"
#include "app/enum/enum_table.h"
#include "app/features/platform_account_glyphs.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/l10n/error_messages.h"
#include "app/models/line_names.h"
#include "app/pages/home_page.h"
#include "app/pages/platform_membership_action.h"
#include "app/pages/platform_membership_card.h"
#include "app/pages/tab_pages.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_lines.h"
#include "app/providers/platform_store.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/simple_groups.h"
#include "app/services/dialogs.h"
#include "app/widgets/app_fonts.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/wrenly_mascot.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/chip.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/editing/input_decoration.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/scrolling/sliver_viewport.h"
#include "vessa_ui/scrolling/vessa_list_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbelle {

namespace {

using vessa::Glyph;
using vessa::GlyphPtr;
using vessa::GlyphRole;

QString linesQs(const std::string& s) {
    return QString::fromStdString(s);
}

const GlyphPtr& linesCrossGlyph() {
    static const GlyphPtr g =
        vessa::glyphOf({std::make_shared<vessa::GlyphPolyline>(
                            GlyphRole::line, std::vector<vessa::GlyphVertex>{{6, 6}, {18, 18}}, false),
                        std::make_shared<vessa::GlyphPolyline>(
                            GlyphRole::line, std::vector<vessa::GlyphVertex>{{18, 6}, {6, 18}}, false)});
    return g;
}

const GlyphPtr& linesCheckGlyph() {
    static const GlyphPtr g = vessa::glyphOf({std::make_shared<vessa::GlyphPolyline>(
        GlyphRole::line, std::vector<vessa::GlyphVertex>{{4.8, 12.5}, {9.6, 17.3}, {19.4, 6.7}}, false)});
    return g;
}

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

const GlyphPtr& linesAutoGlyph() {
    static const GlyphPtr g = [] {
        // The arc as a path: from angle 0.597 rad sweeping 5.234 rad on a circle of radius 7.78.
        const double r = 7.78, a0 = 0.5969026041820606, sweep = 5.233893360880595;
        const double x0 = 12 + r * std::cos(a0), y0 = 12 + r * std::sin(a0);
        const double x1 = 12 + r * std::cos(a0 + sweep), y1 = 12 + r * std::sin(a0 + sweep);
        const QString arc = QString("M%1 %2 A%3 %3 0 1 1 %4 %5").arg(x0).arg(y0).arg(r).arg(x1).arg(y1);
        return vessa::glyphOf(
            {std::make_shared<vessa::GlyphPath>(GlyphRole::line, arc),
             std::make_shared<vessa::GlyphPolyline>(
                 GlyphRole::line, std::vector<vessa::GlyphVertex>{{19, 5}, {19, 8.6, 0.4}, {15.4, 8.6}},
                 false)});
    }();
    return g;
}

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

vessa::Text* linesText(const QString& text, SimpleTextStyle role, QWidget* context, bool muted = false,
                       bool strong = false) {
    auto* t = new vessa::Text(text);
    t->setStyle(simpleTextStyle(role, context, muted, strong));
    return t;
}

// A pill with a label: plain, or locked with the lock glyph in the primary colour.
QWidget* linesTag(const std::string& label, bool locked, QWidget* context) {
    auto* box =
        new vessa::Card(vessa::CardParams{.inert = true, .padding = QMarginsF(8, 2, 8, 2), .radius = 1000});
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const vessa::ColorScheme& scheme = vessa::colorScheme(context);
    const QColor color = locked ? scheme.primary : scheme.onSurfaceVariant;
    if (locked) {
        auto* lock = new vessa::GlyphIcon(linesLockGlyph());
        lock->setIconSize(12);
        lock->setColor(color);
        row->addWidget(lock);
    }
    auto* text = new vessa::Text(linesQs(label));
    text->setStyle(simpleTextStyle(SimpleTextStyle::badge, context).withColor(color));
    text->setMaxLines(1);
    text->setOverflow(vessa::TextOverflow::ellipsis);
    row->addWidget(text);
    box->setContent(content);
    box->setObjectName(locked ? "simple-line-tag-locked" : "simple-line-tag");
    return box;
}

QWidget* linesRouteTag(bool relay, QWidget* context) {
    const AppLocalizations& l10n = currentAppLocalizations();
    return linesTag(relay ? l10n.simpleLineRelay() : l10n.simpleLineDirect(), false, context);
}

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
                busy_ = p.has_value();
                refresh();
            },
            true));
    }
    QString text() const { return text_->isVisible() || !busy_ ? text_->text() : QString(); }
    bool busy() const { return busy_; }

protected:
    bool event(QEvent* event) override {
        // The delay's colour is the theme's, known once the row is placed.
        if (event->type() == QEvent::ParentChange) refresh();
        return QWidget::event(event);
    }

private:
    void refresh() {
        spinner_->setVisible(busy_);
        text_->setVisible(!busy_);
        QString t;
        if (!delay_)
            t = QString::fromUtf8("\u2014");
        else if (*delay_ > 0)
            t = QString::number(*delay_) + " ms";
        else
            t = linesQs(delayFailureText(int(*delay_), currentAppLocalizations()));
        text_->setText(t);
        const vessa::ColorScheme& scheme = vessa::colorScheme(this);
        const std::optional<QColor> color =
            delayColor(scheme, delay_ ? std::optional<int>(int(*delay_)) : std::nullopt);
        text_->setStyle(toJetBrainsMono(simpleTextStyle(SimpleTextStyle::caption, this))
                            .withColor(color.value_or(scheme.onSurfaceVariant)));
    }
    vessa::ActivityIndicator* spinner_;
    vessa::Text* text_;
    std::optional<std::int64_t> delay_;
    bool busy_ = false;
    SubscriptionBag subs_;
};

// The selection badge on a tile: a check on a primary disc.
class LinesCheckBadge final : public QWidget {
public:
    explicit LinesCheckBadge(QWidget* parent)
        : QWidget(parent), check_(new vessa::GlyphIcon(linesCheckGlyph(), this)) {
        setObjectName("simple-line-check");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        check_->setIconSize(14);
        check_->setGeometry(3, 3, 14, 14);
        restyle();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ParentChange) restyle();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(vessa::colorScheme(this).primary);
        p.drawEllipse(QRectF(rect()));
    }

private:
    void restyle() { check_->setColor(vessa::colorScheme(this).onPrimary); }
    vessa::GlyphIcon* check_;
};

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
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(14, 13, 14, 13);
    row->setSpacing(12);
    auto* leadingBox = new QWidget;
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
    QString titleText = linesQs(spec.title);
    auto* title = new vessa::Text(titleText);
    title->setObjectName("simple-line-title");
    const vessa::TextStyle strong = simpleTextStyle(SimpleTextStyle::body, context, false, true);
    title->setStyle(strong);
    if (spec.subtitle) {
        const QString sub = linesQs(std::string(kSimpleLineSeparator) + *spec.subtitle);
        title->setText(titleText + sub);
        title->setStyleRanges({{int(titleText.size()), int(sub.size()),
                                simpleTextStyle(SimpleTextStyle::body, context, true)}});
    }
    title->setMaxLines(2);
    title->setOverflow(vessa::TextOverflow::ellipsis);
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    for (QWidget* tag : spec.tags)
        titleRow->addWidget(tag, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (spec.detail) {
        auto* detail = linesText(linesQs(*spec.detail), SimpleTextStyle::caption, context, true);
        detail->setObjectName("simple-line-detail");
        detail->setMaxLines(2);
        detail->setOverflow(vessa::TextOverflow::ellipsis);
        texts->addWidget(detail);
    }
    row->addLayout(texts, 1);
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

QWidget* simpleLineRow(ProviderContainer& container, const SimpleLinesSource& source, const Proxy& proxy,
                       const PlatformLine* line, std::optional<std::string> tag, QWidget* context) {
    const Group& group = *source.group;
    const bool selected = source.selectedName == proxy.name;
    const bool preferred = isComputedSelected(group.type) && source.shownName == proxy.name;
    const SimpleLineRoute route = simpleLineRoute(proxy.name, line);
    const std::optional<std::string> country = simpleLineCountryOf(proxy.name, line);
    LinesLayoutSpec spec;
    spec.leading = new SimpleIcon(connectGlobeGlyph(), selected,
                                  country ? std::optional<QString>(linesQs(*country)) : std::nullopt);
    spec.selected = selected;
    spec.title = simpleLineLabel(proxy.name, line);
    spec.subtitle = route.label;
    if (!route.relay) spec.detail = simpleLineName(proxy.name).detail;
    if (tag) spec.tags.push_back(linesTag(*tag, false, context));
    if (route.relay) spec.tags.push_back(linesRouteTag(*route.relay, context));
    if (auto r = linesRateTag(line, context)) spec.tags.push_back(*r);
    if (preferred) {
        auto* pin = new vessa::GlyphIcon(linesPinGlyph());
        pin->setIconSize(16);
        auto* tip = new vessa::Tooltip({.message = linesQs(currentAppLocalizations().preferred())}, pin);
        tip->setObjectName("simple-line-preferred");
        spec.trailing.push_back(tip);
    }
    spec.trailing.push_back(new LinesDelay(container, proxy.name, group.testUrl));
    ProviderContainer* c = &container;
    const std::string groupName = group.name, name = proxy.name;
    const GroupType type = group.type;
    auto* card = linesRowCard(linesLayout(std::move(spec), context), selected,
                              [c, groupName, type, name] { selectGroupProxy(*c, groupName, type, name); });
    card->setObjectName(linesQs(proxy.name));
    return card;
}

QWidget* simpleAutoLineRow(ProviderContainer& container, const SimpleLinesSource& source, const Proxy& member,
                           const std::map<std::string, PlatformLine>& byName, QWidget* context) {
    const Group& group = *source.group;
    const AppLocalizations& l10n = currentAppLocalizations();
    const bool selected = source.selectedName == member.name;
    std::optional<std::string> current;
    if (const Group* g = source.groups.find(member.name)) current = g->now;
    const auto lineOf = [&](const std::string& name) -> const PlatformLine* {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &it->second;
    };
    LinesLayoutSpec spec;
    spec.leading = new SimpleIcon(linesAutoGlyph(), selected, std::nullopt);
    spec.selected = selected;
    spec.title = l10n.simpleAutoSelectRecommended();
    if (!current || current->empty()) {
        spec.detail = l10n.simpleAutoSelectDescription();
    } else {
        spec.detail = l10n.simpleAutoSelectCurrent(simpleLineLabel(*current, lineOf(*current)));
        if (auto r = linesRateTag(lineOf(*current), context)) spec.tags.push_back(*r);
        spec.trailing.push_back(new LinesDelay(container, *current, group.testUrl));
    }
    ProviderContainer* c = &container;
    const std::string groupName = group.name, name = member.name;
    const GroupType type = group.type;
    auto* card = linesRowCard(linesLayout(std::move(spec), context), selected,
                              [c, groupName, type, name] { selectGroupProxy(*c, groupName, type, name); });
    card->setObjectName("simple-auto-select");
    return card;
}

// Asks to upgrade (or renew) and, on a confirmation while the row still exists, opens the store on
// the plan that unlocks the line.
QCoro::Task<void> linesUnlock(QPointer<QWidget> row, ProviderContainer* container, PlatformLine line,
                              bool renews) {
    if (!line.unlock) co_return;
    const AppLocalizations& l10n = currentAppLocalizations();
    const std::string label = simpleLineLabel(line.name, &line);
    const QString action = linesQs(renews ? l10n.platformRenewPlan() : l10n.platformUpgradePlan());
    const QString message = linesQs(renews ? l10n.simpleLineRenewMessage(line.unlock->planName, label)
                                           : l10n.simpleLineUpgradeMessage(line.unlock->planName, label));
    MessageOptions options;
    options.title = action;
    options.confirmText = action;
    const std::optional<bool> choice = co_await dialogs().showMessage(message, options);
    if (choice != true || !row) co_return;
    container->notifier(storePlanRequestProvider).setState(line.unlock->planId);
    openSimpleStore(row, *container);
}

QWidget* simpleLockedLineRow(ProviderContainer& container, const PlatformLine& line, bool renews,
                             QWidget* context) {
    const AppLocalizations& l10n = currentAppLocalizations();
    std::string tagLabel = line.tag;
    if (tagLabel.empty() && line.unlock && line.unlock->tag) tagLabel = *line.unlock->tag;
    const std::optional<std::string> country = simpleLineCountryOf(line.name, &line);
    LinesLayoutSpec spec;
    auto* icon = new SimpleIcon(connectGlobeGlyph(), false,
                                country ? std::optional<QString>(linesQs(*country)) : std::nullopt);
    auto* fade = new QGraphicsOpacityEffect(icon);
    fade->setOpacity(0.5);
    icon->setGraphicsEffect(fade);
    spec.leading = icon;
    spec.title = simpleLineLabel(line.name, &line);
    spec.subtitle = simpleLineRoute(line.name, &line).label;
    spec.tags.push_back(linesRouteTag(line.relay, context));
    if (auto r = linesRateTag(&line, context)) spec.tags.push_back(*r);
    spec.trailing.push_back(linesTag(tagLabel.empty() ? l10n.simpleLineLocked() : tagLabel, true, context));
    auto* card = linesRowCard(linesLayout(std::move(spec), context), false, nullptr);
    QPointer<QWidget> guard(card);
    ProviderContainer* c = &container;
    card->setCardParams([&] {
        vessa::CardParams p = card->cardParams();
        // linesUnlock checks the row itself after its dialog.
        p.onPressed = [guard, c, line, renews] {
            detachFor(TaskGuard::process(), linesUnlock(guard, c, line, renews));
        };
        return p;
    }());
    card->setObjectName(linesQs(line.name));
    card->setAccessibleDescription(linesQs(l10n.simpleLineLocked()));
    return card;
}

// Kit widgets read their theme and surface level when they join a parent; a row or header put
// together on its own and placed afterwards asks every widget in it to read them again.
void linesAdopt(QWidget* root) {
    QEvent moved(QEvent::ParentChange);
    for (QWidget* w : root->findChildren<QWidget*>())
        QCoreApplication::sendEvent(w, &moved);
}

// Scroll offsets of the lists by profile and group, for the life of the program.
std::map<std::string, double>& linesStoredOffsets() {
    static std::map<std::string, double> offsets;
    return offsets;
}

} // namespace

bool SimpleLinesSource::loading() const {
    if (status == SimpleAccountStatus::loading) return true;
    return active && !group && (accountBusy || !init || groups.empty());
}

const Provider<SimpleLinesSource> simpleLinesSourceProvider{
    "simpleLinesSourceProvider", Lifetime::autoDispose, [](Ref& ref) {
        SimpleLinesSource s;
        const SimpleAccountPresentation account = watchSimpleAccount(ref);
        s.status = account.status();
        s.active = account.active();
        s.signedIn = account.signedIn();
        s.accountBusy = account.state().busy;
        const std::optional<std::int64_t> current = ref.watch(currentProfileIdProvider);
        s.profileId = account.state().profileId;
        if (s.active && s.profileId && s.profileId == current)
            s.group = ref.watch(simpleCurrentGroupProvider);
        s.groups = ref.watch(groupsProvider);
        s.catalog = ref.watch(platformLinesProvider);
        s.init = ref.watch(initProvider);
        s.core = ref.watch(coreStatusProvider);
        if (s.group) {
            s.selectedName = ref.watch(selectedProxyNameProvider(s.group->name));
            s.shownName = ref.watch(proxyNameProvider(s.group->name));
            s.testing = ref.watch(delayTestingGroupsProvider)->contains(s.group->name);
            s.testUrl = ref.watch(realTestUrlProvider(s.group->testUrl));
            const auto& map = *ref.watch(delayDataSourceProvider);
            if (auto it = map.find(s.testUrl); it != map.end())
                for (const auto& [name, delay] : it->second)
                    s.delays[name] = int(delay);
        }
        return s;
    }};

SimpleLinesContent::SimpleLinesContent(ProviderContainer& container, Scaffold* scaffold, QWidget* parent)
    : QWidget(parent), container_(container), scaffold_(scaffold) {
    setObjectName("simple-lines-content");
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The search field and the chips scroll away with the rows: they are the list's first sliver.
    header_ = new QWidget;
    header_->setObjectName("simple-lines-header");
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setSpacing(10);
    new vessa::FilledInputTheme(header_);
    vessa::TextFieldParams fieldParams;
    vessa::InputDecoration decoration;
    decoration.hintText = linesQs(l10n.simpleSearchLines());
    decoration.contentPadding = QMarginsF(14, 10, 14, 10);
    fieldParams.decoration = decoration;
    fieldParams.onChanged = [this](const QString& text) {
        query_ = text.toStdString();
        rebuild();
    };
    search_ = new vessa::TextField(std::move(fieldParams));
    search_->setObjectName("simple-line-search");
    restyleSearch();
    headerColumn->addWidget(search_);
    chipsScroll_ = new vessa::ScrollView(vessa::Axis::horizontal);
    chipsScroll_->setObjectName("simple-region-filter");
    chips_ = new QWidget;
    auto* chipsLayout = new QHBoxLayout(chips_);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(8);
    chipsScroll_->setContent(chips_);
    headerColumn->addWidget(chipsScroll_);

    view_ = new vessa::SliverViewport(vessa::Axis::vertical);
    view_->setObjectName("simple-lines-scroll");
    view_->addSliver(std::make_unique<vessa::SliverBox>(header_));
    vessa::SliverVessaListArgs args;
    args.itemBuilder = [this](QWidget* p, int index) { return buildRow(p, index); };
    args.estimatedExtent = 64;
    auto listSliver = std::make_unique<vessa::SliverVessaList>(std::move(args));
    list_ = listSliver.get();
    auto padding = std::make_unique<vessa::SliverPadding>(QMarginsF(16, 0, 16, 32), std::move(listSliver));
    listPadding_ = padding.get();
    view_->addSliver(std::move(padding));
    column->addWidget(view_, 1);

    placeholder_ = new QWidget(this);
    placeholder_->setObjectName("simple-lines-placeholder");
    new QVBoxLayout(placeholder_);

    updatingSub_ = container_.listen(
        platformSubscriptionUpdatingProvider, [this](const bool*, const bool&) { updateChrome(); }, false);
    sourceSub_ = container_.listen(
        simpleLinesSourceProvider,
        [this](const SimpleLinesSource*, const SimpleLinesSource& s) {
            source_ = s;
            rebuild();
        },
        false);
    source_ = container_.read(simpleLinesSourceProvider);
    rebuild();
}

SimpleLinesContent::~SimpleLinesContent() {
    if (view_ && view_->position() && !build_.rows.empty())
        linesStoredOffsets()[storageKey()] = view_->position()->pixels();
}

std::string SimpleLinesContent::storageKey() const {
    const auto profile = source_.profileId ? std::to_string(*source_.profileId) : std::string("null");
    return "platform_" + profile + "_" + (source_.group ? source_.group->name : std::string("null"));
}

bool SimpleLinesContent::canTestDelays() const {
    return source_.group && !source_.testing && source_.core == CoreStatus::connected;
}

bool SimpleLinesContent::event(QEvent* event) {
    // The page is built before the scaffold takes it in, and the scaffold may place it before it is
    // placed itself: once shown in its window, its widgets learn their theme again.
    if (event->type() == QEvent::ParentChange) adopted_ = false;
    if (event->type() == QEvent::Show && !adopted_) {
        adopted_ = true;
        linesAdopt(this);
        restyleSearch();
    }
    if (event->type() == vessa::Theme::changeEventType()) restyleSearch();
    return QWidget::event(event);
}

void SimpleLinesContent::resizeEvent(QResizeEvent*) {
    const double scale = simpleTextScale(this);
    const double width = std::min<double>(this->width(), SimplePageFrame::kMaxWidth);
    const int columns = simpleLineColumns(width, scale);
    const bool wide = isSimplePageWide(width, scale);
    // The page is at most as wide as the frame, centred: the rest of a wider window is margin.
    const double margin = std::max(0.0, (this->width() - SimplePageFrame::kMaxWidth) / 2);
    const double side = (wide ? 32 : 16) + margin;
    // The bar floats over the body: the header starts below it.
    const int top = int(vessa::appBarInset(this) + (wide ? 18 : 6));
    header_->layout()->setContentsMargins(int(side), top, int(side), 8);
    listPadding_->setPadding(QMarginsF(side, 0, side, vessa::bottomInset(this) + 32));
    if (columns != columns_ || wide != wide_ || !headerPlaced_) {
        headerPlaced_ = true;
        columns_ = columns;
        wide_ = wide;
        rebuild();
    }
    placePlaceholder();
    maybeReveal();
}

void SimpleLinesContent::placePlaceholder() {
    // The empty states fill what the header leaves of the page; with no rows nothing scrolls.
    view_->layoutSlivers();
    const int top =
        header_->isHidden() ? 0 : std::max(0, header_->mapTo(this, QPoint(0, header_->height())).y());
    placeholder_->setGeometry(0, top, width(), std::max(0, height() - top));
    placeholder_->raise();
}

void SimpleLinesContent::restyleSearch() {
    // Text and hint in the body role, in the page's colours.
    std::optional<vessa::InputDecoration> decoration = search_->decoration();
    if (!decoration) decoration = vessa::InputDecoration{};
    decoration->hintStyle = simpleTextStyle(SimpleTextStyle::body, this, true);
    search_->setDecoration(std::move(decoration));
    search_->setStyle(simpleTextStyle(SimpleTextStyle::body, this));
}

void SimpleLinesContent::updateClearButton() {
    // The clear button sits inside the field, at its end, while there is something to clear.
    if (query_.empty() == !clear_) return;
    std::optional<vessa::InputDecoration> decoration = search_->decoration();
    if (!decoration) decoration = vessa::InputDecoration{};
    if (query_.empty()) {
        decoration->suffixIcon = nullptr;
        clear_ = nullptr;
    } else {
        clear_ = new vessa::IconButton({.onPressed =
                                            [this] {
                                                search_->controller()->clear();
                                                query_.clear();
                                                rebuild();
                                            },
                                        .icon = linesCrossGlyph(),
                                        .tooltip = linesQs(currentAppLocalizations().clearSearch())});
        clear_->setObjectName("simple-line-clear");
        decoration->suffixIcon = clear_;
        decoration->suffixIconConstraints = vessa::BoxConstraints{};
    }
    search_->setDecoration(std::move(decoration));
}

void SimpleLinesContent::updateChrome() {
    if (!scaffold_) return;
    const AppLocalizations& l10n = currentAppLocalizations();
    ScaffoldParams params = scaffold_->params();
    params.body = nullptr;
    params.primary.reset();
    if (source_.group) {
        vessa::IconButtonData gauge;
        gauge.glyph = connectGaugeGlyph();
        gauge.tooltip = linesQs(l10n.delayTest());
        gauge.isLoading = source_.testing;
        if (canTestDelays()) {
            ProviderContainer* c = &container_;
            const std::string name = source_.group->name;
            gauge.onPressed = std::make_shared<const std::function<void()>>([c, name] {
                // The test belongs to the proxies action, not to this view: it runs on when the view goes.
                detachFor(TaskGuard::process(), globalState().safeRun<void>([c, name]() -> QCoro::Task<void> {
                    co_await c->notifier(proxiesActionProvider).delayTestPageGroup(name);
                }));
            });
        }
        params.primary = gauge;
    }
    params.actions.clear();
    if (source_.signedIn)
        if (auto update = platformSubscriptionUpdateAction(this, container_))
            params.actions.push_back(*update);
    if (params.primary != scaffold_->params().primary || params.actions != scaffold_->params().actions)
        scaffold_->setParams(std::move(params));
}

void SimpleLinesContent::rebuildHeader() {
    const AppLocalizations& l10n = currentAppLocalizations();
    search_->setVisible(build_.hasLines);
    updateClearButton();
    auto* layout = static_cast<QHBoxLayout*>(chips_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    chipsScroll_->setVisible(build_.regionCounts.size() > 1);
    if (build_.regionCounts.size() > 1) {
        auto* all = new vessa::Chip(
            linesQs(l10n.simpleRegionAll() + " " + std::to_string(build_.visible)),
            [this] {
                region_.reset();
                rebuild();
            },
            !build_.region);
        all->setObjectName("simple-region-all");
        layout->addWidget(all);
        for (const auto& [region, count] : build_.regionCounts) {
            const LineRegion r = region;
            auto* chip = new vessa::Chip(
                linesQs(label(region) + " " + std::to_string(count)),
                [this, r] {
                    region_ = r;
                    rebuild();
                },
                build_.region == region);
            chip->setObjectName(linesQs(std::string(enumName(region))));
            layout->addWidget(chip);
        }
    }
    chips_->adjustSize();
    chipsScroll_->updateGeometry();
    header_->setVisible(!search_->isHidden() || !chipsScroll_->isHidden());
    header_->updateGeometry();
}

void SimpleLinesContent::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    // The order holds still while results of a test arrive; the first build after it re-orders.
    if (!source_.testing) delays_ = source_.delays;
    SimpleLinesInputs in;
    in.group = source_.group;
    in.groups = source_.groups;
    in.catalog = source_.catalog ? &*source_.catalog : nullptr;
    in.query = query_;
    in.region = region_;
    in.delays = delays_;
    in.status = source_.status;
    in.columns = columns_;
    in.freeTitle = l10n.simpleFreeLines();
    in.allTitle = l10n.simpleAllLines();
    in.unlockTitle = l10n.simpleUnlockLines();
    build_ = buildSimpleLines(in);
    rebuildHeader();
    updateChrome();

    const bool loading = source_.loading();
    const bool empty = loading || build_.rows.empty();
    list_->setItemCount(empty ? 0 : int(build_.rows.size()));
    list_->rebuild();

    auto* box = static_cast<QVBoxLayout*>(placeholder_->layout());
    while (QLayoutItem* item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    placeholder_->setVisible(empty);
    if (empty) {
        box->setContentsMargins(16, 20, 16, 32);
        box->addStretch(1);
        if (loading) {
            auto* column = new QWidget;
            column->setObjectName("simple-lines-loading");
            auto* c = new QVBoxLayout(column);
            c->setSpacing(12);
            c->addWidget(new vessa::ActivityIndicator(), 0, Qt::AlignHCenter);
            auto* text = linesText(linesQs(l10n.simpleLinesLoading()), SimpleTextStyle::caption, this, true);
            c->addWidget(text, 0, Qt::AlignHCenter);
            box->addWidget(column, 0, Qt::AlignHCenter);
        } else if (build_.hasLines) {
            auto* text = linesText(linesQs(l10n.noSearchResults()), SimpleTextStyle::body, this);
            text->setObjectName("simple-lines-no-results");
            text->setTextAlign(vessa::TextAlign::center);
            box->addWidget(text, 0, Qt::AlignHCenter);
        } else {
            SimpleAccountPresentation account(
                container_.read(platformAccountProvider),
                container_.notifier(platformAccountProvider).token().has_value());
            // Built in place, so that its texts take the page's colours.
            box->addWidget(createSimpleAccountEmptyState(account, true, placeholder_, false, &container_), 0,
                           Qt::AlignHCenter);
        }
        box->addStretch(1);
    }
    placePlaceholder();

    maybeReveal();
}

void SimpleLinesContent::maybeReveal() {
    // Once per page, after the first build that has rows, when the list has a size to scroll in.
    if (revealed_ || source_.loading() || build_.rows.empty() || !view_->position() || view_->height() <= 0)
        return;
    revealed_ = true;
    int target = -1;
    for (std::size_t i = 0; i < build_.rows.size() && target < 0; ++i)
        for (const SimpleLineItem& item : build_.rows[i].items)
            if (item.proxy && item.name == source_.selectedName) target = int(i);
    const auto stored = linesStoredOffsets().find(storageKey());
    const std::optional<double> offset =
        stored == linesStoredOffsets().end() ? std::nullopt : std::optional<double>(stored->second);
    QPointer<SimpleLinesContent> self(this);
    const int count = int(build_.rows.size());
    QTimer::singleShot(0, this, [self, offset, target, count] {
        if (!self) return;
        if (offset && self->view_->position()) self->view_->position()->jumpTo(*offset);
        if (target >= 0) self->reveal(target, count, 3);
    });
}

void SimpleLinesContent::reveal(int index, int count, int attempts) {
    vessa::ScrollPosition* position = view_->position();
    if (!position) return;
    view_->layoutSlivers();
    const double viewport = position->viewportDimension();
    if (QWidget* row = list_->rowOf(index)) {
        // Built: its top at 40 % of the viewport, as far as the scroll range allows.
        const double offset = position->pixels() + row->mapTo(view_, QPoint(0, 0)).y();
        position->jumpTo(std::clamp(offset - 0.4 * viewport, 0.0, position->maxScrollExtent()));
        return;
    }
    if (attempts == 0 || count == 0) return;
    // Not built yet: jump to where the row would be if every row were of average height.
    const double header = header_->isHidden() ? 0.0 : double(header_->height());
    const double average = (position->maxScrollExtent() + viewport - header) / count;
    position->jumpTo(std::clamp(header + index * average - 0.4 * viewport, 0.0, position->maxScrollExtent()));
    QPointer<SimpleLinesContent> self(this);
    QTimer::singleShot(0, this, [self, index, count, attempts] {
        if (self) self->reveal(index, count, attempts - 1);
    });
}

QWidget* SimpleLinesContent::buildRow(QWidget* parent, int index) {
    const SimpleLineListRow& row = build_.rows[std::size_t(index)];
    QWidget* out = nullptr;
    switch (row.kind) {
    case SimpleLineListRow::Kind::automatic: {
        out = new QWidget;
        auto* box = new QVBoxLayout(out);
        box->setContentsMargins(0, 0, 0, 8);
        box->addWidget(simpleAutoLineRow(container_, source_, *build_.automatic, build_.catalogByName, this));
        break;
    }
    case SimpleLineListRow::Kind::title: {
        out = new QWidget;
        out->setObjectName("simple-line-section");
        auto* r = new QHBoxLayout(out);
        r->setContentsMargins(4, 10, 4, 8);
        auto* title = linesText(linesQs(row.title), SimpleTextStyle::caption, this, true);
        title->setObjectName("simple-line-section-title");
        r->addWidget(title, 1);
        r->addWidget(linesText(QString::number(row.count), SimpleTextStyle::caption, this, true));
        break;
    }
    case SimpleLineListRow::Kind::chunk: {
        out = new QWidget;
        out->setObjectName("simple-line-chunk");
        auto* r = new QHBoxLayout(out);
        r->setContentsMargins(0, 0, 0, 8);
        r->setSpacing(12);
        for (int i = 0; i < columns_; ++i) {
            QWidget* cell = nullptr;
            if (std::size_t(i) < row.items.size()) {
                const SimpleLineItem& item = row.items[std::size_t(i)];
                const PlatformLine* line = item.line ? &*item.line : nullptr;
                if (item.proxy) {
                    std::optional<std::string> tag;
                    if (line && source_.catalog && source_.catalog->showsTag(*line) && !line->tag.empty())
                        tag = line->tag;
                    cell = simpleLineRow(container_, source_, *item.proxy, line, tag, this);
                } else {
                    cell = simpleLockedLineRow(container_, *item.line,
                                               source_.catalog ? source_.catalog->renews() : false, this);
                }
            } else {
                cell = new QWidget;
                cell->setObjectName("simple-line-empty-cell");
            }
            if (columns_ > 1) {
                // Equal columns: the cells share the width evenly rather than by their content.
                QSizePolicy policy = cell->sizePolicy();
                policy.setHorizontalPolicy(QSizePolicy::Ignored);
                cell->setSizePolicy(policy);
            }
            r->addWidget(cell, 1);
        }
        break;
    }
    }
    out->setParent(parent);
    linesAdopt(out);
    return out;
}

namespace {

// A 58 x 58 tile of the raised surface with the account's glyph.
class AccountEmptyTile : public QWidget {
public:
    explicit AccountEmptyTile(const vessa::GlyphPtr& glyph) {
        setFixedSize(58, 58);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new vessa::GlyphIcon(glyph);
        icon->setIconSize(20);
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 20, 20);
        p.fillPath(path, vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this)));
    }
};

} // namespace

QWidget* createSimpleAccountEmptyState(const SimpleAccountPresentation& account, bool showMascot,
                                       QWidget* parent, bool signInTitle, ProviderContainer* container) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* box = new QWidget(parent);
    box->setObjectName("simple-account-empty-state");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(15, 40, 15, 40);
    column->setSpacing(13);
    if (account.status() == SimpleAccountStatus::loading) {
        if (container)
            column->addWidget(new PlatformSyncProgress(*container, Qt::AlignCenter), 0, Qt::AlignHCenter);
        else
            column->addWidget(new vessa::ActivityIndicator(), 0, Qt::AlignHCenter);
        return box;
    }
    if (showMascot) {
        WrenlyMascotConfig config;
        config.expression = account.mascotExpression();
        config.size = 132;
        config.theme =
            vessa::colorScheme(parent).isDark() ? WrenlyMascotTheme::dark : WrenlyMascotTheme::light;
        auto* mascot = new WrenlyMascot(config);
        mascot->setObjectName("lines-empty-mascot");
        column->addWidget(mascot, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(new AccountEmptyTile(account.status() == SimpleAccountStatus::guest
                                                   ? PlatformAccountGlyphs::person()
                                                   : PlatformAccountGlyphs::account()),
                          0, Qt::AlignHCenter);
    }
    // An active account without lines is told there are none; the others what their account lacks.
    const std::string titleText = signInTitle        ? l10n.simpleLoginWrenly()
                                  : account.active() ? l10n.simpleNoAvailableLine()
                                                     : account.linesTitle(l10n);
    auto* title = linesText(linesQs(titleText), SimpleTextStyle::emptyTitle, box, false, true);
    title->setObjectName("simple-account-empty-title");
    title->setTextAlign(vessa::TextAlign::center);
    column->addWidget(title, 0, Qt::AlignHCenter);
    const std::optional<std::string> error = account.state().error();
    const std::string subtitle = error              ? *error
                                 : account.active() ? l10n.simpleLinesSyncNotice()
                                                    : account.summary(l10n);
    auto* summary = linesText(linesQs(subtitle), SimpleTextStyle::caption, box, true);
    summary->setObjectName("simple-account-empty-subtitle");
    summary->setTextAlign(vessa::TextAlign::center);
    summary->setMaxLines(3);
    column->addWidget(summary, 0, Qt::AlignHCenter);
    if (!account.active()) column->addWidget(new PlatformMembershipAction(account), 0, Qt::AlignHCenter);
    return box;
}

const Provider<bool> platformSubscriptionUpdatingProvider{
    "platformSubscriptionUpdatingProvider", Lifetime::autoDispose, [](Ref& ref) {
        const PlatformAccountState account = ref.watch(platformAccountProvider);
        if (account.busy || account.restoring) return true;
        if (!account.profileId) return false;
        const std::optional<Profile> profile = ref.watch(profileProvider(*account.profileId));
        return profile && ref.watch(isUpdatingProvider(profile->updatingKey()));
    }};

std::optional<vessa::IconButtonData> platformSubscriptionUpdateAction(QWidget*,
                                                                      ProviderContainer& container) {
    const bool updating = container.read(platformSubscriptionUpdatingProvider);
    vessa::IconButtonData data;
    data.glyph = PlatformAccountGlyphs::refresh();
    data.tooltip = linesQs(currentAppLocalizations().platformUpdateSubscription());
    data.isLoading = updating;
    if (!updating) {
        ProviderContainer* c = &container;
        data.onPressed = std::make_shared<const std::function<void()>>(
            [c] { detachFor(TaskGuard::process(), c->notifier(platformAccountProvider).refresh()); });
    }
    return data;
}

QWidget* createSimpleLinesView(ProviderContainer& container, QWidget* parent) {
    ScaffoldParams params;
    params.body = new QWidget();
    params.title = linesQs(currentAppLocalizations().simpleLines());
    auto* scaffold = new Scaffold(std::move(params), parent);
    auto* content = new SimpleLinesContent(container, scaffold);
    ScaffoldParams withBody = scaffold->params();
    withBody.body = content;
    scaffold->setParams(std::move(withBody));
    scaffold->setObjectName("simple-lines-view");
    return scaffold;
}

} // namespace orbelle
