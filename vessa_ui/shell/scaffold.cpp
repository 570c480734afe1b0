/*
 * Lays out a page or sheet around a body that runs beneath a floating bar. VessaScaffold builds
 * its widget tree once, from the kind of sheet it finds itself in, then repeats two steps whenever
 * the surroundings change: updateScopes turns outer padding and bar sizes into insets and
 * publishes them to the body through scopes, and relayout places the widgets from those insets.
 * The scopes have to be refreshed first, because relayout reads the stored bar extent.
 * AppBarClearance and FocusClearOfBar serve content inside the body, the one by shifting it below
 * the bar, the other by scrolling a focused field into view.
 */
#include "vessa_ui/shell/scaffold.h"
#include "vessa_ui/foundation/fill_host.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/sheet_cover.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/shell/bar_item_presence.h"
#include "vessa_ui/shell/sheet_header.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"

#include <QApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vessa {

// Without a provider every flag stays false, so the scaffold behaves as a full page. A sheet type
// other than page, bottomSheet or formSheet sets isSheet alone and is therefore laid out like a
// page too.
ScaffoldSurface ScaffoldSurface::of(const QWidget* context) {
    ScaffoldSurface s;
    s.provider = SheetProvider::of(context);
    if (!s.provider) return s;
    const SheetType type = s.provider->type();
    s.isSheet = type != SheetType::page;
    s.isCardSheet = type == SheetType::bottomSheet || type == SheetType::formSheet;
    s.isBottomSheet = type == SheetType::bottomSheet;
    return s;
}

// On a page with top padding 24 and a bar of 56, barExtent and barRoom are both 80; without a bar
// both are 0, whatever the padding. In a card sheet barExtent is 0 and barRoom is 68, even with no
// bar. An outer bottom inset of 10 with a bottom bar gives 74.
ScaffoldInsets scaffoldInsetsOf(const ScaffoldInsetsInput& in) {
    ScaffoldInsets out;
    if (!in.cardSheet && in.barHeight) out.barExtent = in.topPadding + *in.barHeight;
    out.barRoom = in.cardSheet ? kScaffoldSheetBarRoom : out.barExtent;
    out.bottomInset = in.outerBottomInset + (in.hasBottomBar ? kScaffoldBottomBarRoom : 0);
    return out;
}

// ---- clearance ----

AppBarClearance::AppBarClearance(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    MediaQueryData data = MediaQuery::of(this);
    media_ = new MediaQuery(data, this);
    new FloatingBarScope(0.0, this);
    if (child_) child_->setParent(this);
    relayout();
}

// Rounds the inset up while relayout rounds it to nearest, so the hint does not fall short: an
// inset of 56.4 asks for 57 extra pixels and moves the child by 56.
QSize AppBarClearance::sizeHint() const {
    const QSize hint = child_ ? child_->sizeHint() : QSize();
    return QSize(hint.width(), hint.height() + int(std::ceil(inset_)));
}

// Changes from scopes hosted on this widget are ignored, because relayout writes to one of them
// itself and would otherwise answer its own update.
bool AppBarClearance::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange ||
        ((type == MediaQuery::changeEventType() || type == FloatingBarScope::changeEventType() ||
          type == SheetProvider::changeEventType()) &&
         static_cast<ScopeChangeEvent*>(event)->scope()->host() != this))
        relayout();
    return QWidget::event(event);
}

void AppBarClearance::resizeEvent(QResizeEvent*) {
    relayout();
}

void AppBarClearance::relayout() {
    // Read above this widget: its own scopes reset the values for the child.
    QWidget* above = parentWidget();
    inset_ = above ? appBarInset(above) : appBarInset(nullptr);
    MediaQueryData data = above ? MediaQuery::of(above) : MediaQueryData();
    // The inset already moves the child down, so a top padding left in place would make it clear
    // the same area twice.
    data.padding.setTop(0);
    media_->setData(data);
    if (child_)
        child_->setGeometry(0, int(std::round(inset_)), width(),
                            std::max(0, height() - int(std::round(inset_))));
}

// ---- keyboard focus clear of the bar ----

FocusClearOfBar::FocusClearOfBar(double barRoom, QWidget* child, QWidget* parent)
    : QWidget(parent), barRoom_(barRoom), child_(child) {
    // Keeps the key-or-pointer tracker listening while this lives.
    new RemoteFocusAdapter(this);
    if (child_) child_->setParent(this);
    // The signal is application-wide, so every living instance hears every focus change and has to
    // sort out its own in the handler.
    connect(qApp, &QApplication::focusChanged, this, &FocusClearOfBar::onFocusChanged);
}

FocusClearOfBar::~FocusClearOfBar() {
    // The base destructor deletes the children; a focused one hands the focus on then, and the
    // signal must not reach this half-destroyed object.
    disconnect(qApp, &QApplication::focusChanged, this, &FocusClearOfBar::onFocusChanged);
}

void FocusClearOfBar::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

namespace {
// The search starts at the widget itself and climbs, so with nested instances the inner one is
// found first and the outer ones stay idle.
FocusClearOfBar* nearestFocusClear(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* f = qobject_cast<FocusClearOfBar*>(const_cast<QWidget*>(p))) return f;
    return nullptr;
}
} // namespace

void FocusClearOfBar::onFocusChanged(QWidget*, QWidget* now) {
    if (!now || !FocusMovedByKey::instance().moved() || nearestFocusClear(now) != this) return;
    QPointer<QWidget> focused(now);
    QPointer<FocusClearOfBar> self(this);
    // The scroll waits until after the frame so that positions are measured once layout has caught
    // up. Either widget may be deleted in the meantime, hence the two guarded pointers.
    FrameClock::instance().addPostFrameCallback([self, focused] {
        if (self && focused) self->reveal(focused);
    });
}

void FocusClearOfBar::reveal(QWidget* focused) {
    Scrollable* scrollable = Scrollable::maybeOf(focused);
    // A horizontal scroller cannot move the field down from under the bar, so the climb goes on to
    // the next scroller outside it.
    while (scrollable && scrollable->axis() == Axis::horizontal)
        scrollable = Scrollable::maybeOf(scrollable);
    if (!scrollable || !scrollable->position()) return;
    // Global coordinates let widgets with different parents be compared. With this widget's top at
    // 100 and barRoom 80, the bar ends at 180; a field at 150 overlaps by 30, so a scroll offset
    // of 200 becomes 170.
    const double barBottom = mapToGlobal(QPointF(0, 0)).y() + barRoom_;
    const double overlap = barBottom - focused->mapToGlobal(QPointF(0, 0)).y();
    // A scroller that starts at or below the bar's lower edge has no visible part under it, so it
    // is left alone.
    if (overlap <= 0 || scrollable->mapToGlobal(QPointF(0, 0)).y() >= barBottom) return;
    ScrollPosition* position = scrollable->position();
    position->jumpTo(
        std::clamp(position->pixels() - overlap, position->minScrollExtent(), position->maxScrollExtent()));
}

// ---- scaffold ----

VessaScaffold::VessaScaffold(const VessaScaffoldParams& params, QWidget* parent)
    : QWidget(parent), params_(params) {
    setObjectName("vessa-scaffold");
    build();
}

VessaScaffold::~VessaScaffold() = default;

void VessaScaffold::build() {
    const ScaffoldSurface surface = ScaffoldSurface::of(this);
    // The surface is looked up through the parents, so the scaffold must be constructed inside its
    // sheet. Later parent changes refresh insets and geometry but do not decide card_ or hug_
    // again.
    card_ = surface.isCardSheet;
    hug_ = card_ && !SheetOverhangScope::fillsDetentOf(this);
    const ColorScheme& scheme = colorScheme(this);

    auto* background = new Surface(this);
    background->setColor(card_ ? colorOf(SurfaceLevel::page, scheme)
                               : Theme::of(this).scaffoldBackgroundColor());
    if (card_ && hug_ && surface.isBottomSheet) {
        background->setShape(AppShape::of(bottomSheetRadiusOf(this)));
        background->setClipBehavior(Clip::antiAlias);
    }
    surface_ = background;

    // Pages and card sheets that fill their detent get a frame that can shrink for the keyboard. A
    // hugging card puts its body straight on the surface, so bodyMedia_ stays null there.
    const bool frame = !card_ || !hug_;
    if (frame) {
        frameBody_ = new QWidget(surface_);
        bodyMedia_ = new MediaQuery(MediaQuery::of(this), frameBody_);
    }
    QWidget* bodyParent = frame ? frameBody_ : surface_;
    content_ = new QWidget(bodyParent);
    content_->setObjectName("scaffold-content");
    new FloatingBarScope(0.0, content_);
    new TopInsetScope(TopInsetScope::of(this), content_);
    // Attached only with a bottom bar; updateScopes tests the same condition before it casts and
    // writes to this scope.
    if (params_.bottomBar) new BottomInsetScope(0.0, content_);

    QWidget* body = params_.body ? params_.body : new QWidget;
    focusClear_ = new FocusClearOfBar(0, body, content_);
    keepFillingHost(content_, focusClear_);
    if (params_.bottomBar)
        foot_ = new BarItemPresence(BarItemPresence::Kind::foot, params_.bottomBar, bodyParent);

    if (!card_ && params_.appBar) {
        barHost_ = new QWidget(surface_);
        barHost_->setObjectName("scaffold-bar-slot");
        barMedia_ = new MediaQuery(MediaQuery::of(this), barHost_);
        params_.appBar->setParent(barHost_);
        if (auto* bar = qobject_cast<ScaffoldBar*>(params_.appBar)) {
            // The strip moves to the surface so it can hang below the bar slot without being cut
            // off by it. Qt hides a widget when its parent changes, so it must be shown again.
            bar->loadingStrip()->setParent(surface_);
            bar->loadingStrip()->show();
        }
    }
    if (card_) {
        // The sheet's own toolbar carries the bar; the footer goes under the body.
        QWidget* toolBar = params_.appBar ? new SheetToolBar(params_.appBar, surface.isBottomSheet) : nullptr;
        QWidget* header =
            new FloatingHeaderBody(colorOf(SurfaceLevel::page, scheme), toolBar, content_, foot_, bodyParent);
        // The header now holds the bottom bar, and a null foot_ keeps relayout from placing it as
        // well.
        foot_ = nullptr;
        sheetBody_ = new QWidget(bodyParent);
        sheetHeader_ = header;
        header->setParent(sheetBody_);
        if (params_.footer) params_.footer->setParent(sheetBody_);
    } else if (params_.footer) {
        params_.footer->hide(); // footers are for sheets
    }
    // Must come last: it writes to the scopes attached above and replaces the zero bar room given
    // to focusClear_.
    updateScopes();
}

void VessaScaffold::updateScopes() {
    const MediaQueryData outer = MediaQuery::of(this);
    std::optional<double> barHeight;
    if (params_.appBar) {
        if (auto* bar = qobject_cast<ScaffoldBar*>(params_.appBar))
            barHeight = bar->preferredHeight();
        else
            barHeight = params_.appBar->sizeHint().height();
    }
    insets_ = scaffoldInsetsOf({.topPadding = outer.padding.top(),
                                .barHeight = barHeight,
                                .cardSheet = card_,
                                .outerBottomInset = BottomInsetScope::of(this),
                                .hasBottomBar = params_.bottomBar != nullptr});
    if (bodyMedia_) {
        MediaQueryData body = outer;
        // Scrolling content can then start below the bar while its viewport still reaches beneath
        // it. Card sheets keep the outer value, which relayout applies as a safe area.
        if (!card_) body.padding.setTop(insets_.barExtent);
        bodyMedia_->setData(body);
    }
    if (barMedia_) {
        MediaQueryData bar = outer;
        bar.padding.setBottom(0);
        barMedia_->setData(bar);
    }
    static_cast<FloatingBarScope*>(Scope::attachedTo(content_, FloatingBarScope::scopeKind()))
        ->setValue(insets_.barRoom);
    static_cast<TopInsetScope*>(Scope::attachedTo(content_, TopInsetScope::scopeKind()))
        ->setValue(TopInsetScope::of(this));
    if (params_.bottomBar)
        static_cast<BottomInsetScope*>(Scope::attachedTo(content_, BottomInsetScope::scopeKind()))
            ->setValue(insets_.bottomInset);
    focusClear_->setBarRoom(insets_.barRoom);
}

QSize VessaScaffold::sizeHint() const {
    // A height that depends on width is used once a width is known; before that the plain hint
    // serves. A body of 300 with a footer of 56 gives 356, with nothing added for the bar.
    if (hug_ && sheetBody_) {
        // The bar floats over the body, which makes room for it itself: the body's height is the
        // sheet's, above the footer.
        QWidget* body = focusClear_ ? focusClear_->child() : nullptr;
        const QSize hint = body ? body->sizeHint() : QSize();
        int height =
            body && body->hasHeightForWidth() && width() > 0 ? body->heightForWidth(width()) : hint.height();
        height = std::max(0, height);
        const int footer = params_.footer ? params_.footer->sizeHint().height() : 0;
        return QSize(std::max(0, hint.width()), height + footer);
    }
    return QWidget::sizeHint();
}

bool VessaScaffold::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Scopes inside the scaffold are the ones updateScopes writes to, so their changes are skipped
    // to avoid a loop.
    if ((type == MediaQuery::changeEventType() || type == BottomInsetScope::changeEventType() ||
         type == TopInsetScope::changeEventType()) &&
        !isAncestorOf(static_cast<ScopeChangeEvent*>(event)->scope()->host())) {
        updateScopes();
        relayout();
    } else if (type == QEvent::ParentChange) {
        updateScopes();
        relayout();
    }
    return QWidget::event(event);
}

void VessaScaffold::resizeEvent(QResizeEvent*) {
    relayout();
}

void VessaScaffold::relayout() {
    // Setting child geometry can lead back here, and the nested call returns at once. The flag is
    // cleared at the very end, so an early return added in between would block all later layouts.
    if (relaying_) return;
    relaying_ = true;
    surface_->setGeometry(rect());
    const MediaQueryData outer = MediaQuery::of(this);
    const int w = width(), h = height();
    const int keyboard = int(std::round(outer.viewInsets.bottom()));
    // With a height of 800 and a keyboard of 300 the frame gets 500, which lifts the bottom bar
    // too. The app bar sits on the surface and does not move.
    if (frameBody_) frameBody_->setGeometry(0, 0, w, std::max(0, h - keyboard));
    QWidget* bodyParent = frameBody_ ? frameBody_ : surface_;
    const QRect area = bodyParent->rect();
    // Safe area: left and right; top only in card sheets; never the bottom.
    const int left = int(std::round(outer.padding.left())), right = int(std::round(outer.padding.right()));
    const int top = card_ ? int(std::round(outer.padding.top())) : 0;
    const QRect inner = area.adjusted(left, top, -right, 0);
    if (sheetBody_) {
        sheetBody_->setGeometry(inner);
        // The body above, the footer under it.
        const int footer =
            params_.footer ? std::max(params_.footer->sizeHint().height(), params_.footer->minimumHeight())
                           : 0;
        sheetHeader_->setGeometry(0, 0, inner.width(), std::max(0, inner.height() - footer));
        if (params_.footer) params_.footer->setGeometry(0, inner.height() - footer, inner.width(), footer);
    } else {
        content_->setGeometry(inner);
        focusClear_->setGeometry(content_->rect());
    }
    if (foot_) {
        const QSize hint = foot_->sizeHint();
        const bool expands = foot_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        // An expanding bar, or one without a usable hint, takes the full width. Otherwise it is
        // centred: a hint of 240 in an area of 400 starts at 80.
        const int fw = expands || hint.width() <= 0 ? area.width() : std::min(hint.width(), area.width());
        const int fh = foot_->hasHeightForWidth() ? foot_->heightForWidth(fw) : hint.height();
        foot_->setGeometry((area.width() - fw) / 2, area.height() - fh, fw, fh);
        foot_->raise();
    }
    if (barHost_) {
        const int extent = int(std::round(insets_.barExtent));
        barHost_->setGeometry(0, 0, w, extent);
        // Raised after the foot, and the strip after the bar, so that where they overlap the bar
        // covers the body and the strip stays visible.
        barHost_->raise();
        params_.appBar->setGeometry(barHost_->rect());
        if (auto* bar = qobject_cast<ScaffoldBar*>(params_.appBar)) {
            bar->loadingStrip()->setGeometry(0, extent, w, 3);
            bar->loadingStrip()->raise();
        }
    }
    relaying_ = false;
}

} // namespace vessa
