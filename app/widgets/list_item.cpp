/*
 * Builds list rows of five kinds from widgets the caller supplies, adding a chevron, a value menu,
 * a switch or a checkbox where the kind needs one. Construction stores the parts; the first
 * Polish, resize or size query runs build(), which picks the tap action and the trailing element
 * and hands both to buildRow(). That produces a grouped row inside a section, or a plain row
 * outside one. A rebuild takes the caller's widgets back before the old content is deleted, and
 * follows when the row enters or leaves a section, an open row's view changes form, or a checkbox
 * gains or loses its callback.
 */
#include "app/widgets/list_item.h"
#include "app/widgets/size_policy.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/controls/checkbox.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/open_container.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/popup_menu.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace orbelle {

using vessa::GlyphPolyline;
using vessa::GlyphRole;
using vessa::GlyphVertex;

vessa::GlyphPtr listItemForwardChevron() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<GlyphPolyline>(
            GlyphRole::line, std::vector<GlyphVertex>{{8.75, 5.5}, {15.25, 12, 0.4}, {8.75, 18.5}}, false)},
        true);
    return glyph;
}

// The two halves mirror each other about y 12: the tips lie at 5 and 19, the open ends at 9.5 and
// 14.5. The glyph is built on first use and shared by the rows.
vessa::GlyphPtr listItemUpDownChevron() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<GlyphPolyline>(
             GlyphRole::line, std::vector<GlyphVertex>{{7.5, 9.5}, {12, 5, 0.4}, {16.5, 9.5}}, false),
         std::make_shared<GlyphPolyline>(
             GlyphRole::line, std::vector<GlyphVertex>{{7.5, 14.5}, {12, 19, 0.4}, {16.5, 14.5}}, false)});
    return glyph;
}

namespace {

// Kinds with a control at the end get 8 on that side where the others get 16. For the options kind
// the value button adds 8 of its own, so its content again ends 16 from the edge.
QMarginsF listItemDefaultPadding(ListItemKind kind) {
    return kind == ListItemKind::plain || kind == ListItemKind::open ? QMarginsF(16, 0, 16, 0)
                                                                     : QMarginsF(16, 0, 8, 0);
}

// The options trigger's content: the value text (end-aligned, at most 160 wide) and the up-down
// chevron, 4 apart. The value text paints with the button's text style, which it reads here.
class ListItemValueLabel : public QWidget {
public:
    // No styling happens here: the ambient style comes from the button around the label, so
    // restyle() waits for the Polish or ParentChange event.
    ListItemValueLabel(const QString& value, std::optional<vessa::TextStyle> style)
        : text_(new vessa::PopupValueText(value, this)),
          chevron_(new vessa::GlyphIcon(listItemUpDownChevron(), this)), style_(std::move(style)) {
        text_->setObjectName("list-item-value-text");
        text_->setMaximumWidth(kListItemValueTextMaxWidth);
    }
    vessa::PopupValueText* text() const { return text_; }
    void setValue(const QString& value, std::optional<vessa::TextStyle> style) {
        style_ = std::move(style);
        text_->setValue(value);
        restyle();
    }

    QSize sizeHint() const override {
        const QSize t = text_->sizeHint();
        const QSize c = chevron_->sizeHint();
        // A text that would like 200 counts as 160, the width relayout() grants it at most.
        return {std::min(t.width(), kListItemValueTextMaxWidth) + kGap + c.width(),
                std::max(t.height(), c.height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::Polish || t == QEvent::ParentChange || t == vessa::Theme::changeEventType() ||
            t == vessa::DefaultTextStyle::changeEventType())
            restyle();
        // There is no QLayout here to pass on a child's changed size hint, so it is forwarded by
        // hand.
        if (t == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    static constexpr int kGap = 4;

    void restyle() {
        // The button's ambient style carries its foreground colour; the row's own style goes over it.
        const vessa::DefaultTextStyleData ambient = vessa::DefaultTextStyle::of(this);
        // Merging keeps the ambient values that the row's own style leaves open. If neither names
        // a colour, the scheme's onSurfaceVariant is used below.
        const vessa::TextStyle style = style_ ? ambient.style.merge(*style_) : ambient.style;
        text_->setFont(style.toFont());
        QPalette palette = text_->palette();
        palette.setColor(QPalette::WindowText,
                         style.color.value_or(vessa::colorScheme(this).onSurfaceVariant));
        text_->setPalette(palette);
        updateGeometry();
        relayout();
    }
    void relayout() {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QSize c = chevron_->sizeHint();
        // With a chevron 20 wide, a label 200 wide leaves 176, cut to 160. Left to right the text
        // then starts at 200 - 20 - 4 - 160 = 16, so spare room falls before it and the text stays
        // next to the chevron. Right to left the chevron is at 0 and the text at 24. In a very
        // narrow label the text width stops at 0.
        const int textWidth = std::clamp(width() - kGap - c.width(), 0, kListItemValueTextMaxWidth);
        const int th = text_->sizeHint().height();
        const int textX = rtl ? c.width() + kGap : width() - c.width() - kGap - textWidth;
        const int chevronX = rtl ? 0 : width() - c.width();
        text_->setGeometry(textX, (height() - th) / 2, textWidth, th);
        chevron_->setGeometry(chevronX, (height() - c.height()) / 2, c.width(), c.height());
    }

    vessa::PopupValueText* text_;
    vessa::GlyphIcon* chevron_;
    std::optional<vessa::TextStyle> style_;
};

// The style holds a colour already looked up from the context, so it has to be made again when the
// theme changes; event() does that.
vessa::ButtonStyle listItemValueButtonStyle(const QWidget* context,
                                            const std::optional<vessa::TextStyle>& textStyle) {
    return vessa::ButtonStyle::from({.foregroundColor = vessa::colorScheme(context).onSurfaceVariant,
                                     .padding = QMarginsF(8, 0, 8, 0),
                                     .textStyle = textStyle});
}

using ListItemClosedBuilder = std::function<QWidget*(QWidget* parent, std::function<void()> open)>;

// Mobile view: the row grows into its page through the kit's open container, out of the row's own
// outline (`shape`, none outside a section), with the push transition and no clipping.
QWidget* listItemOpenContainer(std::optional<vessa::AppShape> shape, ListItemClosedBuilder closed,
                               ListItemPageBuilder page);

} // namespace

// ---- construction ----

ListItem::ListItem(ListItemParams params, QWidget* parent)
    : ListItem(ListItemKind::plain, std::move(params), parent) {}

ListItem::ListItem(ListItemKind kind, ListItemParams params, QWidget* parent)
    : QWidget(parent), kind_(kind), params_(std::move(params)) {
    setObjectName("list-item");
    setSizePolicy(heightForWidthPolicy());
    // Until built, the pieces wait here hidden.
    for (QWidget* w : {params_.leading, params_.title, params_.subtitle, params_.trailing})
        if (w) {
            // As children of this widget the pieces are deleted with it, even if the row is never
            // built.
            w->setParent(this);
            w->hide();
        }
    // Taken once, and just from a title that is a vessa::Text; a title of another type leaves the
    // name unset.
    if (auto* text = qobject_cast<vessa::Text*>(params_.title)) setAccessibleName(text->text());
}

ListItem::~ListItem() = default;

ListItem* ListItem::open(ListItemParams params, ListItemPageBuilder page, QWidget* parent) {
    auto* item = new ListItem(ListItemKind::open, std::move(params), parent);
    item->page_ = std::move(page);
    // The view switching between mobile and desktop changes how the page opens.
    vessa::watchScope<vessa::ViewScope>(
        item,
        [item] {
            // Before the first build nothing needs doing, since build() reads the view itself.
            if (item->built_ && item->viewIsMobile() != item->builtMobile_) item->build();
        },
        vessa::ScopeAspects(vessa::ViewScopeAspect::isMobile));
    return item;
}

ListItem* ListItem::withChoices(ListItemParams params, ListItemChoices choices, QWidget* parent) {
    auto* item = new ListItem(ListItemKind::options, std::move(params), parent);
    item->choices_ = std::move(choices);
    return item;
}

ListItem* ListItem::toggle(ListItemParams params, bool value, std::function<void(bool)> onChanged,
                           QWidget* parent) {
    // The factories set the value directly, so creating a row does not call onChanged.
    auto* item = new ListItem(ListItemKind::toggle, std::move(params), parent);
    item->value_ = value;
    item->onChanged_ = std::move(onChanged);
    return item;
}

ListItem* ListItem::checkbox(ListItemParams params, bool value, std::function<void(bool)> onChanged,
                             QWidget* parent) {
    auto* item = new ListItem(ListItemKind::checkbox, std::move(params), parent);
    item->value_ = value;
    item->onChanged_ = std::move(onChanged);
    return item;
}

// ---- owner updates ----

void ListItem::setValue(bool value) {
    // Taps do not change value_: they report the wanted value through onChanged_, and the owner
    // confirms it by calling this. Before the first build there is no control to update, and
    // build() will read value_.
    if (value == value_) return;
    value_ = value;
    if (auto* s = switchControl()) s->setValue(value);
    if (auto* c = checkboxControl()) c->setValue(value);
}

void ListItem::setOnChanged(std::function<void(bool)> onChanged) {
    // Swapping one callback for another needs no rebuild, because the handlers read onChanged_ at
    // the moment of the tap.
    const bool hadCallback = bool(onChanged_);
    onChanged_ = std::move(onChanged);
    // A checkbox gaining or losing its callback gains or loses its taps.
    if (kind_ == ListItemKind::checkbox && built_ && hadCallback != bool(onChanged_)) build();
}

void ListItem::setChoices(ListItemChoices choices) {
    choices_ = std::move(choices);
    // Before the first build storing the choices is enough. Afterwards the label and the button
    // style are updated in place; the menu needs nothing, because it is made from choices_
    // whenever it is asked for.
    if (!built_ || !valueButton_) return;
    // ListItemValueLabel has no Q_OBJECT macro, so qobject_cast cannot be used for it.
    if (auto* label = dynamic_cast<ListItemValueLabel*>(valueButton_->label()))
        label->setValue(choices_.valueText, choices_.textStyle);
    valueButton_->setButtonStyle(listItemValueButtonStyle(this, choices_.textStyle));
}

std::function<void()> ListItem::rowTap() const {
    // The tap actions can outlive the row, so those made here hold a guarded pointer and do
    // nothing once it is gone. The const_cast is needed because this method is const while the
    // actions change things later.
    QPointer<ListItem> self(const_cast<ListItem*>(this));
    switch (kind_) {
    case ListItemKind::plain:
        // This may be empty, and buildRow() then makes a row without a press surface.
        return params_.onTap;
    case ListItemKind::open:
        return [self] {
            // The page is pushed also on the desktop and can be dragged back; its result is not used.
            if (self) vessa::showExtend(self, self->page_, {.alwaysPage = true, .allowDragBack = true});
        };
    case ListItemKind::options:
        // Before the trigger exists there is nothing to open.
        return [self] {
            if (self && self->anchor_) self->anchor_->open();
        };
    case ListItemKind::toggle:
        return [self] {
            // Reports the opposite of the current value, as the switch would, so a tap anywhere on
            // the row works like one on the control.
            if (self && self->onChanged_) self->onChanged_(!self->value_);
        };
    case ListItemKind::checkbox:
        // An empty action is how a checkbox without a callback stops its row from reacting. A
        // toggle row keeps its tap and tests the callback inside it.
        if (!onChanged_) return nullptr;
        return [self] {
            if (self && self->onChanged_) self->onChanged_(!self->value_);
        };
    }
    return nullptr;
}

// ---- building ----

bool ListItem::viewIsMobile() const {
    const auto* scope = vessa::nearestScope<vessa::ViewScope>(this);
    // Without a view scope above it the row counts as desktop.
    return scope && scope->data().isMobile;
}

void ListItem::ensureBuilt() const {
    // Const queries such as sizeHint() can arrive before the Polish event and still need the
    // content, hence the const_cast.
    if (!built_) const_cast<ListItem*>(this)->build();
}

void ListItem::detachSlots() {
    // Must run before the old content is deleted: the row has become the parent of these widgets,
    // and Qt would delete them with it.
    for (QWidget* w : {params_.leading, params_.title, params_.subtitle, params_.trailing})
        if (w) {
            w->hide();
            w->setParent(this);
        }
}

void ListItem::build() {
    detachSlots();
    // On the first build this is null and the delete does nothing. The pointers below are cleared
    // because they referred to parts of the old content.
    delete content_.data();
    decorated_ = nullptr;
    listRow_ = nullptr;
    press_ = nullptr;
    trailing_ = nullptr;
    anchor_ = nullptr;
    valueButton_ = nullptr;
    valueText_ = nullptr;
    openContainer_ = nullptr;

    // Set before the content is made, so that a size query arriving meanwhile does not start a
    // second build through ensureBuilt().
    built_ = true;
    // Kept so that later events can be compared with the surroundings this content was built for.
    builtInSection_ = vessa::ItemPositionProvider::of(this) != nullptr;
    builtMobile_ = viewIsMobile();

    // In the mobile view the container supplies the tap action, so rowTap() is not used on this
    // path; on the desktop the same kind takes the branch below and opens its page through
    // rowTap().
    if (kind_ == ListItemKind::open && builtMobile_) {
        std::optional<vessa::AppShape> shape;
        if (auto* p = vessa::ItemPositionProvider::of(this))
            shape = vessa::AppShape::of(vessa::listItemRadiusOf(p->position()));
        QPointer<ListItem> self(this);
        content_ = listItemOpenContainer(
            shape,
            [self](QWidget* parent, std::function<void()> open) -> QWidget* {
                // The container may ask for its closed child after the row is gone, and it still
                // has to receive a widget.
                if (!self) return new QWidget(parent);
                QWidget* row = self->buildRow(std::move(open), self->buildTrailing());
                row->setParent(parent);
                return row;
            },
            page_);
        openContainer_ = content_;
    } else {
        content_ = buildRow(rowTap(), buildTrailing());
    }
    // Changing the parent leaves a widget hidden, so show() has to follow; placing the content
    // first avoids showing it at an old size.
    content_->setParent(this);
    placeContent();
    content_->show();
    updateGeometry();
}

QWidget* ListItem::buildTrailing() {
    QPointer<ListItem> self(this);
    QWidget* trailing = nullptr;
    switch (kind_) {
    // Only the plain and open kinds use the caller's trailing widget. For the others it stays a
    // hidden child of this item, because buildRow() shows the element returned from here.
    case ListItemKind::plain:
        trailing = params_.trailing;
        break;
    case ListItemKind::open:
        trailing = params_.trailing ? params_.trailing : new vessa::GlyphIcon(listItemForwardChevron());
        break;
    case ListItemKind::options:
        trailing = buildOptionsAnchor();
        break;
    case ListItemKind::toggle:
        // The control starts from the stored value, so a rebuild keeps the state. Its handler
        // reads onChanged_ when it is used, not when it is built.
        trailing = new vessa::Switch(value_, [self](bool v) {
            if (self && self->onChanged_) self->onChanged_(v);
        });
        trailing->setObjectName("list-item-switch");
        break;
    case ListItemKind::checkbox: {
        // Without a callback the checkbox receives an empty function, matching the empty action
        // from rowTap(). This is fixed at build time, which is why setOnChanged() rebuilds when
        // the callback appears or disappears.
        std::function<void(bool)> changed;
        if (onChanged_)
            changed = [self](bool v) {
                if (self && self->onChanged_) self->onChanged_(v);
            };
        trailing = new vessa::Checkbox(value_, std::move(changed));
        trailing->setObjectName("list-item-checkbox");
        break;
    }
    }
    trailing_ = trailing;
    return trailing;
}

QWidget* ListItem::buildOptionsAnchor() {
    QPointer<ListItem> self(this);
    vessa::PopupAnchorParams params;
    params.placement = vessa::PopupPlacement::overAnchorEnd;
    // The anchor passes in its own open function, which becomes the button's action. A tap on the
    // rest of the row reaches the same menu through anchor_->open().
    params.builder = [self](QWidget* parent, std::function<void()> open) -> QWidget* {
        if (!self) return new QWidget(parent);
        QWidget* button = self->buildValueButton(std::move(open));
        button->setParent(parent);
        return button;
    };
    // The menu holds its own copy of the choices: the row may change or go while it is open.
    params.menuBuilder = [self](QWidget* parent) -> QWidget* {
        if (!self) return new QWidget(parent);
        return self->buildMenu(parent);
    };
    auto* anchor = new vessa::PopupAnchor(std::move(params));
    anchor->setObjectName("list-item-options");
    anchor_ = anchor;
    return anchor;
}

QWidget* ListItem::buildValueButton(std::function<void()> open) {
    auto* button = new vessa::TextButton(choices_.valueText, std::move(open),
                                         listItemValueButtonStyle(this, choices_.textStyle));
    auto* label = new ListItemValueLabel(choices_.valueText, choices_.textStyle);
    // Replaces the button's plain text with the value and chevron. setChoices() later finds this
    // label again through the button.
    button->setLabel(label);
    button->setObjectName("list-item-value-button");
    valueButton_ = button;
    valueText_ = label->text();
    return button;
}

QWidget* ListItem::buildMenu(QWidget* parent) const {
    std::vector<vessa::PopupMenuItem> items;
    items.reserve(choices_.labels.size());
    // Copied so that a choice still reaches its callback after the row has been given new choices
    // or deleted.
    const auto onChosen = choices_.onChosen;
    for (std::size_t i = 0; i < choices_.labels.size(); ++i)
        items.push_back({.label = choices_.labels[i],
                         .onTap =
                             [onChosen, i] {
                                 // Passes the position in the list: with three labels, picking the
                                 // last one calls onChosen(2). The selection is not changed here;
                                 // the owner supplies it through setChoices().
                                 if (onChosen) onChosen(i);
                             },
                         .checked = choices_.selected == i});
    auto* menu = new vessa::PopupMenu(std::move(items), parent);
    menu->setObjectName("list-item-menu");
    return menu;
}

QWidget* ListItem::buildRow(std::function<void()> tap, QWidget* trailing) {
    const QMarginsF padding = params_.padding.value_or(listItemDefaultPadding(kind_));
    // build() has hidden the pieces, so they are shown again here. The list names the `trailing`
    // argument and not params_.trailing, since the two can differ.
    for (QWidget* w : {params_.leading, params_.title, params_.subtitle, trailing})
        if (w) w->show();
    if (auto* provider = vessa::ItemPositionProvider::of(this)) {
        // The grouped row takes the tap itself, so press_ stays null inside a section.
        auto* item = new vessa::DecorationListItem({.title = params_.title,
                                                    .subtitle = params_.subtitle,
                                                    .leading = params_.leading,
                                                    .trailing = trailing,
                                                    .padding = padding,
                                                    .onTap = std::move(tap)});
        // The grouped row keeps this row's place, also where the row is lifted out of the list.
        new vessa::ItemPositionProvider(provider->position(), item);
        decorated_ = item;
        listRow_ = item->row();
        return item;
    }
    auto* row = new vessa::ListRow({.leading = params_.leading,
                                    .title = params_.title,
                                    .subtitle = params_.subtitle,
                                    .trailing = trailing,
                                    .padding = padding});
    listRow_ = row;
    // With no action the bare row is returned and gives no press feedback.
    if (!tap) return row;
    // Transparent, square and without a border or padding, the surface adds nothing visible to the
    // row but the ink of a press.
    auto* surface = new vessa::PressSurface({.fill = Qt::transparent,
                                             .shape = vessa::AppShape::all(0),
                                             .look = vessa::PressLook::ink,
                                             .side = vessa::BorderSide::none(),
                                             .padding = QMarginsF(),
                                             .onPressed = std::move(tap),
                                             .childFills = true});
    // The ink covers the whole row, as wide as the item.
    surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    surface->setChild(row);
    press_ = surface;
    return surface;
}

void ListItem::followPosition() {
    auto* provider = vessa::ItemPositionProvider::of(this);
    // Entering or leaving a section needs the other type of row, so the content is built anew. A
    // move within a section, say from last to middle, just passes the new position inward.
    if (bool(provider) != builtInSection_) {
        build();
        return;
    }
    if (!provider || !decorated_) return;
    // Asks for the provider attached to the grouped row itself, the one buildRow() put there, and
    // not the section's provider further out. The cast relies on the lookup being made by that
    // provider's own scope kind.
    auto* inner = static_cast<vessa::ItemPositionProvider*>(
        vessa::Scope::attachedTo(decorated_, vessa::ItemPositionProvider::scopeKind()));
    if (inner) inner->setValue(provider->position());
}

void ListItem::placeContent() {
    // The content always fills the item; without a QLayout, build() and resizeEvent() have to see
    // to it.
    if (content_) content_->setGeometry(rect());
}

// ---- inspection ----

bool ListItem::inSection() const {
    ensureBuilt();
    return builtInSection_;
}
vessa::DecorationListItem* ListItem::decoratedRow() const {
    return built(decorated_);
}
vessa::ListRow* ListItem::listRow() const {
    return built(listRow_);
}
vessa::PressSurface* ListItem::pressSurface() const {
    return built(press_);
}
QWidget* ListItem::trailingElement() const {
    return built(trailing_);
}
vessa::Switch* ListItem::switchControl() const {
    // Returns null before the first build and does not trigger it, so setValue() on a fresh row
    // stays cheap. The cast also gives null when the trailing element is not a switch.
    if (!built_) return nullptr;
    return qobject_cast<vessa::Switch*>(trailing_.data());
}
vessa::Checkbox* ListItem::checkboxControl() const {
    if (!built_) return nullptr;
    return qobject_cast<vessa::Checkbox*>(trailing_.data());
}
vessa::PopupAnchor* ListItem::popupAnchor() const {
    return built(anchor_);
}
vessa::TextButton* ListItem::valueButton() const {
    return built(valueButton_);
}
vessa::PopupValueText* ListItem::valueText() const {
    return built(valueText_);
}
QWidget* ListItem::openContainer() const {
    return built(openContainer_);
}

// ---- layout ----

QSize ListItem::sizeHint() const {
    ensureBuilt();
    // An invalid size, Qt's way of saying there is no preference, is returned if the content is
    // missing.
    return content_ ? content_->sizeHint() : QSize();
}

QSize ListItem::minimumSizeHint() const {
    ensureBuilt();
    return content_ ? content_->minimumSizeHint() : QSize();
}

int ListItem::heightForWidth(int width) const {
    ensureBuilt();
    if (!content_) return -1;
    // Content whose height does not depend on its width answers with its preferred height whatever
    // the width. The -1 above is Qt's value for no answer.
    return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
}

bool ListItem::event(QEvent* event) {
    const QEvent::Type t = event->type();
    // By the time of the Polish event the row normally has its place among its parents, so the
    // section and the view can be read.
    if (t == QEvent::Polish && !built_) build();
    // Before the first build these changes need no reaction, because build() looks up the section
    // itself.
    if (built_ && (t == QEvent::ParentChange || t == vessa::ItemPositionProvider::changeEventType()))
        followPosition();
    // The button's colour was looked up when its style was made and would otherwise stay that of
    // the old theme.
    if (built_ && t == vessa::Theme::changeEventType() && valueButton_)
        valueButton_->setButtonStyle(listItemValueButtonStyle(this, choices_.textStyle));
    if (t == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

void ListItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize can come before the Polish event. build() places the content itself, and the call
    // below then covers rows that already existed.
    ensureBuilt();
    placeContent();
}

// ---- the open container ----

namespace {

// Defines the function declared near the top; both lie in the unnamed namespace of one source
// file, so they are the same function. The page builder is copied into the container, and the
// close callback is ignored because the row's pages do not take one.
QWidget* listItemOpenContainer(std::optional<vessa::AppShape> shape, ListItemClosedBuilder closed,
                               ListItemPageBuilder page) {
    auto* container = new vessa::OpenContainer(
        {.shape = std::move(shape),
         .closedChildBuilder = std::move(closed),
         .openPageBuilder = [page](QWidget* parent,
                                   vessa::OpenContainer::CloseCallback) { return page(parent); },
         .clip = vessa::Clip::none,
         .transition = vessa::OpenContainerTransition::push});
    container->setObjectName("list-item-open-container");
    return container;
}

} // namespace

} // namespace orbelle
