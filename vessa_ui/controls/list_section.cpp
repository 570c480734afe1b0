/*
 * Builds list sections, a header or gap, a column of rows and an optional footer, and draws the
 * hairlines between rows. A group gives each row its position, from which an item derives its
 * card's corners and whether it has a line below it. Card and separator share one states
 * controller, so a press or key-driven focus hides the line under that row and, through a
 * neighbour lookup, the one above it. Lines are snapped to device pixels when painted, then
 * compared after the frame with where the row ended up and repainted if it settled elsewhere.
 * Items refresh on position changes, on reparenting and on first show, since they may be built
 * before they have a parent.
 */
#include "vessa_ui/controls/list_section.h"

#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/divider.h"
#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/foundation/widget_state.h"
#include "vessa_ui/text/measure.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/metrics.h"

#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {
// Bounds both the climb to the shared column and the descent into a sibling, so deep nesting ends
// the search without a result.
constexpr int kSeparatorSearchDepth = 32;
// The least height of the header's inner area; a taller title grows it.
constexpr double kSectionHeight = 36;

// Separators now taking part in pixel checks, as plain pointers. Entries are removed on hide and
// on destruction, which keeps the list free of dangling pointers.
std::vector<ListRowSeparator*>& watchedSeparators() {
    static std::vector<ListRowSeparator*> rows;
    return rows;
}
// True from asking for a check until it runs, so that many lines painted in one frame share one
// callback.
bool separatorCheckPending = false;

// Queues one alignment check for after the frame; does nothing when no separator is watched.
void requestSeparatorCheck() {
    if (watchedSeparators().empty()) return;
    // A clock replaced while the check waited (tests) dropped it: ask again.
    if (separatorCheckPending && FrameClock::instance().postFrameCallbackCount() > 0) return;
    separatorCheckPending = true;
    FrameClock::instance().addPostFrameCallback([] {
        // Cleared before the check runs, because the check may need to queue the next one itself.
        separatorCheckPending = false;
        ListRowSeparator::checkPixelAlignment();
    });
}

QVBoxLayout* sectionColumn(QWidget* host) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
} // namespace

// The single row is tested first, as its index 0 is both first and last. With length 3, indices 0,
// 1 and 2 give start, middle and end.
ItemPosition itemPositionFor(int index, int length) {
    if (length == 1) return ItemPosition::startAndEnd;
    if (index == length - 1) return ItemPosition::end;
    if (index == 0) return ItemPosition::start;
    return ItemPosition::middle;
}

// Rounds just the outer corners of a group: a start row gets 24 on top and 0 below, a middle row 0
// on both, a lone row 24 on both.
BorderRadius listItemRadiusOf(ItemPosition position) {
    const bool top = position == ItemPosition::start || position == ItemPosition::startAndEnd;
    const bool bottom = position == ItemPosition::end || position == ItemPosition::startAndEnd;
    return AppRadius::vertical(top ? 24 : 0, bottom ? 24 : 0);
}

namespace separator_rules {
// A whole number of device pixels, at least one, converted back to logical units. At a ratio of 1
// this is 1; at 2, round(1.5) = 2 pixels, again 1; at 3, round(2.25) = 2 pixels, or about 0.67.
double thickness(double dpr) {
    return std::max(1.0, std::round(0.75 * dpr)) / dpr;
}

std::optional<double> pixelOverhang(double globalBottom, double dpr) {
    const double y = globalBottom * dpr;
    if (!std::isfinite(y)) return std::nullopt;
    return y - std::floor(y + 0.001);
}

// The line runs from the title's leading edge, or the row's edge without a title, to the end
// indent, mirrored for right-to-left.
QRectF lineRect(QSizeF size, const std::optional<QRectF>& start, bool rtl, double dpr, double overhang) {
    double left = 0, right = 0;
    if (!rtl) {
        left = start ? start->left() : 0;
        right = size.width() - endIndent;
    } else {
        left = endIndent;
        right = start ? start->right() : size.width();
    }
    // The overhang is in device pixels, hence the division. With height 56, ratio 2 and overhang
    // 0.5 the line spans 54.75 to 55.75, ending on a pixel boundary.
    const double bottom = size.height() - overhang / dpr;
    const double top = bottom - thickness(dpr);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
} // namespace separator_rules

// ---- group and section ----

ListGroup::ListGroup(const std::vector<QWidget*>& rows, QWidget* parent) : QWidget(parent) {
    setObjectName("list-group");
    QVBoxLayout* column = sectionColumn(this);
    const int n = int(rows.size());
    for (int i = 0; i < n; ++i) {
        QWidget* row = rows[std::size_t(i)];
        // Attached before the row joins the column, so an item that reacts to its new parent can
        // already look up its position.
        new ItemPositionProvider(itemPositionFor(i, n), row);
        column->addWidget(row);
        rows_.emplace_back(row);
    }
}

ListGroup* generateGroup(const std::vector<QWidget*>& rows) {
    return new ListGroup(rows);
}

// Returns a section without a parent, so the caller must place or delete it. With no rows the
// title, gap and footer are left out, but the empty group is still added.
QWidget* generateSection(const std::vector<QWidget*>& rows, const std::optional<QString>& title,
                         const std::optional<QString>& footer) {
    auto* section = new QWidget;
    section->setObjectName("list-section");
    QVBoxLayout* column = sectionColumn(section);
    if (!rows.empty()) {
        if (title)
            column->addWidget(new ListHeader(*title));
        else
            column->addWidget(new ListSectionGap);
    }
    column->addWidget(generateGroup(rows));
    if (!rows.empty() && footer) column->addWidget(new ListFooter(*footer));
    // Takes up spare height below the content, so that the rows need not stretch.
    column->addStretch(0);
    return section;
}

// ---- header, footer, gap ----

ListHeader::ListHeader(const QString& title, QWidget* parent)
    : QWidget(parent), title_(new Text(title, this)) {
    setObjectName("list-header");
    setAccessibleName(title);
    installKitAccessibility();
    title_->setMaxLines(2);
    title_->setOverflow(TextOverflow::ellipsis);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    restyle();
}

// Shrinks the list's header padding by the space a section button would have above and below one
// line of text, so title and button line up. With a button of 36 and a line of 20 the inset is 8:
// a top of 24 becomes 16, and a bottom of 8 would become 0 but is held at 6.
QMarginsF ListHeader::headerPadding() const {
    const QMarginsF p = listHeaderPaddingOf(this);
    double line = AppTextStyle::headline.lineHeight;
    // The measured line height needs a measure scope above this widget; without one the style's
    // nominal line height stands.
    if (Scope::nearest(this, MeasureScope::scopeKind()))
        line = MeasureScope::of(this).textHeight(AppTextStyle::headline);
    const double inset = (tonalButtonMetrics(TonalButtonSize::section).height - line) / 2;
    return QMarginsF(p.left(), std::max(0.0, p.top() - inset), p.right(), std::max(6.0, p.bottom() - inset));
}

KitAccessibleInfo ListHeader::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::Heading;
    return info;
}

// Must use the same padding, text width and minimum inner height as resizeEvent, or the title
// would not fit the height reported here. Too narrow a width is clamped to a text width of 0.
int ListHeader::heightForWidth(int width) const {
    const QMarginsF p = headerPadding();
    const int textWidth = std::max(0, int(width - p.left() - p.right()));
    const double inner = std::max(kSectionHeight, double(title_->heightForWidth(textWidth)));
    return int(std::ceil(p.top() + inner + p.bottom()));
}

QSize ListHeader::sizeHint() const {
    const QMarginsF p = headerPadding();
    const int w = int(std::ceil(title_->sizeHint().width() + p.left() + p.right()));
    return {w, heightForWidth(w)};
}

// The width may shrink to nothing, but the height is that of the text wrapped at the current
// width, or at the preferred width while there is none.
QSize ListHeader::minimumSizeHint() const {
    return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

// A 20 tall title in the 36 area starts 8 below the top padding. The rectangle is rounded
// outwards, so fractions do not cut into the text.
void ListHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QMarginsF p = headerPadding();
    const int textWidth = std::max(0, int(width() - p.left() - p.right()));
    const int textHeight = title_->heightForWidth(textWidth);
    const double inner = std::max(kSectionHeight, double(textHeight));
    // Centred on the 36 line, like the row of buttons it may stand beside.
    title_->setGeometry(
        QRectF(p.left(), p.top() + (inner - textHeight) / 2, textWidth, textHeight).toAlignedRect());
}

// Also asks for a new layout, since the style can change the text's height.
void ListHeader::restyle() {
    title_->setStyle(AppTextStyle::headline.of(this).withColor(colorScheme(this).onSurfaceVariant));
    updateGeometry();
}

// Show is included because generateSection creates the header without a parent; the constructor's
// styling could not yet see the theme it ends up under.
bool ListHeader::event(QEvent* event) {
    if (event->type() == Theme::changeEventType() || event->type() == MeasureScope::changeEventType() ||
        event->type() == MediaQuery::changeEventType() || event->type() == QEvent::Show)
        restyle();
    return QWidget::event(event);
}

ListFooter::ListFooter(const QString& footer, QWidget* parent)
    : QWidget(parent), label_(new Text(footer, this)) {
    setObjectName("list-footer");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    restyle();
}

// Side and top padding scale with the metrics factor; nothing is added below the text.
QMarginsF ListFooter::footerPadding() const {
    const double s = mAp(this);
    return QMarginsF(16 * s, 8 * s, 16 * s, 0);
}

int ListFooter::heightForWidth(int width) const {
    const QMarginsF p = footerPadding();
    const int textWidth = std::max(0, int(width - p.left() - p.right()));
    return int(std::ceil(p.top() + label_->heightForWidth(textWidth) + p.bottom()));
}

QSize ListFooter::sizeHint() const {
    const QMarginsF p = footerPadding();
    const int w = int(std::ceil(label_->sizeHint().width() + p.left() + p.right()));
    return {w, heightForWidth(w)};
}

QSize ListFooter::minimumSizeHint() const {
    return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

// Repeats the arithmetic of heightForWidth, so the two must change together.
void ListFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QMarginsF p = footerPadding();
    const int textWidth = std::max(0, int(width() - p.left() - p.right()));
    label_->setGeometry(
        QRectF(p.left(), p.top(), textWidth, label_->heightForWidth(textWidth)).toAlignedRect());
}

void ListFooter::restyle() {
    label_->setStyle(listCaptionStyle(this));
    updateGeometry();
}

bool ListFooter::event(QEvent* event) {
    if (event->type() == Theme::changeEventType() || event->type() == MediaQuery::changeEventType() ||
        event->type() == QEvent::Show)
        restyle();
    return QWidget::event(event);
}

ListSectionGap::ListSectionGap(QWidget* parent) : QWidget(parent) {
    setObjectName("list-section-gap");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Stands in for a header's top padding when a section has no title, rounded to whole units.
QSize ListSectionGap::sizeHint() const {
    return {0, int(std::round(listHeaderPaddingOf(this).top()))};
}

// ---- separator ----

ListRowSeparator::ListRowSeparator(DecorationListItem* item) : QWidget(item), item_(item) {
    setObjectName("list-row-separator");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&FocusMovedByKey::instance(), &FocusMovedByKey::movedChanged, this,
            &ListRowSeparator::recomputeHighlight);
    watch();
}

ListRowSeparator::~ListRowSeparator() {
    unwatch();
}

// The flag keeps a separator from being listed twice: the constructor registers it and a later
// Show asks again.
void ListRowSeparator::watch() {
    if (watched_) return;
    watched_ = true;
    watchedSeparators().push_back(this);
}

void ListRowSeparator::unwatch() {
    if (!watched_) return;
    watched_ = false;
    std::erase(watchedSeparators(), this);
}

std::size_t ListRowSeparator::watchedCount() {
    return watchedSeparators().size();
}

void ListRowSeparator::setSeparated(bool separated) {
    const bool changed = separated != separated_;
    separated_ = separated;
    // Always repainted while separated: the row below may have changed.
    if (changed || separated) update();
}

void ListRowSeparator::setEmphasized(bool emphasized) {
    if (emphasized == emphasized_) return;
    emphasized_ = emphasized;
    recomputeHighlight();
}

// Drops the connection to the former controller first, so its changes no longer reach this
// separator. Null is allowed and leaves emphasis as the sole source of highlight.
void ListRowSeparator::setStates(WidgetStatesController* states) {
    if (states == states_) return;
    disconnect(statesConnection_);
    states_ = states;
    if (states)
        statesConnection_ =
            connect(states, &WidgetStatesController::changed, this, &ListRowSeparator::recomputeHighlight);
    recomputeHighlight();
}

// A row is highlighted while selected, while pressed, or while focused if the focus was moved by
// key.
void ListRowSeparator::recomputeHighlight() {
    bool on = emphasized_;
    if (states_) {
        on = on || states_->contains(WidgetState::pressed) ||
             (states_->contains(WidgetState::focused) && FocusMovedByKey::instance().moved());
    }
    if (on == highlighted_) return;
    highlighted_ = on;
    update();
    // The line above this row belongs to the previous separator, which leaves it out while this
    // row is highlighted; it has to repaint as well.
    if (ListRowSeparator* previous = neighbour(false)) previous->update();
}

// Finds the separator of the row before or after this one, or null. Rows may sit inside wrappers,
// so it climbs to the first layout holding several items, steps sideways there, then descends into
// the sibling.
ListRowSeparator* ListRowSeparator::neighbour(bool next) const {
    // Climb to the row's slot in a multi-child parent.
    const QWidget* node = item_;
    int steps = 0;
    QWidget* parent = node->parentWidget();
    while (parent &&
           !(parent->layout() && parent->layout()->count() > 1 && parent->layout()->indexOf(node) >= 0)) {
        if (++steps >= kSeparatorSearchDepth) return nullptr;
        node = parent;
        parent = node->parentWidget();
    }
    if (!parent) return nullptr;
    QLayout* layout = parent->layout();
    const int index = layout->indexOf(node);
    QWidget* sibling = nullptr;
    // Spacers are stepped over, while a nested layout ends the search with no neighbour.
    for (int i = index + (next ? 1 : -1); i >= 0 && i < layout->count(); i += next ? 1 : -1) {
        if (QWidget* w = layout->itemAt(i)->widget()) {
            sibling = w;
            break;
        }
        if (layout->itemAt(i)->spacerItem()) continue;
        break;
    }
    // Descend through single children.
    for (int depth = 0; sibling && depth < kSeparatorSearchDepth; ++depth) {
        // Tested before counting children, because an item itself has more than one: its card and
        // its separator.
        if (auto* item = qobject_cast<DecorationListItem*>(sibling)) return item->separator();
        const QList<QWidget*> children =
            sibling->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // With no child, or several, it is unclear which row would adjoin, so the sibling counts
        // as having no separator.
        if (children.size() != 1) return nullptr;
        sibling = children.front();
    }
    return nullptr;
}

// Measured at the separator's bottom edge in window coordinates, so it changes when an ancestor
// moves the row, even if the row's own geometry does not.
std::optional<double> ListRowSeparator::overhangNow() const {
    const double dpr = MediaQuery::of(this).devicePixelRatio;
    const QWidget* top = window();
    const double bottom = mapTo(top, QPointF(0, height())).y();
    return separator_rules::pixelOverhang(bottom, dpr);
}

// The line to paint now, or none when the row has no line or when this row or the next is
// highlighted.
std::optional<QRectF> ListRowSeparator::currentLine() const {
    if (!separated_ || highlighted_) return std::nullopt;
    if (ListRowSeparator* next = neighbour(true); next && next->highlighted()) return std::nullopt;
    std::optional<QRectF> start;
    // The title's rectangle is mapped to the item, whose coordinates match the separator's because
    // place() gives the separator the item's full rectangle.
    if (ListRow* row = item_->row())
        if (QWidget* title = row->slot(ListRowSlot::title))
            start = QRectF(QRectF(title->rect()).translated(title->mapTo(item_, QPoint())));
    const double dpr = MediaQuery::of(this).devicePixelRatio;
    return separator_rules::lineRect(QSizeF(size()), start, layoutDirection() == Qt::RightToLeft, dpr,
                                     overhangNow().value_or(0));
}

void ListRowSeparator::paintEvent(QPaintEvent*) {
    // Reset before the early return, so that a separator which paints no line is skipped by later
    // checks.
    paintedOverhang_.reset();
    repaintRequested_ = false;
    const std::optional<QRectF> line = currentLine();
    if (!line) return;
    // Remembers the offset this line was drawn for; realign() compares it with the current one
    // after the frame.
    paintedOverhang_ = overhangNow().value_or(0);
    QPainter painter(this);
    painter.fillRect(*line, Divider::colorOf(this));
    requestSeparatorCheck();
}

// Returns whether another check is needed. A new offset must be seen in two checks running before
// it causes a repaint, so a moving row is not repainted at each step. Painted at 0 and now at 0.5,
// the first check stores 0.5, the second requests the repaint; if the second finds 0.25, that is
// stored and the wait starts over.
bool ListRowSeparator::realign() {
    if (!paintedOverhang_) return false;
    const std::optional<double> now = overhangNow();
    if (!now) return false;
    if (std::abs(*now - *paintedOverhang_) < 0.01) {
        pendingOverhang_.reset();
        return false;
    }
    if (pendingOverhang_ && std::abs(*now - *pendingOverhang_) < 0.01) {
        // The repaint is already on its way, and paintEvent clears the flag and queues the next
        // check, so this one need not go on.
        if (repaintRequested_) return false;
        repaintRequested_ = true;
        ++realignCount_;
        update();
        return true;
    }
    pendingOverhang_ = now;
    return true;
}

// Runs after a frame and queues itself again for as long as a row is still settling.
void ListRowSeparator::checkPixelAlignment() {
    std::vector<ListRowSeparator*>& rows = watchedSeparators();
    if (rows.empty()) return;
    // Frames still coming (an animation, a fling): wait until they stop.
    if (FrameClock::instance().hasTickers()) {
        requestSeparatorCheck();
        return;
    }
    bool again = false;
    // Works on a copy, so a change to the watched list during the loop cannot invalidate the
    // iteration.
    const std::vector<ListRowSeparator*> snapshot = rows;
    // realign() stands before the `or`, so it runs for each row even after an earlier one has
    // asked for another check.
    for (ListRowSeparator* row : snapshot)
        again = row->realign() || again;
    if (again) requestSeparatorCheck();
}

// Hidden separators leave the watched list, so they cost nothing in checks and do not keep them
// going.
bool ListRowSeparator::event(QEvent* event) {
    if (event->type() == QEvent::Show) watch();
    if (event->type() == QEvent::Hide) unwatch();
    return QWidget::event(event);
}

// ---- item ----

DecorationListItem::DecorationListItem(const DecorationListItemParams& params, QWidget* parent)
    : QWidget(parent), params_(params), states_(new WidgetStatesController({}, this)) {
    setObjectName("decoration-list-item");
    // The row is made first because the card takes it as content, and the separator before
    // follow(), which updates it.
    row_ = new ListRow({.leading = params.leading,
                        .title = params.title,
                        .subtitle = params.subtitle,
                        .trailing = params.trailing,
                        .padding = params.padding,
                        .minVerticalPadding = params.minVerticalPadding});
    card_ = new Card(CardParams{}, this);
    // The card spans the row's whole width, as a group's rows do.
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card_->setContent(row_);
    separator_ = new ListRowSeparator(this);
    // The same controller goes to the card in follow(), which is how the card's pressed and
    // focused states reach the line.
    separator_->setStates(states_);
    separator_->setEmphasized(params.selected);
    follow();
}

DecorationListItem::~DecorationListItem() {
    // The separator goes first: it reads the row while it is told of changes.
    delete separator_;
    // follow() tests this pointer before using it.
    separator_ = nullptr;
}

void DecorationListItem::setSelected(bool selected) {
    if (selected == params_.selected) return;
    params_.selected = selected;
    follow();
}

void DecorationListItem::setError(bool error) {
    if (error == params_.error) return;
    params_.error = error;
    follow();
}

// Brings card and separator in line with the parameters and the position in the group. Without a
// position the card is rounded at both ends, yet the line is still drawn.
void DecorationListItem::follow(bool rebuild) {
    auto* provider = ItemPositionProvider::of(this);
    position_ = provider ? std::optional(provider->position()) : std::nullopt;
    const ItemPosition position = position_.value_or(ItemPosition::startAndEnd);
    CardParams card;
    card.onPressed = params_.onTap;
    card.inert = !params_.onTap;
    card.selected = params_.selected;
    card.destructive = params_.error;
    card.padding = QMarginsF(0, 0, 0, 0);
    card.childFills = true;
    card.shape = AppShape::of(listItemRadiusOf(position));
    card.statesController = states_;
    // The card is updated just when something differs or a rebuild is forced. Callbacks cannot be
    // compared, so for onPressed only its presence counts.
    if (rebuild || !(card_->cardParams().shape == card.shape) ||
        card_->cardParams().selected != card.selected ||
        card_->cardParams().destructive != card.destructive ||
        bool(card_->cardParams().onPressed) != bool(card.onPressed) || !card_->cardParams().childFills)
        card_->setCardParams(card);
    const bool separated =
        !position_ || (*position_ != ItemPosition::end && *position_ != ItemPosition::startAndEnd);
    if (separator_) {
        separator_->setSeparated(separated);
        separator_->setEmphasized(params_.selected);
    }
}

// Both children cover the full item; raising the separator keeps its line above the card's
// surface.
void DecorationListItem::place() {
    card_->setGeometry(rect());
    separator_->setGeometry(rect());
    separator_->raise();
}

void DecorationListItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
    // The row above hides its line because of this highlight, so it repaints along with the new
    // geometry.
    if (separator_->highlighted())
        if (ListRowSeparator* previous = separator_->neighbour(false)) previous->update();
}

bool DecorationListItem::event(QEvent* event) {
    // A new position changes both the corner radii and whether there is a line.
    if (event->type() == ItemPositionProvider::changeEventType()) follow();
    // Built before being placed: the card takes the theme it shows under.
    if (event->type() == QEvent::ParentChange || (event->type() == QEvent::Show && !shown_)) follow(true);
    // Set after the test above, so the forced rebuild on Show happens once; later shows skip it.
    if (event->type() == QEvent::Show) shown_ = true;
    // The item has no layout of its own, so a changed size hint in the card has to be passed on to
    // the parent by hand.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

// The size comes from the card alone, as the separator is an overlay and takes no space.
QSize DecorationListItem::sizeHint() const {
    return card_->sizeHint();
}
QSize DecorationListItem::minimumSizeHint() const {
    return card_->minimumSizeHint();
}
int DecorationListItem::heightForWidth(int width) const {
    return card_->heightForWidth(width);
}

} // namespace vessa
