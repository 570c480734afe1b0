/*
 * Lays out, paints and animates a modal alert: a card with a title, an optional scrolling message
 * and a group of actions. The dialog's relayout sizes the card from what its parts report, and its
 * restyle takes colours from the theme and the glass setting and hands the fill on to the actions.
 * When an action's size changes, a layout request climbs from its box to AlertActions, whose
 * signal makes the dialog lay itself out again. showFloatingDialog pushes an AlertRoute that hosts
 * the dialog, while buildAlertMotion stacks a barrier under a fading, scaling view, both driven by
 * one spring.
 */
#include "vessa_ui/overlays/alert_dialog.h"

#include "vessa_ui/controls/card_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/single_child.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace vessa {

// ---- action layout ----

AlertActionsGeometry layoutAlertActions(std::optional<double> maxWidth,
                                        const std::vector<AlertActionMeasure>& actions, bool rightToLeft) {
    AlertActionsGeometry g;
    const std::size_t n = actions.size();
    g.rects.resize(n);
    double width = 0;
    // Without a finite limit the width is that of the widest action, which is how sizeHint
    // measures.
    if (maxWidth && std::isfinite(*maxWidth)) {
        width = *maxWidth;
    } else {
        for (const AlertActionMeasure& a : actions)
            width = std::max(width, a.maxIntrinsicWidth);
    }
    const double half = (width - kAlertActionGap) / 2;
    // Exactly two actions share a row, and just when both fit a half unwrapped. With a gap of 8, a
    // width of 280 would leave 136 for each. When the width came from the widest action, that
    // action can't fit a half, so an unlimited pair is stacked.
    g.sideBySide = n == 2 && actions[0].maxIntrinsicWidth <= half && actions[1].maxIntrinsicWidth <= half;
    auto heightOf = [&](std::size_t i, double w) {
        // An action without a measuring function counts as having no height.
        return actions[i].heightFor ? actions[i].heightFor(w) : 0.0;
    };
    if (g.sideBySide) {
        const double h0 = heightOf(0, half), h1 = heightOf(1, half);
        const double height = std::max(h0, h1);
        const double left = 0, right = width - half;
        // The shorter action is centred against the taller one: heights of 48 and 64 put the
        // shorter at y = 8. Right to left swaps the sides and leaves the indices alone, so
        // g.rects[i] still belongs to actions[i].
        g.rects[0] = QRectF(rightToLeft ? right : left, (height - h0) / 2, half, h0);
        g.rects[1] = QRectF(rightToLeft ? left : right, (height - h1) / 2, half, h1);
        g.size = QSizeF(width, height);
        return g;
    }
    // Stacked: actions 1 … n − 1 from the top, the first action last, at the bottom.
    double y = 0;
    auto place = [&](std::size_t i) {
        const double h = heightOf(i, width);
        g.rects[i] = QRectF(0, y, width, h);
        y += h + kAlertActionGap;
    };
    for (std::size_t i = 1; i < n; ++i)
        place(i);
    if (n > 0) place(0);
    // place leaves a gap after the last action, which is taken off here. With no actions y is
    // still 0, and subtracting would make the height negative.
    g.size = QSizeF(width, n > 0 ? y - kAlertActionGap : 0);
    return g;
}

ButtonStyle alertActionStyle(const QWidget* context, bool primary, bool destructive,
                             std::optional<QColor> fill) {
    const ColorScheme& scheme = colorScheme(context);
    // Without an explicit fill the colour comes from the raised surface level around context, so
    // the result depends on where that widget sits in the tree.
    const QColor base = fill ? *fill : colorOf(raisedSurfaceLevel(context), scheme);
    // primary wins when both flags are set.
    const QColor text = primary       ? scheme.onPrimary
                        : destructive ? vessa::destructive(scheme)
                                      : scheme.onSurface;
    const QColor background = primary ? scheme.primary : base;
    // A factor on the background's own alpha, not a replacement: a fill with alpha 0.5 and a
    // factor of 0.4 is pressed to 0.2. In a dark scheme a plain action has factor 1, so its
    // background doesn't change when pressed.
    const double pressedAlpha = primary ? (scheme.isDark() ? 0.5 : 0.4) : (scheme.isDark() ? 1.0 : 0.4);
    QColor pressed = background;
    pressed.setAlphaF(float(background.alphaF() * pressedAlpha));
    const QColor disabledText = withOpacity(scheme.onSurface, 0.38);

    ButtonStyle style;
    style.foregroundColor = WidgetStateProperty<QColor>::firstOf({
        {{WidgetState::disabled}, disabledText},
        {{}, text},
    });
    // The disabled entry uses base, so a disabled primary action loses the primary colour. Entries
    // run from the specific to the catch-all with no state, and that order has to be kept.
    style.backgroundColor = WidgetStateProperty<QColor>::firstOf({
        {{WidgetState::disabled}, base},
        {{WidgetState::pressed}, pressed},
        {{}, background},
    });
    style.overlayColor = WidgetStateProperty<QColor>::firstOf({
        {{WidgetState::focused}, withOpacity(text, 0.1)},
        {{WidgetState::pressed}, QColor(Qt::transparent)},
        {{WidgetState::hovered}, withOpacity(text, 0.08)},
        {{}, std::nullopt},
    });
    TextStyle textStyle = primary ? AppTextStyle::body.of(context, true) : AppTextStyle::body.of(context);
    if (!primary) textStyle.fontWeight = 500;
    style.textStyle = textStyle;
    style.padding = QMarginsF(16, 0, 16, 0);
    style.minimumSize = QSizeF(0, 48);
    style.visualDensity = VisualDensity::standard;
    style.tapTargetSize = TapTargetSize::shrinkWrap;
    style.pressLook = PressLook::none;
    style.ringStandsOff = primary;
    return style;
}

namespace {

// One action with its look as the text-button theme; the action fills the box.
class AlertActionBox : public QWidget {
public:
    AlertActionBox(QWidget* action, bool primary, bool destructive, std::optional<QColor> fill,
                   QWidget* parent)
        : QWidget(parent), primary_(primary), destructive_(destructive), fill_(fill) {
        theme_ = ButtonTheme::merge(std::make_shared<ButtonThemeData>(), this);
        // The theme is filled before the action is adopted, so the action does not enter the box
        // under an empty theme.
        restyle();
        adoptFillingChild(this, child_, action);
        // The action spans the width it is given, like the card's other blocks.
        if (action) {
            action->setSizePolicy(QSizePolicy::Expanding, action->sizePolicy().verticalPolicy());
            // Reaches the surfaces that exist now; one added inside the action later keeps its own
            // policy.
            for (CardSurface* surface : action->findChildren<CardSurface*>())
                surface->setSizePolicy(QSizePolicy::Expanding, surface->sizePolicy().verticalPolicy());
        }
    }
    QWidget* action() const { return child_; }
    void setFill(std::optional<QColor> fill) {
        if (fill == fill_) return;
        fill_ = fill;
        // The fill is not part of the key that restyle compares, so without this reset restyle
        // would return early and keep the old colour.
        styledFor_.reset();
        restyle();
    }
    QSize sizeHint() const override { return child_ ? child_->sizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return child_ && child_->hasHeightForWidth(); }
    int heightForWidth(int w) const override {
        if (!child_) return 0;
        return child_->hasHeightForWidth() ? child_->heightForWidth(w) : child_->sizeHint().height();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (child_) child_->setGeometry(rect());
    }
    bool event(QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool handled = QWidget::event(event);
        // The scheme and surface level are looked up through the ancestors, so they can change
        // when the box is shown or moved to another parent as well as when the theme itself
        // changes.
        if (type == QEvent::Show || type == QEvent::ParentChange || type == Theme::changeEventType() ||
            type == SurfaceScope::changeEventType())
            restyle();
        // The action measured anew (a new look): the layout above measures again.
        if (type == QEvent::LayoutRequest) updateGeometry();
        return handled;
    }

private:
    void restyle() {
        ButtonStyle style = alertActionStyle(this, primary_, destructive_, fill_);
        const ColorScheme& scheme = colorScheme(this);
        const SurfaceLevel level = SurfaceScope::of(this);
        // Rebuilt only when what the look depends on changed.
        if (styledFor_ && *styledFor_ == std::make_pair(scheme, level)) return;
        styledFor_ = std::make_pair(scheme, level);
        theme_->setData(std::make_shared<ButtonThemeData>(ButtonThemeData{.text = std::move(style)}));
    }

    bool primary_, destructive_;
    std::optional<QColor> fill_;
    ButtonTheme* theme_ = nullptr;
    QWidget* child_ = nullptr;
    // What the current style was built from. Empty before the first restyle and after a fill
    // change, and either case forces a rebuild.
    std::optional<std::pair<ColorScheme, SurfaceLevel>> styledFor_;
};

} // namespace

// The last action is the emphasised one, primary or destructive, and the others are plain. In a
// row it sits at the reading end. In a stack of three the order from the top is 1, 2, 0, so it
// comes just above the first action.
AlertActions::AlertActions(std::vector<QWidget*> actions, std::optional<QColor> fill, bool destructive,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName("alert-actions");
    const std::size_t n = actions.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        boxes_.push_back(
            new AlertActionBox(actions[i], !destructive && last, destructive && last, fill, this));
    }
}

void AlertActions::setFill(std::optional<QColor> fill) {
    for (QWidget* box : boxes_)
        static_cast<AlertActionBox*>(box)->setFill(fill);
}

std::vector<AlertActionMeasure> AlertActions::measures() const {
    std::vector<AlertActionMeasure> list;
    list.reserve(boxes_.size());
    // The list keeps the order of boxes_, which relayout relies on to match rectangles to boxes.
    // Each closure holds a bare pointer to its box, so the measures must not outlive this widget.
    // Widths are rounded down, 135.5 to 135, so that text is not measured wider than its space.
    for (QWidget* box : boxes_)
        list.push_back({double(box->sizeHint().width()),
                        [box](double w) { return double(box->heightForWidth(int(std::floor(w)))); }});
    return list;
}

double AlertActions::maxIntrinsicWidth() const {
    double w = 0;
    // The preferred width stands in for the unwrapped width. Starting from 0 also absorbs the −1
    // that an empty box reports.
    for (QWidget* box : boxes_)
        w = std::max(w, double(box->sizeHint().width()));
    return w;
}

// sizeHint, heightForWidth and relayout all go through here, so the measured size and the placed
// rectangles follow the same rules.
AlertActionsGeometry AlertActions::geometryFor(std::optional<double> width) const {
    return layoutAlertActions(width, measures(), layoutDirection() == Qt::RightToLeft);
}

QSize AlertActions::sizeHint() const {
    const AlertActionsGeometry g = geometryFor(std::nullopt);
    return g.size.toSize();
}

int AlertActions::heightForWidth(int width) const {
    // Rounded up so that a fractional height doesn't cut off the last row of pixels.
    return int(std::ceil(geometryFor(double(width)).size.height()));
}

bool AlertActions::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // An action can grow taller while this widget keeps its size, so no resize would follow. The
    // boxes are placed again here, and the signal lets the dialog resize the card around them.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LayoutRequest) {
        relayout();
        Q_EMIT measuresChanged();
    }
    return handled;
}

void AlertActions::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No signal here: the dialog's own relayout sets this widget's geometry, and signalling from a
    // resize would lead straight back into it.
    relayout();
}

void AlertActions::relayout() {
    const AlertActionsGeometry g = geometryFor(double(width()));
    // toAlignedRect rounds outwards, so a box covers its whole fractional rectangle.
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setGeometry(g.rects[i].toAlignedRect());
}

// ---- the card ----

// Presses beside the card are the barrier's; presses on it deform the card.
class AlertDialog::Elastic : public ElasticPress {
public:
    Elastic(AlertDialog* dialog) : ElasticPress(nullptr, dialog), dialog_(dialog) {}
    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override {
        if (event.isDown()) {
            const QPointF local = dialog_->mapFromGlobal(event.position);
            // Where a pointer goes down decides who owns it until it is released. A drag that
            // starts on the card and leaves it still belongs to the elastic press.
            if (!dialog_->cardRect().contains(local)) {
                beside_.insert(event.pointer);
                dialog_->barrierPressed();
                return;
            }
        }
        if (beside_.contains(event.pointer)) {
            // The release of such a pointer is swallowed too, but its id is dropped, so a later
            // press with the same id is judged afresh.
            if (event.isUp() || event.isCancel()) beside_.erase(event.pointer);
            return;
        }
        ElasticPress::handlePointerEvent(event, hit);
    }

private:
    AlertDialog* dialog_;
    // Pointers that went down beside the card and have not been released or cancelled yet.
    std::unordered_set<int> beside_;
};

// Holds the card; paints the glass pane and its rim under it when glass is on.
class AlertDialog::Frame : public QWidget {
public:
    explicit Frame(QWidget* parent) : QWidget(parent), pane_(this) {}
    void setCard(QWidget* card) { card_ = card; }
    void setGlass(bool glass) {
        if (glass == glass_) return;
        glass_ = glass;
        if (!glass_) pane_.clear();
        update();
    }
    bool glass() const { return glass_; }

protected:
    // A parent paints before its children, so the pane ends up beneath the card, whose own colour
    // restyle makes transparent on glass.
    void paintEvent(QPaintEvent*) override {
        if (!glass_ || !card_) {
            pane_.clear();
            return;
        }
        const ColorScheme& scheme = colorScheme(this);
        // The card is a direct child of this frame, so its geometry is already in the painter's
        // coordinates.
        const QRectF rect = QRectF(card_->geometry());
        const LiquidGlassRim rim =
            scheme.isDark() ? LiquidGlassRim{0.75, 0.1, 0.03, 0.22} : LiquidGlassRim{0.35, 0.22, 0.12, 0.16};
        const std::vector<BoxShadow> shadows = menuShadows(scheme);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        LiquidGlassPaintOptions options;
        options.hold = rect.adjusted(-7, -7, 7, 7);
        options.steadyFrost = true;
        options.rim = rim;
        options.shadows = shadows;
        pane_.paint(&p, rect, LiquidGlassCorners::circular(kAlertRadius), LiquidGlassStyle::alert(scheme),
                    options);
        // Drawn after the pane so that the line lies on top of the pane's edge.
        rim.paintLine(&p, rect, kAlertRadius);
    }

private:
    LiquidGlassPane pane_;
    QPointer<QWidget> card_;
    bool glass_ = false;
};

AlertDialog::AlertDialog(const AlertDialogParams& params, QWidget* parent)
    : QWidget(parent), params_(params) {
    setObjectName("alert-dialog");
    setAccessibleName(params_.title);
    installKitAccessibility();
    elastic_ = new Elastic(this);
    elastic_->setOutsideOnly(true);
    elastic_->setSwell(4);
    elastic_->setPullLimit(3);
    frame_ = new Frame(nullptr);
    elastic_->setChild(frame_);
    // Reports the card's rectangle in the coordinates of the box asking for it. mapTo needs that
    // box to be an ancestor of the card. A missing card or box gives an empty rectangle.
    elastic_->setBoundsOf([this](const QWidget* box) {
        if (!surface_ || !box) return QRectF();
        return QRectF(QPointF(surface_->mapTo(box, QPoint(0, 0))), QSizeF(surface_->size()));
    });

    surface_ = new Surface(frame_);
    surface_->setObjectName("alert-card");
    surface_->setShape(AppShape::all(kAlertRadius));
    surface_->setElevation(0);
    surface_->setClipBehavior(Clip::none);
    frame_->setCard(surface_);

    title_ = new Text(params_.title, surface_);
    title_->setObjectName("alert-title");
    title_->setSoftWrap(true);
    title_->setOverflow(TextOverflow::clip);

    message_ = params_.content;
    // Supplied content wins over the message string. With neither, message_ and messageView_ stay
    // null, and the code that styles and places them checks for that.
    if (!message_ && !params_.message.isEmpty()) {
        auto* text = new Text(params_.message);
        text->setSoftWrap(true);
        message_ = text;
    }
    if (message_) {
        messageView_ = new ScrollView(Axis::vertical, surface_);
        messageView_->setObjectName("alert-message");
        messageStyle_ = DefaultTextStyle::merge(TextStyle(), messageView_);
        messageView_->setContent(message_);
    }
    if (!params_.actions.empty()) {
        actions_ = new AlertActions(params_.actions, std::nullopt, params_.destructive, surface_);
        // The second half of the path that starts with a layout request in an action box: the card
        // is measured again with the new action sizes.
        connect(actions_, &AlertActions::measuresChanged, this, [this] { relayout(); });
    }
    // Last, because it touches the card, frame, title, message style and actions made above.
    restyle();
}

AlertDialog::~AlertDialog() = default;

ElasticPress* AlertDialog::elasticPress() const {
    return elastic_;
}

QWidget* AlertDialog::card() const {
    return surface_;
}

QRectF AlertDialog::cardRect() const {
    return surface_ ? QRectF(surface_->geometry()) : QRectF();
}

KitAccessibleInfo AlertDialog::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::Dialog;
    return info;
}

bool AlertDialog::event(QEvent* event) {
    const QEvent::Type type = event->type();
    const bool handled = QWidget::event(event);
    if (type == QEvent::Show || type == QEvent::ParentChange || type == Theme::changeEventType() ||
        type == LiquidGlassScope::changeEventType()) {
        // Styles come first, since a new font changes the heights that relayout measures.
        restyle();
        relayout();
    } else if (type == MediaQuery::changeEventType() || type == QEvent::LayoutRequest) {
        relayout();
    }
    return handled;
}

void AlertDialog::mousePressEvent(QMouseEvent* event) {
    // Only presses beside the card get here (the card's own go to its elastic press).
    event->accept();
    if (!cardRect().contains(event->position())) barrierPressed();
}

void AlertDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void AlertDialog::restyle() {
    const ColorScheme& scheme = colorScheme(this);
    const bool glass = LiquidGlassScope::of(this);
    // On glass the card itself paints no colour, so that the pane the frame draws beneath it shows
    // through.
    const QColor frameColor =
        glass ? QColor(Qt::transparent)
              : colorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    surface_->setColor(frameColor);
    frame_->setGlass(glass);
    title_->setStyle(AppTextStyle::headline.of(this).withColor(scheme.onSurface));
    if (messageView_) {
        TextStyle style = AppTextStyle::subheadline.of(this).withColor(
            withOpacity(scheme.onSurfaceVariant, scheme.isDark() ? 1.0 : 0.85));
        messageStyle_->setStyle(style);
    }
    // The neutral fill: the flat glass colour on glass, else the raised surface.
    if (actions_) actions_->setFill(glass ? std::optional<QColor>(glassFillOf(scheme)) : std::nullopt);
}

// Works from the outside in: the free area, then the width, then the heights that this width leads
// to, and finally the positions. Heights have to wait for the width because text wraps.
void AlertDialog::relayout() {
    if (!surface_) return;
    elastic_->setGeometry(rect());
    const MediaQueryData& media = MediaQuery::of(this);
    // The fixed margins keep the card 40 from the sides and 24 from the top and bottom, on top of
    // whatever the media query reserves.
    const QMarginsF insets = media.padding + media.viewInsets + QMarginsF(40, 24, 40, 24);
    const QRectF area = QRectF(rect()).marginsRemoved(insets);
    if (area.width() <= 0 || area.height() <= 0) {
        // With no room the card becomes empty. cardRect then contains no point, so a press
        // anywhere counts as beside the card.
        surface_->setGeometry(QRect());
        return;
    }
    double natural = title_->sizeHint().width() + 60.0;
    // The message is capped before its padding is added, so a long one wraps instead of stretching
    // the card. The 60 is 30 on each side of the title and message; the 32 further down is 16 on
    // each side of the actions.
    if (message_)
        natural =
            std::max(natural, std::min(kAlertMessageMaxWidth, double(message_->sizeHint().width())) + 60);
    if (actions_) natural = std::max(natural, actions_->maxIntrinsicWidth() + 32);
    // The area is the outer limit: on a narrow window it wins even over the minimum width.
    const double width = std::floor(std::min(area.width(), std::max(kAlertMinWidth, natural)));

    const double titleH = 21.0 + title_->heightForWidth(int(width - 60));
    double messageContent = 0;
    if (message_) {
        const int w = int(width - 60);
        messageContent =
            message_->hasHeightForWidth() ? message_->heightForWidth(w) : message_->sizeHint().height();
    }
    // The 26 is split into 6 above the message and 20 below it, as the placement further down
    // shows.
    const double messagePad = message_ ? 26.0 : 0.0;
    const double actionsH = actions_ ? 16.0 + actions_->heightForWidth(int(width - 32)) : 0.0;
    const double total = titleH + messagePad + messageContent + actionsH;
    const double height = std::floor(std::min(area.height(), total));
    // The message takes all the shortage. With a title of 43, padding of 26, a message of 500 and
    // actions of 64, the total is 633; in an area 400 high the message gets 400 − 43 − 64 − 26 =
    // 267 and the rest scrolls. If the other parts alone fill the card, it gets 0.
    const double messageH = std::max(0.0, height - titleH - actionsH - messagePad);

    // Centred in the free area, not in the widget, so a bottom inset of 300 lifts the card by 150.
    const QRectF card(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
    surface_->setGeometry(card.toAlignedRect());
    title_->setGeometry(QRectF(30, 21, width - 60, titleH - 21).toAlignedRect());
    double y = titleH;
    if (messageView_) {
        messageView_->setGeometry(QRectF(30, y + 6, width - 60, messageH).toAlignedRect());
        y += messagePad + messageH;
    }
    if (actions_) actions_->setGeometry(QRectF(16, y, width - 32, actionsH - 16).toAlignedRect());
    // The frame paints the glass from the card's geometry, so it has to repaint after the card has
    // moved.
    frame_->update();
}

void AlertDialog::barrierPressed() {
    ModalRoute* route = ModalRoute::of(this);
    // A route that is no longer the current one is left alone, so a repeated press during closing
    // does not pop whatever lies below it.
    if (route && route->barrierDismissible() && route->isCurrent() && route->navigator())
        route->navigator()->maybePop();
}

// ---- motion ----

CurvePtr alertSpringCurve() {
    // Built once and shared by every alert, and used for both directions below.
    static const CurvePtr curve =
        std::make_shared<SpringCurve>(SpringDescription::withDurationAndBounce(0.275, 0.0), 0.404);
    return curve;
}

Animation* alertSpringAnimation(Animation* animation, QObject* owner) {
    auto* curved = new CurvedAnimation(animation, alertSpringCurve(),
                                       std::make_shared<FlippedCurve>(alertSpringCurve()));
    // Qt's parent ownership deletes the curved animation together with owner, so the caller must
    // not delete it.
    curved->setParent(owner);
    return curved;
}

namespace {

// Paints its widget scaled about the centre; at scale 1 the widget paints directly.
class AlertScaleEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setScale(double scale) {
        if (scale == scale_) return;
        scale_ = scale;
        // Switching the effect off at exactly 1 skips the detour through a pixmap, which would
        // otherwise soften the text.
        setEnabled(scale_ != 1.0);
        // The bounds depend on the scale, and Qt has to be told when they change or it would keep
        // clipping to the old ones.
        updateBoundingRect();
        update();
    }
    QRectF boundingRectFor(const QRectF& rect) const override {
        // A shrunken picture stays inside the source rectangle. An enlarged one needs more room:
        // 200 wide at 1.1 becomes 220, 10 more on each side.
        if (scale_ <= 1.0) return rect;
        const QPointF c = rect.center();
        return QRectF(c.x() - rect.width() * scale_ / 2, c.y() - rect.height() * scale_ / 2,
                      rect.width() * scale_, rect.height() * scale_);
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (picture.isNull()) return;
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF c = source.center();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the centre to the origin, scales, and moves it back, so the centre stays put. At
        // scale 1.1 a point 100 right of it lands 110 right of it.
        painter->translate(c);
        painter->scale(scale_, scale_);
        painter->translate(-c);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    double scale_ = 1.0;
};

class AlertScaleBox : public QWidget {
public:
    explicit AlertScaleBox(QWidget* parent) : QWidget(parent), effect_(new AlertScaleEffect(this)) {
        // The scale starts at 1 and setScale ignores an unchanged value, so a first call with 1
        // would not switch the effect off; it has to start disabled.
        effect_->setEnabled(false);
        setGraphicsEffect(effect_);
    }
    void setChild(QWidget* child) { adoptFillingChild(this, child_, child); }
    void setScale(double scale) { effect_->setScale(scale); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (child_) child_->setGeometry(rect());
    }

private:
    AlertScaleEffect* effect_;
    QWidget* child_ = nullptr;
};

// The scrim under an alert: a veil running from clear to the barrier colour along the spring; a press
// on it pops the route when the route may be dismissed that way.
class AlertBarrier : public QWidget {
public:
    AlertBarrier(ModalRoute* route, Animation* spring, QColor color, bool dismissible, const QString& label,
                 QWidget* parent)
        : QWidget(parent), route_(route), spring_(spring), color_(color), dismissible_(dismissible) {
        setObjectName("alert-barrier");
        if (dismissible) setAccessibleName(label);
        veil_ = new LiquidGlassVeil(this);
        connect(spring, &Animation::valueChanged, this, [this] { apply(); });
        apply();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        veil_->setGeometry(rect());
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Accepted even when the barrier can't be dismissed, so the press does not travel on to
        // the parent widget.
        event->accept();
        if (dismissible_ && route_ && route_->isCurrent() && route_->navigator())
            route_->navigator()->maybePop();
    }

private:
    void apply() {
        if (!spring_) return;
        QColor c = color_;
        // The clamp keeps the alpha valid if the spring runs past its ends. A barrier colour with
        // alpha 0.4 is drawn at 0.2 when the spring is at 0.5.
        c.setAlphaF(float(color_.alphaF() * std::clamp(spring_->value(), 0.0, 1.0)));
        veil_->setColor(c);
    }

    // Guarded pointers: the route and the spring are not owned here and may be destroyed first, in
    // which case they read as null and the barrier does nothing.
    QPointer<ModalRoute> route_;
    QPointer<Animation> spring_;
    QColor color_;
    bool dismissible_;
    LiquidGlassVeil* veil_;
};

class AlertTransitionView : public LiquidGlassFade {
public:
    AlertTransitionView(Animation* spring, QWidget* page, QWidget* parent)
        : LiquidGlassFade(parent), spring_(spring) {
        setObjectName("alert-transition");
        // The page sits in the scale box and the box in this fade, so the opacity applies to the
        // already scaled picture.
        scale_ = new AlertScaleBox(nullptr);
        scale_->setChild(page);
        setChild(scale_);
        setOpacity(spring);
        connect(spring, &Animation::valueChanged, this, [this] { apply(); });
        connect(spring, &Animation::statusChanged, this, [this](AnimationStatus status) {
            // freeze_ is told about the new direction and the current value before apply asks it
            // for a scale; the other way round, the first frame after a reversal would use the old
            // direction.
            freeze_.statusChanged(status == AnimationStatus::reverse, spring_->value());
            apply();
        });
        apply();
    }

private:
    void apply() {
        if (spring_) scale_->setScale(freeze_.scaleAt(spring_->value()));
    }
    QPointer<Animation> spring_;
    AlertScaleBox* scale_;
    AlertScaleFreeze freeze_;
};

} // namespace

QWidget* buildAlertMotion(ModalRoute* route, QWidget* view, QWidget* page, Animation* spring,
                          const QColor& barrierColor, bool dismissible, const QString& barrierLabel) {
    // Created before the transition view because Qt stacks later siblings on top. The parent view
    // owns it, so the pointer is not kept.
    new AlertBarrier(route, spring, barrierColor, dismissible, barrierLabel, view);
    return new AlertTransitionView(spring, page, view);
}

AlertRoute::AlertRoute(QWidget* dialog, QColor barrierColor, bool dismissible, QString barrierLabel)
    : dialog_(dialog), barrierColor_(barrierColor), dismissible_(dismissible),
      barrierLabel_(std::move(barrierLabel)) {}

QWidget* AlertRoute::buildPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("alert-page");
    auto* level = new SurfaceScope(SurfaceLevel::card, page);
    // The page is built before it is placed: its level follows the scheme where it sits.
    class Filler : public QObject {
    public:
        // Parented to the page, so the filter lives exactly as long as the widget it watches.
        Filler(QWidget* page, SurfaceScope* level) : QObject(page), level_(level) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* w = static_cast<QWidget*>(watched);
            // The page has no layout, so its child widgets are stretched over it here. Its
            // rectangle already has the new size when the resize event arrives.
            if (event->type() == QEvent::Resize) {
                for (QObject* child : w->children())
                    if (auto* c = qobject_cast<QWidget*>(child)) c->setGeometry(w->rect());
            } else if (event->type() == QEvent::Show || event->type() == Theme::changeEventType()) {
                // Uses the same choice of level by scheme as the card's colour without glass, so
                // widgets that read the level see the one the card is painted in.
                level_->setLevel(colorScheme(w).isDark() ? SurfaceLevel::block : SurfaceLevel::card);
            }
            // Returning false lets the page handle the event as well.
            return false;
        }

    private:
        SurfaceScope* level_;
    };
    page->installEventFilter(new Filler(page, level));
    if (dialog_) {
        // Reparenting a widget hides it in Qt, hence the explicit show.
        dialog_->setParent(page);
        dialog_->show();
    }
    return page;
}

RouteFuture showFloatingDialog(QWidget* dialog, QWidget* context, bool dismissible) {
    Navigator* navigator = Navigator::of(context);
    // The scrim colour and label are read from context once, when the dialog is pushed, and handed
    // to the route as values.
    const QColor scrim = alertScrim(colorScheme(context));
    // The label names the barrier for accessibility, and the barrier takes it just when it can be
    // dismissed, so otherwise it stays empty.
    const QString label = dismissible ? UiLocalizations::of(context).close() : QString();
    return navigator->push(std::make_unique<AlertRoute>(dialog, scrim, dismissible, label));
}

} // namespace vessa
