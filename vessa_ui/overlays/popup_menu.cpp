/*
 * Shows a popup menu as a stack of cards, one for the base list and one for each open submenu, and
 * a value text that cross-fades when it changes. `items_` and `steps_` are the source: `rebuild`
 * resolves them into `levels_` and makes the matching `cards_` and `views_`, which share one
 * index. `unfold_` runs from 0 to 1 while the top card opens and back while it folds, and each
 * change passes through `updateFrame` to the cards' looks and sizes. Pointer, carried press and
 * keyboard meet in `pressed_`, the highlighted row of the top card. Row taps then open a level,
 * fold it, toggle an item or close the menu.
 */
#include "vessa_ui/overlays/popup_menu.h"

#include "vessa_ui/controls/divider.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/liquid_glass_blur.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/effects/liquid_glass_style.h"
#include "vessa_ui/effects/source_picture_effect.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/foundation/simulation.h"
#include "vessa_ui/overlays/popup_menu_card.h"
#include "vessa_ui/overlays/popup_morph.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/emoji_text.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

// ---- constants and pure parts ----

GlyphPtr popupChevronGlyph() {
    // Points right and is the one chevron drawn: the row content mirrors it for right-to-left
    // layouts and turns it while its submenu opens.
    static const GlyphPtr glyph = std::make_shared<Glyph>(
        Glyph{{std::make_shared<GlyphPolyline>(
                  GlyphRole::line,
                  std::vector<GlyphVertex>{{8.75, 5.5, 0}, {15.25, 12, 0.4}, {8.75, 18.5, 0}}, false)},
              true});
    return glyph;
}

GlyphPtr popupCheckGlyph() {
    static const GlyphPtr glyph = std::make_shared<Glyph>(
        Glyph{{std::make_shared<GlyphPolyline>(
                  GlyphRole::line, std::vector<GlyphVertex>{{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}},
                  false)},
              false});
    return glyph;
}

// The 12 above and below a row's text don't grow with the text. Scale 1 gives 44, scale 1.5 gives
// 54.
double popupMenuRowExtent(double textScale) {
    return 24 + 20 * textScale;
}

// Seven and a half rows plus the card's padding of 8 at top and bottom: 7.5 × 44 + 16 = 346 at
// scale 1.
double popupMenuMaxHeight(double textScale) {
    return 7.5 * popupMenuRowExtent(textScale) + 16;
}

QColor popupRowHighlight(bool dark) {
    return dark ? QColor(204, 204, 204, 64) : QColor(188, 188, 188, 102);
}

// Follows the steps down from the base and stops at the first that no longer leads to an item with
// children, so the result has at least the base level and may be shorter than `steps` + 1. The
// levels point into `items`, which has to stay in place as long as they are used.
std::vector<PopupMenuLevel> resolvePopupMenuLevels(const std::vector<PopupMenuItem>& items,
                                                   const std::vector<PopupMenuStep>& steps) {
    std::vector<PopupMenuLevel> levels;
    levels.push_back(PopupMenuLevel{&items, nullptr, std::nullopt, 0, 160, 160, 280});
    for (const PopupMenuStep& step : steps) {
        // This reference is lost when `push_back` grows the vector, so everything needed from the
        // parent is read before that.
        const PopupMenuLevel& parent = levels.back();
        if (step.index < 0 || step.index >= int(parent.items->size())) break;
        const PopupMenuItem& item = (*parent.items)[std::size_t(step.index)];
        if (item.children.empty()) break;
        const double w = std::max(step.width, parent.minWidth);
        // The card starts 8 above the lifted row, its own padding, so the header lands on that
        // row. A row at 120 in a card 200 wide gives top 112, a starting width of 200 and then a
        // range of 224 to 280.
        levels.push_back(PopupMenuLevel{&item.children, &item, step, std::max(0.0, step.top - 8), w, w * 1.12,
                                        std::max(w * 1.12, 280.0)});
    }
    return levels;
}

// `depth` counts from the top card (0) downwards. The sink joins up between levels: a card at
// depth 1 with unfold 1 has sink 1, and so has the same card at depth 2 with unfold 0, so opening
// or folding another level makes no jump.
PopupMenuCardFrame popupMenuCardFrame(int depth, bool hasStep, double unfold, bool platterShows) {
    PopupMenuCardFrame f;
    const double u = std::clamp(unfold, 0.0, 1.0);
    const bool covered = depth > 0;
    f.p = hasStep ? std::clamp(u / 0.3, 0.0, 1.0) : 1.0;
    f.sink = covered ? depth - 1 + u : 0;
    // Halfway through the first submenu the base card has sink 0.5: scale 0.975, shadow strength
    // about 0.83 and dim 0.1. Strength stops falling at 1/6 and dim stops rising at 0.4.
    f.scale = std::max(0.0, 1 - 0.05 * f.sink);
    f.strength = covered ? std::max(1.0 / 6, 1 - f.sink / 3) : (hasStep ? u : 1.0);
    f.opacity = covered && platterShows ? 0 : 1;
    // Left unclamped, unlike `p` and the glass share, so the spring's overshoot past 1 reaches the
    // card.
    f.progress = hasStep ? unfold : 1;
    f.dimAlpha = std::min(0.4, 0.2 * f.sink);
    f.glassShare = hasStep ? std::clamp(unfold / 0.35, 0.0, 1.0) : 1.0;
    return f;
}

namespace {

double menuLerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// Scales its widget about an origin; at scale 1 the widget paints directly.
class MenuCardScaleEffect : public SourcePictureEffect {
public:
    using SourcePictureEffect::SourcePictureEffect;
    void set(double scale, QPointF origin) {
        if (scale == scale_ && origin == origin_) return;
        scale_ = scale;
        origin_ = origin;
        setEnabled(scale_ != 1.0);
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        drawSourcePicture(painter, &offset, [this](QPainter* p) {
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            // `origin_` is measured from the widget's corner, so the source's own position is
            // added. The point stays fixed: at scale 0.95 about the right edge of a card 200 wide,
            // the left edge moves in to 10.
            const QPointF o = sourceBoundingRect(Qt::LogicalCoordinates).topLeft() + origin_;
            p->translate(o);
            p->scale(scale_, scale_);
            p->translate(-o);
        });
    }

private:
    double scale_ = 1;
    QPointF origin_;
};

// The content of one card inside its 8-wide padding.
class MenuCardPadding : public QWidget {
public:
    explicit MenuCardPadding(QWidget* child) : child_(child) { child->setParent(this); }

protected:
    // `cardSizeOf` and `push` count this padding as 16 in their widths; the three have to change
    // together.
    void resizeEvent(QResizeEvent*) override { child_->setGeometry(rect().adjusted(8, 8, -8, -8)); }

private:
    QWidget* child_;
};

// The label, detail, leading glyph and trailing mark of one row.
class MenuRowContent : public QWidget {
public:
    MenuRowContent(const PopupMenuItem& item, bool enabled, bool checked, bool chevron,
                   const QWidget* context, QWidget* parent)
        : QWidget(parent), chevron_(chevron) {
        // Colours and text styles are read once, here. A theme change reaches the row because the
        // menu builds its rows anew.
        const ColorScheme& scheme = colorScheme(context);
        const QColor foreground = enabled ? scheme.onSurface : opacity30(scheme.onSurface);
        hasTrailing_ = chevron || checked;
        checked_ = checked;
        color_ = foreground;
        auto* row = new QHBoxLayout(this);
        row->setSpacing(0);
        row->setContentsMargins(12, 12, hasTrailing_ ? 8 : 12, 12);
        if (item.glyph) {
            auto* icon = new GlyphIcon(item.glyph, this);
            icon->setIconSize(20);
            icon->setColor(foreground);
            row->addWidget(icon, 0, Qt::AlignVCenter);
            row->addSpacing(12);
        }
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        column->setContentsMargins(0, 0, 0, 0);
        label_ =
            new EmojiText(item.label, AppTextStyle::subheadline.of(context).withColor(foreground), 1, this);
        label_->setOverflow(TextOverflow::ellipsis);
        column->addWidget(label_);
        if (item.detail) {
            auto* detail = new Text(*item.detail, this);
            detail->setStyle(AppTextStyle::footnote.of(context).withColor(
                enabled ? scheme.onSurfaceVariant : opacity30(scheme.onSurfaceVariant)));
            detail->setMaxLines(2);
            detail->setSoftWrap(true);
            detail->setOverflow(TextOverflow::ellipsis);
            column->addWidget(detail);
        }
        row->addLayout(column, 1);
        if (hasTrailing_) {
            // Left to right, the mark is painted rather than laid out: this keeps a gap of 8 and
            // the glyph's 16 free, and the right margin of 8 completes the place that `paintEvent`
            // works out.
            row->addSpacing(8);
            row->addSpacing(16);
        }
    }
    void setChecked(bool checked) {
        // A row that opens a level keeps its chevron and never shows a check mark.
        if (chevron_ || checked == checked_) return;
        checked_ = checked;
        update();
    }
    void setTurns(double turns) {
        if (turns == turns_) return;
        turns_ = turns;
        update();
    }
    bool hasTrailing() const { return hasTrailing_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!chevron_ && !checked_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // In a row 200 wide the mark starts at 176 and is centred on 184; right to left it is
        // centred on 16.
        const double x = rtl ? 8 : width() - 8 - 16;
        const QPointF c(x + 8, height() / 2.0);
        p.translate(c);
        // The mirroring below takes effect on the glyph before this rotation. With the sign
        // flipped too, a quarter turn ends pointing down in both directions.
        if (chevron_) p.rotate(turns_ * 360 * (rtl ? -1 : 1));
        if (chevron_ && rtl) p.scale(-1, 1);
        p.translate(-8, -8);
        GlyphPainter(chevron_ ? popupChevronGlyph() : popupCheckGlyph(), 0, color_).paint(&p, QSizeF(16, 16));
    }

private:
    EmojiText* label_ = nullptr;
    bool chevron_;
    bool checked_ = false;
    bool hasTrailing_ = false;
    double turns_ = 0;
    QColor color_;
};

} // namespace

// One row: a press region with its place in the menu.
class PopupMenu::Row : public PressRegion {
public:
    Row(int level, int index, const PopupMenuItem* item, std::function<void()> tap, bool opensLevel,
        QWidget* parent)
        : PressRegion(parent), level(level), index(index), item(item), tap(std::move(tap)),
          opensLevel(opensLevel) {
        setObjectName(index < 0 ? QStringLiteral("popup-menu-header") : QStringLiteral("popup-menu-row"));
        setAccessibleName(item->label);
    }
    int level;
    int index;
    // Points into the menu's `items_`; the address is also the item's key in `toggled_`.
    const PopupMenuItem* item;
    std::function<void()> tap;
    bool opensLevel;
    bool dark = false;
    std::optional<bool> checkedState;
    MenuRowContent* content = nullptr;
    // A row without a tap is disabled: it is neither highlighted nor run.
    bool enabled() const { return bool(tap); }

    void setHighlighted(bool highlighted) {
        if (highlighted == highlighted_) return;
        highlighted_ = highlighted;
        applyParams();
    }
    bool highlighted() const { return highlighted_; }
    void applyParams() {
        PressRegionParams params;
        std::function<void()> t = tap;
        if (t) params.onPressed = [t] { t(); };
        params.shape = AppShape::all(16);
        params.overlay = StateOverlay{true};
        if (highlighted_) params.color = popupRowHighlight(dark);
        setParams(params);
    }
    KitAccessibleInfo accessibleInfo() const override {
        KitAccessibleInfo info = PressRegion::accessibleInfo();
        info.checked = checkedState;
        return info;
    }

private:
    bool highlighted_ = false;
};

// The widgets of one level, with the same index as its card and level. They live inside the card,
// so `rebuild` drops these pointers together with it. `header` and `subItems` are null at the
// base, `subFade` is set just for a submenu on top, and `scale` just for a covered card.
struct PopupMenu::LevelView {
    QWidget* content = nullptr;
    ScrollView* scroll = nullptr;
    std::vector<Row*> rows;
    Row* header = nullptr;
    QWidget* subItems = nullptr;
    QGraphicsOpacityEffect* subFade = nullptr;
    MenuCardScaleEffect* scale = nullptr;
};

// Press, slide and release over the rows.
class PopupMenu::Recognizer : public GestureRecognizer {
public:
    explicit Recognizer(PopupMenu* menu) : menu_(menu) {}
    // One pointer at a time, and exactly the left button: a second finger or a press with two
    // buttons is refused while the rule holds.
    bool isPointerAllowed(const PointerEvent& down) const override {
        return !pointer_ && down.buttons == Qt::LeftButton;
    }
    void handleEvent(const PointerEvent& event) override {
        if (!pointer_ || event.pointer != *pointer_) {
            stopTrackingIfPointerNoLongerDown(event);
            return;
        }
        if (event.isMove()) {
            menu_->slidePress(event.position);
        } else if (event.isUp()) {
            // The tap needs both the release and the acceptance, in whichever order they come.
            // Accepted already, it finishes here; otherwise `up_` tells `acceptGesture` to finish.
            last_ = event.position;
            up_ = true;
            stopTrackingPointer(event.pointer);
            if (accepted_)
                finish();
            else
                resolve(GestureDisposition::accepted);
        } else if (event.isCancel()) {
            stopTrackingPointer(event.pointer);
            resolve(GestureDisposition::rejected);
        }
    }
    void acceptGesture(int pointer) override {
        if (!pointer_ || pointer != *pointer_) return;
        accepted_ = true;
        if (up_) finish();
    }
    void rejectGesture(int pointer) override {
        if (!pointer_ || pointer != *pointer_) return;
        pointer_.reset();
        up_ = false;
        accepted_ = false;
        menu_->cancelPress();
    }

protected:
    void addAllowedPointer(const PointerEvent& down) override {
        // A press that misses the top card's rows is not tracked at all.
        if (!menu_->startPress(down.position)) return;
        pointer_ = down.pointer;
        up_ = false;
        accepted_ = false;
        GestureRecognizer::addAllowedPointer(down);
    }
    void didStopTrackingLastPointer(int) override {}

private:
    void finish() {
        // The state is cleared before `endPress`, whose tap may rebuild or close the menu; nothing
        // here is read after it.
        const QPointF at = last_;
        pointer_.reset();
        up_ = false;
        accepted_ = false;
        menu_->endPress(at);
    }
    PopupMenu* menu_;
    std::optional<int> pointer_;
    QPointF last_;
    bool up_ = false;
    bool accepted_ = false;
};

PopupMenu::PopupMenu(std::vector<PopupMenuItem> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), holdTimer_(std::make_unique<KitTimer>()),
      recognizer_(std::make_unique<Recognizer>(this)) {
    setObjectName("popup-menu");
    setFocusPolicy(Qt::StrongFocus);
    AnimationController::Options options;
    // Bounds far outside 0 to 1 let the spring overshoot without being cut off. The resting value
    // is 1, also for a menu with just its base card.
    options.lowerBound = -1000;
    options.upperBound = 1000;
    options.value = 1;
    unfold_ = new AnimationController(options, this);
    connect(unfold_, &Animation::valueChanged, this, [this] {
        updateFrame();
        if (!unfold_->isRunning() && unfoldDone_) {
            // Moved out and cleared before the call. Value and status signals can both report the
            // same end, and the callback sets the value again, which comes back through here;
            // either way it runs once.
            auto done = std::move(unfoldDone_);
            unfoldDone_ = nullptr;
            done();
        }
    });
    connect(unfold_, &Animation::statusChanged, this, [this] {
        if (!unfold_->isRunning() && unfoldDone_) {
            auto done = std::move(unfoldDone_);
            unfoldDone_ = nullptr;
            done();
        }
    });
    elastic_ = new ElasticPress(nullptr, this);
    elastic_->setOutsideOnly(true);
    elastic_->setSwell(16);
    stack_ = new QWidget;
    stack_->setObjectName("popup-menu-stack");
    elastic_->setChild(stack_);
    attachPointerParticipant(this, this);
    rebuild();
}

// The link can outlast the menu, so its callbacks are emptied, and the route forgets this pop
// entry.
PopupMenu::~PopupMenu() {
    holdTimer_->cancel();
    if (registeredRoute_) registeredRoute_->unregisterPopEntry(this);
    if (link_) {
        link_->carried = PopupCarriedPress();
        link_->topCardIn = nullptr;
    }
}

PopupMenuCard* PopupMenu::card(int level) const {
    return level >= 0 && level < int(cards_.size()) ? cards_[std::size_t(level)] : nullptr;
}

PressRegion* PopupMenu::row(int level, int index) const {
    if (level < 0 || level >= int(views_.size())) return nullptr;
    const LevelView& v = views_[std::size_t(level)];
    // Index -1 stands for the header, which the base level doesn't have, so the answer can be null
    // there.
    if (index < 0) return v.header;
    return index < int(v.rows.size()) ? v.rows[std::size_t(index)] : nullptr;
}

ScrollView* PopupMenu::scrollView(int level) const {
    return level >= 0 && level < int(views_.size()) ? views_[std::size_t(level)].scroll : nullptr;
}

double PopupMenu::unfoldValue() const {
    return unfold_->value();
}

bool PopupMenu::isChecked(const PopupMenuItem& item) const {
    // `toggled_` holds the items flipped since the menu was made, and `items_` itself stays
    // unchanged. An item given as checked and found in the set is therefore unchecked, and one
    // given as unchecked is checked.
    return item.checked.value_or(false) != toggled_.contains(&item);
}

bool PopupMenu::platterShows() const {
    return link_ && link_->platter();
}

bool PopupMenu::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepting the override keeps a shortcut elsewhere in the window from taking these
            // keys; they then arrive in `keyPressEvent`.
            event->accept();
            return true;
        }
    }
    const bool handled = QWidget::event(event);
    if (type == QEvent::Show || type == QEvent::ParentChange) {
        PopupRouteLink* link = PopupScope::maybeOf(this);
        if (link != link_) {
            link_ = link;
            if (link_) {
                // The link's callbacks hold a guarded pointer, so one called after the menu is
                // gone does nothing.
                QPointer<PopupMenu> self(this);
                link_->carried.onSlide = [self](QPointF p) {
                    if (self) self->slideCarried(p);
                };
                link_->carried.onRelease = [self](QPointF p) {
                    if (self) self->releaseCarried(p);
                };
                link_->carried.onCancel = [self] {
                    if (self) self->cancelCarried();
                };
                link_->topCardIn = [self](const QWidget* ancestor) -> std::optional<QRectF> {
                    return self ? self->topCardIn(ancestor) : std::nullopt;
                };
                connect(link_, &PopupRouteLink::platterChanged, this, [this](bool platter) {
                    elastic_->setPressEnabled(!platter);
                    updateFrame();
                });
                elastic_->setPressEnabled(!link_->platter());
            }
        }
        // Follows the menu into whichever route it sits in, so that a back the route refuses
        // arrives in `onPopInvoked`.
        if (ModalRoute* route = ModalRoute::of(this); route != registeredRoute_) {
            if (registeredRoute_) registeredRoute_->unregisterPopEntry(this);
            registeredRoute_ = route;
            if (route) route->registerPopEntry(this);
        }
        if (type == QEvent::Show && !revealed_) {
            {
                // Built again in place, with the colours of where it now sits.
                rebuild();
                revealed_ = true;
                QPointer<PopupMenu> self(this);
                // Waits for the frame because the scroll target comes from row positions, which
                // need a finished layout.
                FrameClock::instance().addPostFrameCallback([self] {
                    if (self) self->revealChecked();
                });
                if (!link_ || link_->takesFocus) setFocus(Qt::PopupFocusReason);
            }
        }
    } else if (type == QEvent::LayoutRequest) {
        relayoutCards();
    } else if (type == Theme::changeEventType() && revealed_) {
        rebuild();
    }
    return handled;
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
    // A press on a covered card folds the top submenu.
    if (event->type() == QEvent::MouseButtonPress && !cards_.empty() && watched != cards_.back() &&
        std::find(cards_.begin(), cards_.end(), watched) != cards_.end()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Cards of an earlier build still waiting to be deleted are not in `cards_`, so a late
        // press on one of them doesn't get this far.
        if (static_cast<PopupMenuCard*>(watched)->hits(mouse->position())) {
            pop();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopupMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elastic_->setGeometry(rect());
    relayoutCards();
}

// Builds every level again from `items_` and `steps_`. Row and card pointers taken before the call
// are out of date after it, which is why the taps and timers find their row by level and index.
void PopupMenu::rebuild() {
    levels_ = resolvePopupMenuLevels(items_, steps_);
    // Steps that no longer lead anywhere are dropped with their levels. There is one step fewer
    // than there are levels from here on, and `steps_[i]` is the row opened in level i.
    steps_.resize(levels_.size() - 1);
    for (PopupMenuCard* c : cards_) {
        // Deleted later: the row whose tap rebuilt the menu may still be running.
        c->hide();
        c->deleteLater();
    }
    cards_.clear();
    views_.clear();
    // Sized before the loop: `buildLevel` appends its own card but fills a reference into
    // `views_`, which must not move meanwhile.
    views_.resize(levels_.size());
    for (std::size_t i = 0; i < levels_.size(); ++i)
        buildLevel(i);
    updateFrame();
}

void PopupMenu::buildLevel(std::size_t i) {
    const PopupMenuLevel& level = levels_[i];
    // Just the topmost level takes input; the ones below show the path that led to it.
    const bool interactive = i + 1 == levels_.size();
    const int openedIndex = i + 1 < levels_.size() ? steps_[i].index : -1;
    LevelView& view = views_[i];
    auto* card = new PopupMenuCard(stack_);
    cards_.push_back(card);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout puts no size limits on the content; its width follows the card, whose size
    // `cardSizeOf` decides.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    view.content = content;
    const ColorScheme& scheme = colorScheme(this);

    auto makeRow = [&](int index, const PopupMenuItem& item, QWidget* parent) -> Row* {
        std::function<void()> tap;
        const PopupMenuItem* ptr = &item;
        const bool opens = index >= 0 ? !item.children.empty() : true;
        // The tap decides what a row is: a header folds its card, an item with children opens them
        // even if it also has an action, and an item with an action toggles or selects. With
        // neither children nor action the tap stays empty and the row is disabled.
        if (index < 0) {
            tap = [this] { toggleTop(); };
        } else if (!item.children.empty()) {
            const int level = int(i);
            // Looks the row up when tapped, so `push` measures the row as it stands then; with no
            // row found, nothing opens.
            tap = [this, level, index] {
                if (auto* r = static_cast<Row*>(row(level, index))) push(index, r);
            };
        } else if (item.onTap) {
            auto action = item.onTap;
            if (item.keepsOpen)
                tap = [this, ptr, action] { toggle(ptr, action); };
            else
                tap = [this, action] { select(action); };
        }
        auto* r = new Row(int(i), index, ptr, tap, opens, parent);
        r->dark = scheme.isDark();
        const bool checked = index < 0 ? false : isChecked(item);
        auto* rc = new MenuRowContent(item, bool(tap), checked, opens, this, r);
        r->content = rc;
        r->setChild(rc);
        if (item.checked) r->checkedState = checked;
        r->applyParams();
        if (!interactive) r->setFocusPolicy(Qt::NoFocus);
        return r;
    };
    auto addItems = [&](QVBoxLayout* into, QWidget* parent) {
        const std::vector<PopupMenuItem>& items = *level.items;
        // One entry for each item, in the same order, so an item's index finds its row whatever
        // titles and dividers lie between.
        view.rows.assign(items.size(), nullptr);
        for (std::size_t k = 0; k < items.size(); ++k) {
            const PopupMenuItem& item = items[k];
            if (item.section) {
                // The first item's section gets no divider, as there is nothing above it to part
                // from.
                if (k > 0) into->addWidget(new Divider(17, 1, parent));
                if (item.section->title) {
                    auto* title = new Text(*item.section->title, parent);
                    title->setStyle(AppTextStyle::footnote.of(this).withColor(scheme.onSurfaceVariant));
                    title->setMaxLines(1);
                    title->setOverflow(TextOverflow::ellipsis);
                    title->setContentsMargins(12, 8, 12, 2);
                    title->setAccessibleName(*item.section->title);
                    auto* box = new QWidget(parent);
                    auto* l = new QVBoxLayout(box);
                    l->setContentsMargins(12, 8, 12, 2);
                    l->addWidget(title);
                    into->addWidget(box);
                }
            }
            Row* r = makeRow(int(k), item, parent);
            view.rows[k] = r;
            if (int(k) == openedIndex) {
                // The lifted row shows as the next card's header.
                auto* hide = new QGraphicsOpacityEffect(r);
                hide->setOpacity(0);
                r->setGraphicsEffect(hide);
            }
            into->addWidget(r);
        }
    };
    if (!level.item) {
        addItems(column, content);
    } else {
        view.header = makeRow(-1, *level.item, content);
        column->addWidget(view.header);
        auto* sub = new QWidget(content);
        auto* subColumn = new QVBoxLayout(sub);
        subColumn->setSpacing(0);
        subColumn->setContentsMargins(0, 0, 0, 0);
        subColumn->addWidget(new Divider(17, 1, sub));
        addItems(subColumn, sub);
        column->addWidget(sub);
        view.subItems = sub;
        // The items below a top header fade in with the unfold. A covered submenu is fully open
        // already, so it gets no fade and its chevron is set to the quarter turn once.
        if (interactive) {
            view.subFade = new QGraphicsOpacityEffect(sub);
            sub->setGraphicsEffect(view.subFade);
        } else {
            view.header->content->setTurns(0.25);
        }
    }
    auto* scroll = new ScrollView(Axis::vertical);
    scroll->setContent(content);
    view.scroll = scroll;
    card->setChild(new MenuCardPadding(scroll));
    if (!interactive) {
        // A covered card: its rows take no presses; a tap on it folds the top submenu.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Lets `eventFilter` see presses on this card; the top card has no filter.
        card->installEventFilter(this);
        view.scale = new MenuCardScaleEffect(card);
        view.scale->setEnabled(false);
        card->setGraphicsEffect(view.scale);
    }
    card->show();
}

QSizeF PopupMenu::cardSizeOf(std::size_t i) const {
    const PopupMenuLevel& level = levels_[i];
    const LevelView& view = views_[i];
    const bool top = i + 1 == levels_.size();
    // Just `p` is used here, the share of the way from the starting width to the final range. It
    // is 1 for the base and for covered cards, so only an opening or folding submenu changes
    // width.
    const PopupMenuCardFrame f =
        popupMenuCardFrame(top ? 0 : 1, top && i > 0, unfold_->value(), platterShows());
    const double natural = view.content->sizeHint().width() + 16;
    // Example: start 200, range 224 to 280, unfold 0.15. `p` is 0.5, the limits are 212 and 240,
    // and a natural width of 230 is kept.
    const double minW = menuLerp(level.startWidth, level.minWidth, f.p);
    const double maxW = menuLerp(level.startWidth, level.maxWidth, f.p);
    const double w = std::clamp(natural, minW, std::max(minW, maxW));
    double h = view.content->heightForWidth(int(std::round(w - 16)));
    // A layout without height-for-width answers with a negative number; the hint's height stands
    // in.
    if (h < 0) h = view.content->sizeHint().height();
    h += 16;
    // The limit in rows is for the base list. Submenus are limited in `relayoutCards`, by the room
    // the popup has.
    if (!level.item) h = std::min(h, popupMenuMaxHeight(MediaQuery::of(this).textScaleFactor));
    return QSizeF(std::round(w), std::ceil(h));
}

// Wide enough for the widest card and tall enough for the lowest bottom edge: a base 346 high and
// a submenu 300 high starting at 112 need 412.
QSize PopupMenu::sizeHint() const {
    double w = 0, h = 0;
    for (std::size_t i = 0; i < levels_.size() && i < views_.size(); ++i) {
        const QSizeF s = cardSizeOf(i);
        w = std::max(w, s.width());
        h = std::max(h, levels_[i].top + s.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void PopupMenu::relayoutCards() {
    stack_->setGeometry(rect());
    const double W = width();
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        QSizeF s = cardSizeOf(i);
        const double top = levels_[i].top;
        // The room the popup was given: the card scrolls inside it.
        if (height() > 0) s.setHeight(std::max(0.0, std::min(s.height(), height() - top)));
        // Cards share the right edge, so a submenu that gets wider grows to the left.
        cards_[i]->setGeometry(QRectF(W - s.width(), top, s.width(), s.height()).toAlignedRect());
    }
}

void PopupMenu::updateFrame() {
    if (cards_.empty()) return;
    const ColorScheme& scheme = colorScheme(this);
    const bool glass = LiquidGlassScope::of(this);
    const double r = unfold_->value();
    const bool platter = platterShows();
    const std::size_t last = cards_.size() - 1;
    const QColor fill = colorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    const LiquidGlassRim rim =
        scheme.isDark() ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22} : LiquidGlassRim{0.25, 0.15, 0.09, 0.16};
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const int depth = int(last - i);
        const bool hasStep = i == last && i > 0;
        const PopupMenuCardFrame f = popupMenuCardFrame(depth, hasStep, r, platter);
        PopupMenuCardParams params;
        params.progress = f.progress;
        // Tells the card where its header row lies inside it: a row lifted at 120 into a card at
        // 112 gives 8. For a row nearer the top than 8, the card stops at 0 and the offset is the
        // row's own top.
        if (hasStep)
            params.origin = PopupCardOrigin{levels_[i].step->top - levels_[i].top, levels_[i].step->height};
        params.shadows = menuShadows(scheme, f.strength);
        params.fill = fill;
        params.dim = withOpacity(scheme.surface, f.dimAlpha);
        if (glass) {
            params.glass = LiquidGlassStyle::menu(scheme).scale(f.glassShare);
            params.rim = rim.scale(f.glassShare);
        }
        params.bare = platter;
        PopupMenuCard* card = cards_[i];
        card->setParams(params);
        card->setVisible(f.opacity > 0);
        LevelView& view = views_[i];
        if (view.scale) {
            // A covered card shrinks towards its right edge at the height of the opened row. The
            // step is in menu coordinates, so the card's top is taken off.
            const double dy = i < steps_.size() ? steps_[i].top - levels_[i].top : 0;
            view.scale->set(f.scale, QPointF(card->width(), dy));
        }
        if (i == last && view.subFade) {
            // The items start to show at an unfold of 0.05 and are full at 0.4; at 0.225 they are
            // half there.
            view.subFade->setOpacity(std::clamp((r - 0.05) / (0.4 - 0.05), 0.0, 1.0));
            // While folding, the items take no presses, and `childAt` skips such widgets too, so
            // `rowAt` finds just the header.
            view.subItems->setAttribute(Qt::WA_TransparentForMouseEvents, folding_);
        }
        if (i == last && view.header) view.header->content->setTurns(0.25 * std::clamp(r, 0.0, 1.0));
    }
    // The top card's width depends on the unfold value, so the layout and the size hint follow
    // each frame.
    relayoutCards();
    updateGeometry();
}

void PopupMenu::updateHighlights() {
    if (views_.empty()) return;
    const std::size_t last = views_.size() - 1;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        LevelView& v = views_[i];
        for (Row* r : v.rows)
            if (r) r->setHighlighted(i == last && pressed_ && *pressed_ == r->index && r->enabled());
        if (v.header) v.header->setHighlighted(i == last && pressed_ && *pressed_ == -1);
    }
}

std::optional<QRectF> PopupMenu::topCardIn(const QWidget* ancestor) const {
    // With just the base card there is no submenu to report, so the caller gets none.
    if (cards_.size() < 2 || !ancestor) return std::nullopt;
    PopupMenuCard* top = cards_.back();
    if (top->size().isEmpty()) return std::nullopt;
    const QRectF r = top->cardRect();
    return r.translated(QPointF(top->mapTo(const_cast<QWidget*>(ancestor), QPoint(0, 0))));
}

PopupMenu::Row* PopupMenu::rowAt(QPointF global) const {
    if (stack_->size().isEmpty() || cards_.empty()) return nullptr;
    QPointF local = QPointF(stack_->mapFromGlobal(global.toPoint()));
    // The mapping works on whole pixels; the fraction it lost is added back.
    local += global - QPointF(global.toPoint());
    // Back from the deformed painting onto the undeformed box.
    const QRectF painted = ElasticPress::paintBoundsOf(stack_);
    if (painted.width() > 0 && painted.height() > 0) {
        // Example: a stack 200 wide painted from -8 to 208. A point at 46 lies 54 into 216, a
        // quarter, and maps to 50.
        local = QPointF((local.x() - painted.left()) / painted.width() * stack_->width(),
                        (local.y() - painted.top()) / painted.height() * stack_->height());
    }
    QWidget* hit = stack_->childAt(local.toPoint());
    const int top = int(cards_.size()) - 1;
    // The hit is usually a label or icon inside a row, so the search climbs to the row. A row of a
    // covered card counts as a miss.
    for (QWidget* w = hit; w && w != stack_; w = w->parentWidget())
        if (auto* r = dynamic_cast<Row*>(w)) return r->level == top ? r : nullptr;
    return nullptr;
}

void PopupMenu::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (event.isDown()) recognizer_->addPointer(event);
}

bool PopupMenu::startPress(QPointF global) {
    Row* r = rowAt(global);
    if (!r) return false;
    hold(r);
    // A disabled row starts a press too: it shows no highlight, but the pointer can slide from it
    // to an enabled one.
    return true;
}

void PopupMenu::slidePress(QPointF global) {
    Row* r = rowAt(global);
    const std::optional<int> index = r && r->enabled() ? std::optional<int>(r->index) : std::nullopt;
    // Moving within the same row must not call `hold`, which would start its 400 ms again.
    if (index != pressed_) hold(index ? r : nullptr);
}

void PopupMenu::hold(Row* r) {
    holdTimer_->cancel();
    // Sliding to another row clears this, so a release there taps it even after a hold has opened
    // a submenu.
    held_ = false;
    pressed_ = r && r->enabled() ? std::optional<int>(r->index) : std::nullopt;
    updateHighlights();
    // The header opens nothing while its card folds.
    if (!r || !r->enabled() || !r->opensLevel || (r->index < 0 && folding_)) return;
    const int level = r->level, index = r->index;
    QPointer<PopupMenu> self(this);
    holdTimer_->start(std::chrono::milliseconds(400), [self, level, index] {
        // The wait may have outlived its press: the same row must still be pressed and its level
        // still on top.
        if (!self || self->pressed_ != index || level != self->levelCount() - 1) return;
        auto* target = static_cast<Row*>(self->row(level, index));
        if (!target) return;
        // Copied, because the tap can rebuild the menu and replace the row. It may also destroy
        // the menu, hence the second check of `self`.
        const std::function<void()> tap = target->tap;
        if (tap) tap();
        if (!self) return;
        // After opening, the pointer rests where the new header appears, so the header takes the
        // highlight. `held_` keeps the release from tapping that header and folding the card at
        // once.
        self->pressed_ = -1;
        self->held_ = true;
        self->updateHighlights();
    });
}

void PopupMenu::endPress(QPointF global) {
    std::function<void()> tap;
    if (!held_)
        if (Row* r = rowAt(global); r && r->enabled()) tap = r->tap;
    // The press is cleared before the tap runs, so its timer and highlight can't carry over into
    // whatever the tap builds.
    cancelPress();
    if (tap) tap();
}

void PopupMenu::cancelPress() {
    holdTimer_->cancel();
    held_ = false;
    pressed_.reset();
    updateHighlights();
}

void PopupMenu::slideCarried(QPointF global) {
    if (!carrying_ && !platterShows()) {
        // The elastic pull begins with the first slide that finds no platter and then goes on
        // until release or cancel.
        carrying_ = true;
        elastic_->press(global);
    }
    if (carrying_) elastic_->drag(global);
    slidePress(global);
}

void PopupMenu::releaseCarried(QPointF global) {
    carrying_ = false;
    elastic_->release();
    endPress(global);
}

void PopupMenu::cancelCarried() {
    carrying_ = false;
    elastic_->release();
    cancelPress();
}

void PopupMenu::select(const std::function<void()>& action) {
    ModalRoute* route = ModalRoute::of(this);
    // Taken before the pop, which may take the menu away; the guarded pointer shows whether the
    // link is still there.
    QPointer<PopupRouteLink> link = link_;
    if (route && route->isCurrent() && route->navigator()) route->navigator()->pop();
    if (link && link->runPicked)
        link->runPicked(action);
    else if (action)
        action();
}

void PopupMenu::toggle(const PopupMenuItem* item, const std::function<void()>& action) {
    // `erase` returns 0 for an item that wasn't in the set, and then it goes in: two toggles bring
    // back the given state.
    if (!toggled_.erase(item)) toggled_.insert(item);
    for (LevelView& v : views_)
        for (Row* r : v.rows)
            if (r && r->item == item) {
                const bool checked = isChecked(*item);
                r->content->setChecked(checked);
                if (item->checked) r->checkedState = checked;
            }
    if (action) action();
}

void PopupMenu::push(int index, Row* r) {
    PopupMenuStep step{index, 0, 0, 160};
    if (r && !r->size().isEmpty()) {
        // Measured before `rebuild` replaces the row. A row not laid out yet keeps the defaults,
        // top 0 and width 160.
        step.top = r->mapTo(this, QPoint(0, 0)).y();
        step.height = r->height();
        step.width = r->width() + 16;
    }
    if (link_) link_->notifyUnfold();
    steps_.push_back(step);
    folding_ = false;
    unfold_->setValue(0);
    // The index named a row of the card now being covered; in the new top card the same number
    // would be another row.
    pressed_.reset();
    rebuild();
    springTo(1, false);
}

void PopupMenu::springTo(double target, bool fold) {
    const SpringDescription spring = fold ? SpringDescription::withDurationAndBounce(0.34, 0)
                                          : SpringDescription::withDurationAndBounce(0.42, 0.15);
    // The current speed goes into the new spring, so turning round midway has no jerk. Opening has
    // a little bounce, folding none.
    const double velocity = unfold_->velocity();
    QPointer<PopupMenu> self(this);
    // Cleared before the new animation starts: stopping the old one may signal, and its callback
    // must not run for the new target.
    unfoldDone_ = nullptr;
    auto sim = std::make_shared<SpringSimulation>(spring, unfold_->value(), target, velocity);
    unfold_->animateWith(sim);
    if (fold) {
        unfoldDone_ = [self] {
            if (!self || !self->folding_) return;
            // The step is removed only when the card has folded back onto its row. The value then
            // returns to 1, the resting place of the card that is on top now; 0 would show that
            // card folded if it is a submenu itself.
            self->folding_ = false;
            const PopupMenuStep removed = self->steps_.back();
            self->steps_.pop_back();
            // A highlight on the folded header passes to the row it was lifted from.
            if (self->pressed_ == -1) self->pressed_ = removed.index;
            self->unfold_->setValue(1);
            self->rebuild();
            self->updateHighlights();
        };
    } else {
        unfoldDone_ = [self] {
            if (self && !self->folding_) self->unfold_->setValue(1);
        };
    }
    // An animation that is over as soon as it starts may give no further signal, so its end is
    // handled here.
    if (!unfold_->isRunning() && unfoldDone_) {
        auto done = std::move(unfoldDone_);
        unfoldDone_ = nullptr;
        done();
    }
}

void PopupMenu::pop() {
    if (steps_.empty() || folding_) return;
    // Set before the frame update, which reads it to stop presses on the items at once. `steps_`
    // stays whole until the spring ends.
    folding_ = true;
    updateFrame();
    springTo(0, true);
}

void PopupMenu::toggleTop() {
    if (folding_) {
        // A tap on the header during the fold opens the card again from where it is; the step was
        // never removed.
        folding_ = false;
        springTo(1, false);
        return;
    }
    pop();
}

void PopupMenu::onPopInvoked(bool didPop, const QVariant&) {
    if (!didPop) pop();
}

void PopupMenu::closeMenu() {
    ModalRoute* route = ModalRoute::of(this);
    if (route && route->isCurrent() && route->navigator()) route->navigator()->pop();
}

void PopupMenu::revealChecked() {
    if (views_.empty() || !views_[0].scroll) return;
    const LevelView& base = views_[0];
    for (std::size_t k = 0; k < items_.size(); ++k) {
        if (!items_[k].checked.value_or(false) || !base.rows[k]) continue;
        Row* r = base.rows[k];
        ScrollPosition* position = base.scroll->position();
        if (!position) return;
        const double top = r->mapTo(base.content, QPoint(0, 0)).y();
        const double viewport = base.scroll->height();
        // Puts the row a little above the middle. A row 44 high at 500 in a viewport of 330 has
        // 286 spare, of which 132 go above it, so the target is 368. The clamp holds rows near
        // either end within the scroll range.
        const double target = top - (viewport - r->height()) * (6.0 / 13.0);
        position->jumpTo(std::clamp(target, position->minScrollExtent(), position->maxScrollExtent()));
        return;
    }
}

void PopupMenu::moveHighlight(int delta) {
    if (views_.empty()) return;
    const LevelView& v = views_.back();
    std::vector<int> enabled;
    // The header comes first as -1 and disabled rows are left out, so each key press lands on
    // something Enter can run.
    if (v.header) enabled.push_back(-1);
    for (Row* r : v.rows)
        if (r && r->enabled()) enabled.push_back(r->index);
    if (enabled.empty()) return;
    int at = -2;
    for (std::size_t k = 0; k < enabled.size(); ++k)
        if (pressed_ && enabled[k] == *pressed_) at = int(k);
    // With nothing highlighted, down begins at the first entry and up at the last. The ends don't
    // wrap round.
    int next = at == -2 ? (delta > 0 ? 0 : int(enabled.size()) - 1) : at + delta;
    next = std::clamp(next, 0, int(enabled.size()) - 1);
    pressed_ = enabled[std::size_t(next)];
    updateHighlights();
    if (PressRegion* r = row(levelCount() - 1, *pressed_))
        if (ScrollView* scroll = views_.back().scroll; scroll && scroll->position()) {
            ScrollPosition* position = scroll->position();
            const double top = r->mapTo(views_.back().content, QPoint(0, 0)).y();
            const double px = position->pixels();
            // Scrolls just as far as the row needs. In a viewport of 330 at offset 0, a row 44
            // high at 308 ends at 352, so the offset becomes 22.
            if (top < px)
                position->jumpTo(top);
            else if (top + r->height() > px + scroll->height())
                position->jumpTo(std::min(position->maxScrollExtent(), top + r->height() - scroll->height()));
        }
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        moveHighlight(1);
        return;
    case Qt::Key_Up:
        moveHighlight(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (pressed_)
            if (auto* r = static_cast<Row*>(row(levelCount() - 1, *pressed_)); r && r->tap) {
                // A copy again, since running it can replace the row that owns it.
                const std::function<void()> tap = r->tap;
                tap();
            }
        return;
    case Qt::Key_Escape:
        // A submenu folds first; at the base the menu closes.
        if (!steps_.empty())
            pop();
        else
            closeMenu();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---- value text ----

PopupValueText::PopupValueText(const QString& value, QWidget* parent) : QWidget(parent), value_(value) {
    controller_ = new AnimationController(motionDuration(this, std::chrono::milliseconds(300)), this);
    // 1 means at rest: just the current value is shown, at its own width.
    controller_->setValue(1);
    connect(controller_, &Animation::valueChanged, this, [this] {
        updateGeometry();
        update();
    });
}

PopupValueText::~PopupValueText() = default;

double PopupValueText::textWidth(const QString& text) const {
    return QFontMetricsF(font()).horizontalAdvance(text);
}

void PopupValueText::setValue(const QString& value) {
    if (value == value_) return;
    const double t = Curves::easeOutCubic()->transform(controller_->value());
    // Starts from the width shown at this moment, and has to be worked out before `value_`
    // changes. Interrupted halfway from 40 to 80, the next change starts at 60; at rest it starts
    // at the full width of the old text.
    fromWidth_ = fromWidth_ + (textWidth(value_) - fromWidth_) * t;
    outgoing_ = value_;
    value_ = value;
    controller_->setDuration(motionDuration(this, std::chrono::milliseconds(300)));
    controller_->forward(0.0);
}

QSize PopupValueText::sizeHint() const {
    const double t = Curves::easeOutCubic()->transform(controller_->value());
    const double w = fromWidth_ + (textWidth(value_) - fromWidth_) * t;
    // At rest the text's own width counts, so `fromWidth_` matters only while a change runs.
    return QSize(int(std::ceil(controller_->isAnimating() ? w : textWidth(value_))),
                 int(std::ceil(QFontMetricsF(font()).height())));
}

void PopupValueText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::WindowText));
    const double v = controller_->value();
    // The new text starts to appear at 0.3, while the old one stays full until 0.6 and is gone at
    // 1, so there is no moment without text.
    static const Interval in(0.3, 1, Curves::easeOut());
    static const Interval out(0.6, 1, Curves::easeIn());
    auto drawText = [&](const QString& text, double t) {
        if (t <= 0) return;
        const QString elided = QFontMetricsF(font()).elidedText(text, Qt::ElideRight, std::max(width(), 1));
        // Aligned at the trailing edge, so an outgoing text takes no room of its own; a text on its
        // way in or out is blurred by (1 − t) × 4.
        const double sigma = (1 - t) * 4;
        p.setOpacity(t);
        // Above an opacity of 0.975 the blur would be under 0.1, so the text is drawn directly.
        if (sigma < 0.1) {
            p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, elided);
            return;
        }
        // Room for the blur to spread beyond the text box: at half opacity sigma is 2 and the
        // margin 6 on each side.
        const int pad = int(std::ceil(sigma * 3));
        const double ratio = devicePixelRatioF();
        QImage picture((size() + QSize(2 * pad, 2 * pad)) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // This painter has to end before the blur works on the image, which is what the inner
            // block is for.
            QPainter ip(&picture);
            ip.setFont(font());
            ip.setPen(palette().color(QPalette::WindowText));
            ip.drawText(rect().translated(pad, pad), Qt::AlignRight | Qt::AlignVCenter, elided);
        }
        // The image is in device pixels, so sigma is scaled as well; the blur then looks the same
        // on any screen density.
        liquidGlassBlur(picture, picture.rect(), sigma * ratio);
        // Shifted back by the margin, so the text sits exactly where the direct drawing puts it.
        p.drawImage(QPoint(-pad, -pad), picture);
    };
    if (controller_->isAnimating()) drawText(outgoing_, 1 - out.transform(v));
    drawText(value_, controller_->isAnimating() ? in.transform(v) : 1.0);
}

} // namespace vessa
