/*
 * Shows a searchable list of lines with region chips, inside a scaffold page. A provider gathers
 * account, group, catalogue and delay state into one snapshot. A new snapshot, a typed query, a
 * chosen region or a changed column count ends in rebuild(), which has buildSimpleLines compute
 * build_ and then brings header, app bar, list and empty state in line with it. The list asks
 * buildRow() for widgets by index into build_.rows, so rows and item count have to change
 * together. Once per page the selected line is scrolled into view, after an offset kept from an
 * earlier page is restored.
 */
#include "app/pages/simple_lines_view.h"
#include "app/common/string_utils.h"
#include "app/pages/simple_connection_card.h"
#include "app/pages/simple_lines_rows.h"

#include "app/common/async_utils.h"
#include "app/enum/enum_table.h"
#include "app/features/platform_account_glyphs.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/pages/home_page.h"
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
#include "app/widgets/named_box.h"
#include "app/widgets/page_glyphs.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/chip.h"
#include "vessa_ui/editing/input_decoration.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/scrolling/sliver_viewport.h"
#include "vessa_ui/scrolling/vessa_list_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbelle {

namespace {

// Scroll offsets of the lists by profile and group, for the life of the program.
std::map<std::string, double>& linesStoredOffsets() {
    static std::map<std::string, double> offsets;
    return offsets;
}

} // namespace

// A loading account status decides at once. Otherwise the page waits only for an active account
// that has no group yet, while the account is busy, init is unset or the groups are empty. With a
// group present a busy account does not hide the list, and an inactive account gets its empty
// state instead of a spinner.
bool SimpleLinesSource::loading() const {
    if (status == SimpleAccountStatus::loading) return true;
    return active && !group && (accountBusy || !init || groups.empty());
}

// Copies the watched values into one struct, so the page handles a single change signal and a
// consistent set of fields. The watches that need a group's name run only when there is a group;
// without one the names, test URL and delays keep their defaults.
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
        // The group counts only while the account's own profile is the current one: with account
        // profile 7 and current profile 9 it stays empty. Testing profileId first matters, because
        // two empty optionals compare equal.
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
            // Delays are stored by test URL first and by proxy name second. A URL without results
            // leaves s.delays empty.
            if (auto it = map.find(s.testUrl); it != map.end())
                for (const auto& [name, delay] : it->second)
                    s.delays[name] = int(delay);
        }
        return s;
    }};

// Builds the fixed widgets once; later rebuilds replace the chips, the rows and the placeholder's
// contents but keep the search field. The first build is made explicitly at the end, when every
// widget rebuild() touches exists.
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
    decoration.hintText = qs(l10n.simpleSearchLines());
    decoration.contentPadding = QMarginsF(14, 10, 14, 10);
    fieldParams.decoration = decoration;
    // Each edit recomputes the rows and the region counts. The field itself survives the rebuild,
    // so typing can go on.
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
    // The index refers to build_.rows as it is at the time of the call, not to a copy made when
    // the list was set up.
    args.itemBuilder = [this](QWidget* p, int index) { return buildRow(p, index); };
    args.estimatedExtent = 64;
    auto listSliver = std::make_unique<vessa::SliverVessaList>(std::move(args));
    // list_ and listPadding_ are plain pointers taken just before ownership moves into the padding
    // and then into the viewport. They are valid as long as view_ keeps its slivers.
    list_ = listSliver.get();
    auto padding = std::make_unique<vessa::SliverPadding>(QMarginsF(16, 0, 16, 32), std::move(listSliver));
    listPadding_ = padding.get();
    view_->addSliver(std::move(padding));
    column->addWidget(view_, 1);

    // The placeholder is a child of the page but not part of the column layout. It lies over the
    // viewport, and placePlaceholder() sets its geometry by hand.
    placeholder_ = new QWidget(this);
    placeholder_->setObjectName("simple-lines-placeholder");
    new QVBoxLayout(placeholder_);

    // A running update changes only the refresh action in the bar, so the rows are left as they
    // are.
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

// The offset is saved only when there are rows; otherwise a page closed while empty would
// overwrite a useful offset. The key comes from the source at this moment, so after a change of
// group the offset belongs to the latest one.
SimpleLinesContent::~SimpleLinesContent() {
    if (view_ && view_->position() && !build_.rows.empty())
        linesStoredOffsets()[storageKey()] = view_->position()->pixels();
}

// Profile 7 with a group named Auto gives "platform_7_Auto"; with neither known the key is
// "platform_null_null". Writing and looking up offsets must both go through here to meet on the
// same key.
std::string SimpleLinesContent::storageKey() const {
    const auto profile = source_.profileId ? std::to_string(*source_.profileId) : std::string("null");
    return "platform_" + profile + "_" + (source_.group ? source_.group->name : std::string("null"));
}

// Decides whether the gauge in the bar can be pressed: it needs a group, a connected core and no
// test already running for that group.
bool SimpleLinesContent::canTestDelays() const {
    return source_.group && !source_.testing && source_.core == CoreStatus::connected;
}

bool SimpleLinesContent::event(QEvent* event) {
    // The page is built before the scaffold takes it in, and the scaffold may place it before it is
    // placed itself: once shown in its window, its widgets learn their theme again.
    if (event->type() == QEvent::ParentChange) adopted_ = false;
    // Adoption happens on the first show after a change of parent, not on each show. A new parent
    // can bring another theme or surface level, hence the reset above.
    if (event->type() == QEvent::Show && !adopted_) {
        adopted_ = true;
        linesAdopt(this);
        restyleSearch();
    }
    // The field's styles are set on it as computed values, so a theme change has to compute them
    // again. The event still goes on to QWidget, which dispatches the resize and the other
    // standard events.
    if (event->type() == vessa::Theme::changeEventType()) restyleSearch();
    return QWidget::event(event);
}

// Places the header and the list padding for the new width, and rebuilds only when the layout
// class changes. The column count and the wide flag are taken from the width capped at the frame's
// maximum, so they stop changing beyond it.
void SimpleLinesContent::resizeEvent(QResizeEvent*) {
    const double scale = simpleTextScale(this);
    const double width = std::min<double>(this->width(), SimplePageFrame::kMaxWidth);
    const int columns = simpleLineColumns(width, scale);
    const bool wide = isSimplePageWide(width, scale);
    // The page is at most as wide as the frame, centred: the rest of a wider window is margin.
    const double margin = std::max(0.0, (this->width() - SimplePageFrame::kMaxWidth) / 2);
    // In a window 200 wider than the frame the margin is 100, so a wide page gets 132 on each
    // side. Header and list use the same value, which keeps their edges aligned.
    const double side = (wide ? 32 : 16) + margin;
    // The bar floats over the body: the header starts below it.
    const int top = int(vessa::appBarInset(this) + (wide ? 18 : 6));
    header_->layout()->setContentsMargins(int(side), top, int(side), 8);
    listPadding_->setPadding(QMarginsF(side, 0, side, vessa::bottomInset(this) + 32));
    // The column count goes into buildSimpleLines and sets the cells of each chunk, so new padding
    // alone would not do. headerPlaced_ forces a rebuild on the first resize even if the computed
    // values equal the initial ones.
    if (columns != columns_ || wide != wide_ || !headerPlaced_) {
        headerPlaced_ = true;
        columns_ = columns;
        wide_ = wide;
        rebuild();
    }
    placePlaceholder();
    // The reveal may have been put off because the viewport had no height; this resize can be what
    // gives it one.
    maybeReveal();
}

void SimpleLinesContent::placePlaceholder() {
    // The empty states fill what the header leaves of the page; with no rows nothing scrolls.
    view_->layoutSlivers();
    // A hidden header leaves the whole page to the placeholder. A header scrolled partly out
    // counts with its visible lower edge, and one scrolled out entirely is clamped to 0.
    const int top =
        header_->isHidden() ? 0 : std::max(0, header_->mapTo(this, QPoint(0, header_->height())).y());
    placeholder_->setGeometry(0, top, width(), std::max(0, height() - top));
    // Placeholder and viewport are overlapping siblings, so it has to be on top to be seen.
    placeholder_->raise();
}

// Changes the hint style in a copy of the current decoration, so that the padding, the hint text
// and a clear button added by updateClearButton() are kept.
void SimpleLinesContent::restyleSearch() {
    // Text and hint in the body role, in the page's colours.
    std::optional<vessa::InputDecoration> decoration = search_->decoration();
    if (!decoration) decoration = vessa::InputDecoration{};
    decoration->hintStyle = simpleTextStyle(SimpleTextStyle::body, this, true);
    search_->setDecoration(std::move(decoration));
    search_->setStyle(simpleTextStyle(SimpleTextStyle::body, this));
}

// Acts only when the button's presence and the query disagree. Going from "d" to "de" keeps the
// same button; going from "d" to nothing removes it. clear_ doubles as the flag for whether the
// button exists, so it must be set and reset together with the decoration's suffix.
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
                                                // The query is emptied and the page rebuilt here as
                                                // well, so the result does not depend on whether
                                                // clearing the controller reports a text change.
                                                search_->controller()->clear();
                                                query_.clear();
                                                rebuild();
                                            },
                                        .icon = PageGlyphs::close(),
                                        .tooltip = qs(currentAppLocalizations().clearSearch())});
        clear_->setObjectName("simple-line-clear");
        decoration->suffixIcon = clear_;
        decoration->suffixIconConstraints = vessa::BoxConstraints{};
    }
    search_->setDecoration(std::move(decoration));
}

// Derives the bar's gauge and actions from source_ and the updating state. It starts from the
// scaffold's present parameters, so the title and whatever else is set there carry over.
void SimpleLinesContent::updateChrome() {
    if (!scaffold_) return;
    const AppLocalizations& l10n = currentAppLocalizations();
    ScaffoldParams params = scaffold_->params();
    params.body = nullptr;
    // Without a group there is nothing to test, and the gauge of an earlier group must not remain.
    params.primary.reset();
    if (source_.group) {
        vessa::IconButtonData gauge;
        gauge.glyph = connectGaugeGlyph();
        gauge.tooltip = qs(l10n.delayTest());
        gauge.isLoading = source_.testing;
        // When a test cannot start, the button is still shown but has no handler; during a test it
        // shows its loading state.
        if (canTestDelays()) {
            // The handler holds the container's address and a copy of the group name rather than
            // this page, since the task can outlast the page. The container must outlive the task.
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
    // Only the gauge and the actions are compared. Another parameter changed in this method would
    // not reach the scaffold by itself unless it were added to this test.
    if (params.primary != scaffold_->params().primary || params.actions != scaffold_->params().actions)
        scaffold_->setParams(std::move(params));
}

// Expects build_ to be fresh, as it takes the regions, counts and visibility from there. The chips
// are thrown away and made again, because their labels carry counts that change with the build.
void SimpleLinesContent::rebuildHeader() {
    const AppLocalizations& l10n = currentAppLocalizations();
    // Visibility follows hasLines rather than the rows: a query that matches nothing must leave
    // the field in place so that it can be changed.
    search_->setVisible(build_.hasLines);
    updateClearButton();
    auto* layout = static_cast<QHBoxLayout*>(chips_->layout());
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With a single region a filter would make no difference, so the chips appear from two regions
    // on.
    chipsScroll_->setVisible(build_.regionCounts.size() > 1);
    if (build_.regionCounts.size() > 1) {
        // Which chip is marked follows build_.region, the region the build reports, not the
        // region_ that was asked for.
        auto* all = new vessa::Chip(
            qs(l10n.simpleRegionAll() + " " + std::to_string(build_.visible)),
            [this] {
                region_.reset();
                rebuild();
            },
            !build_.region);
        all->setObjectName("simple-region-all");
        layout->addWidget(all);
        for (const auto& [region, count] : build_.regionCounts) {
            // The callback needs its own copy: the pair belongs to build_, which the next rebuild
            // replaces.
            const LineRegion r = region;
            auto* chip = new vessa::Chip(
                qs(label(region) + " " + std::to_string(count)),
                [this, r] {
                    region_ = r;
                    rebuild();
                },
                build_.region == region);
            // Named after the enum value instead of the label, so the object name does not change
            // with the language.
            chip->setObjectName(qs(std::string(enumName(region))));
            layout->addWidget(chip);
        }
    }
    chips_->adjustSize();
    chipsScroll_->updateGeometry();
    // isHidden() is asked because isVisible() is false for every child until the page itself is
    // shown, which would hide the header during the first build.
    header_->setVisible(!search_->isHidden() || !chipsScroll_->isHidden());
    header_->updateGeometry();
}

// The one path from state to screen. Callers change source_, query_, region_ or columns_ first and
// then call this. The order inside matters: build_ first, then the header and list that read it,
// then the placeholder, whose position depends on the header.
void SimpleLinesContent::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    // The order holds still while results of a test arrive; the first build after it re-orders.
    if (!source_.testing) delays_ = source_.delays;
    SimpleLinesInputs in;
    in.group = source_.group;
    in.groups = source_.groups;
    // Points into source_ and is meant for the duration of the call below; null stands for a
    // catalogue that has not arrived.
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

    // While loading, the list is emptied even if the build produced rows, so the spinner does not
    // lie over cards.
    const bool loading = source_.loading();
    const bool empty = loading || build_.rows.empty();
    // The count is set right after build_ changes, because buildRow() indexes the new rows without
    // a check. The list is then told to rebuild, since an equal count can still mean different
    // rows.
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
        // Three cases in order: still loading, lines exist but the search or filter leaves none,
        // and no lines at all. Only the last shows the account's empty state.
        if (loading) {
            auto* column = new QWidget;
            column->setObjectName("simple-lines-loading");
            auto* c = new QVBoxLayout(column);
            c->setSpacing(12);
            c->addWidget(new vessa::ActivityIndicator(), 0, Qt::AlignHCenter);
            auto* text = linesText(qs(l10n.simpleLinesLoading()), SimpleTextStyle::caption, this, true);
            c->addWidget(text, 0, Qt::AlignHCenter);
            box->addWidget(column, 0, Qt::AlignHCenter);
        } else if (build_.hasLines) {
            auto* text = linesText(qs(l10n.noSearchResults()), SimpleTextStyle::body, this);
            text->setObjectName("simple-lines-no-results");
            text->setTextAlign(vessa::TextAlign::center);
            box->addWidget(text, 0, Qt::AlignHCenter);
        } else {
            // The account is read here, not watched, so this state is brought up to date by the
            // next rebuild.
            SimpleAccountPresentation account(
                container_.read(platformAccountProvider),
                container_.notifier(platformAccountProvider).token().has_value());
            // Built in place, so that its texts take the page's colours.
            box->addWidget(createSimpleAccountEmptyState(account, true, placeholder_, false, &container_), 0,
                           Qt::AlignHCenter);
        }
        box->addStretch(1);
    }
    // Needed after each build, since showing or hiding the search field or chips moves the
    // header's lower edge.
    placePlaceholder();

    maybeReveal();
}

void SimpleLinesContent::maybeReveal() {
    // Once per page, after the first build that has rows, when the list has a size to scroll in.
    if (revealed_ || source_.loading() || build_.rows.empty() || !view_->position() || view_->height() <= 0)
        return;
    // Set before the timer fires, so that a second rebuild or resize in between does not queue
    // another scroll.
    revealed_ = true;
    int target = -1;
    // Only items with a proxy can be the selected line; locked ones are passed over. If no row
    // matches, target stays -1 and just the stored offset is applied.
    for (std::size_t i = 0; i < build_.rows.size() && target < 0; ++i)
        for (const SimpleLineItem& item : build_.rows[i].items)
            if (item.proxy && item.name == source_.selectedName) target = int(i);
    const auto stored = linesStoredOffsets().find(storageKey());
    const std::optional<double> offset =
        stored == linesStoredOffsets().end() ? std::nullopt : std::optional<double>(stored->second);
    QPointer<SimpleLinesContent> self(this);
    const int count = int(build_.rows.size());
    // Waits for the next turn of the event loop, after the current rebuild or resize has finished.
    // The stored offset comes first and the reveal second, so a selected row decides the final
    // position.
    QTimer::singleShot(0, this, [self, offset, target, count] {
        if (!self) return;
        if (offset && self->view_->position()) self->view_->position()->jumpTo(*offset);
        if (target >= 0) self->reveal(target, count, 5);
    });
}

// Scrolls row `index` into view. The list builds rows on demand, so a row far away has no widget
// to measure: the method then jumps to an estimate and calls itself again on the next turn, at
// most `attempts` times.
void SimpleLinesContent::reveal(int index, int count, int attempts) {
    vessa::ScrollPosition* position = view_->position();
    if (!position) return;
    view_->layoutSlivers();
    const double viewport = position->viewportDimension();
    if (list_->rowOf(index)) {
        // Built: its top at 40 % of the viewport, as far as the scroll range allows. Rows measured
        // on the way in change the extents above it, so it is placed again until it stays.
        for (int pass = 0; pass < 3; ++pass) {
            QWidget* row = list_->rowOf(index);
            if (!row) break;
            // The row's y in the viewport plus the scroll offset is its place in the content. At
            // offset 500 with the row at y 500 that is 1000; a viewport of 600 gives 1000 - 240 =
            // 760, which puts the row at y 240.
            const double offset = position->pixels() + row->mapTo(view_, QPoint(0, 0)).y();
            const double wanted = std::clamp(offset - 0.4 * viewport, 0.0, position->maxScrollExtent());
            if (std::abs(wanted - position->pixels()) < 1.0) break;
            position->jumpTo(wanted);
            view_->layoutSlivers();
        }
        return;
    }
    // Gives up when the retries are used up; the test for zero rows also protects the division
    // below.
    if (attempts == 0 || count == 0) return;
    // Not built yet: jump to where the row would be if every row were of average height.
    const double header = header_->isHidden() ? 0.0 : double(header_->height());
    // Scroll range plus viewport is the length of the whole content. With a range of 2600, a
    // viewport of 600, a header of 200 and 30 rows the average is 100, so row 12 is sought at 200
    // + 1200 - 240 = 1160.
    const double average = (position->maxScrollExtent() + viewport - header) / count;
    position->jumpTo(std::clamp(header + index * average - 0.4 * viewport, 0.0, position->maxScrollExtent()));
    QPointer<SimpleLinesContent> self(this);
    // The estimate is usually off by a little, so the next call looks for the real row and, if it
    // is there, places it by measurement.
    QTimer::singleShot(0, this, [self, index, count, attempts] {
        if (self) self->reveal(index, count, attempts - 1);
    });
}

// Makes the widget for one row of build_.rows; index must lie within it, which rebuild() ensures
// through the item count. The texts take the page as context because the row has no parent until
// the end, where it is placed and then adopted.
QWidget* SimpleLinesContent::buildRow(QWidget* parent, int index) {
    const SimpleLineListRow& row = build_.rows[std::size_t(index)];
    QWidget* out = nullptr;
    switch (row.kind) {
    case SimpleLineListRow::Kind::automatic: {
        out = new QWidget;
        auto* box = new QVBoxLayout(out);
        box->setContentsMargins(0, 0, 0, 8);
        // A row of this kind requires build_.automatic to be set, as it is dereferenced without a
        // test.
        box->addWidget(simpleAutoLineRow(container_, source_, *build_.automatic, build_.catalogByName, this));
        break;
    }
    case SimpleLineListRow::Kind::title: {
        auto [section, r] = namedBox<QHBoxLayout>(nullptr, "simple-line-section", QMargins(4, 10, 4, 8));
        out = section;
        auto* title = linesText(qs(row.title), SimpleTextStyle::caption, this, true);
        title->setObjectName("simple-line-section-title");
        r->addWidget(title, 1);
        r->addWidget(linesText(QString::number(row.count), SimpleTextStyle::caption, this, true));
        break;
    }
    case SimpleLineListRow::Kind::chunk: {
        auto [chunk, r] = namedBox<QHBoxLayout>(nullptr, "simple-line-chunk", QMargins(0, 0, 0, 8), 12);
        out = chunk;
        // Runs over the columns, not the items, so a short chunk is filled up: one item in three
        // columns gives one card and two empty cells, and the card keeps the width of those above
        // it.
        for (int i = 0; i < columns_; ++i) {
            QWidget* cell = nullptr;
            if (std::size_t(i) < row.items.size()) {
                const SimpleLineItem& item = row.items[std::size_t(i)];
                const PlatformLine* line = item.line ? &*item.line : nullptr;
                if (item.proxy) {
                    std::optional<std::string> tag;
                    // The tag needs a known line, a catalogue that wants it shown and a text that
                    // is not empty; otherwise the card gets none.
                    if (line && source_.catalog && source_.catalog->showsTag(*line) && !line->tag.empty())
                        tag = line->tag;
                    cell = simpleLineRow(container_, source_, *item.proxy, line, tag, this);
                } else {
                    // An item without a proxy is a locked line and must carry its catalogue entry,
                    // which is dereferenced here.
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

// True while the account is busy or restoring, or while its profile is being updated by any route
// that sets the profile's updating key. No profile id, or an id without a profile, gives false.
const Provider<bool> platformSubscriptionUpdatingProvider{
    "platformSubscriptionUpdatingProvider", Lifetime::autoDispose, [](Ref& ref) {
        const PlatformAccountState account = ref.watch(platformAccountProvider);
        if (account.busy || account.restoring) return true;
        if (!account.profileId) return false;
        const std::optional<Profile> profile = ref.watch(profileProvider(*account.profileId));
        return profile && ref.watch(isUpdatingProvider(profile->updatingKey()));
    }};

// Builds the refresh button from the state at the time of the call. It reads without watching, so
// the caller must ask again when the state changes; SimpleLinesContent does so through
// updatingSub_. During an update the button shows loading and has no handler, which prevents a
// second start.
std::optional<vessa::IconButtonData> platformSubscriptionUpdateAction(QWidget*,
                                                                      ProviderContainer& container) {
    const bool updating = container.read(platformSubscriptionUpdatingProvider);
    vessa::IconButtonData data;
    data.glyph = PlatformAccountGlyphs::refresh();
    data.tooltip = qs(currentAppLocalizations().platformUpdateSubscription());
    data.isLoading = updating;
    if (!updating) {
        ProviderContainer* c = &container;
        data.onPressed = std::make_shared<const std::function<void()>>(
            [c] { detachFor(TaskGuard::process(), c->notifier(platformAccountProvider).refresh()); });
    }
    return data;
}

// Scaffold and content need each other: the content takes the scaffold's pointer to fill the bar,
// so the scaffold is made first with an empty body and receives the content afterwards.
QWidget* createSimpleLinesView(ProviderContainer& container, QWidget* parent) {
    ScaffoldParams params;
    params.body = new QWidget();
    params.title = qs(currentAppLocalizations().simpleLines());
    auto* scaffold = new Scaffold(std::move(params), parent);
    auto* content = new SimpleLinesContent(container, scaffold);
    // Read again after the content exists, because its constructor has already set the gauge and
    // actions through updateChrome(); reusing the first parameters would drop them.
    ScaffoldParams withBody = scaffold->params();
    withBody.body = content;
    scaffold->setParams(std::move(withBody));
    scaffold->setObjectName("simple-lines-view");
    return scaffold;
}

} // namespace orbelle
