/*
 * Turns edit commands and a text selection into a menu, and keeps one such menu alive at a time.
 * Button items are first filtered by the state of the text, then mapped to rows with localized
 * texts and glyphs drawn here. A menu opens after the frame as a route on the host's navigator: a
 * popup whose rows are fixed on desktop, or an edit bar reading a shared model on touch. Changes
 * to the host's selection arrive through update(). route_ marks the route that still counts, so it
 * is cleared before that route leaves the navigator, and late callbacks check it.
 */
#include "vessa_ui/editing/text_selection_menu.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/editing/edit_menu.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/theme/theme.h"

#include <QPointer>

namespace vessa {

namespace {

// A popup beside a text field: showing it leaves the keyboard focus (and so the selection) where it is.
class TextSelectionPopupRoute final : public AnchoredPopupRoute {
public:
    using AnchoredPopupRoute::AnchoredPopupRoute;

protected:
    void offstageChanged() override {}
};

GlyphShapePtr menuLine(std::vector<GlyphVertex> vertices, bool closed = false) {
    return std::make_shared<GlyphPolyline>(GlyphRole::line, std::move(vertices), closed);
}

} // namespace

// Like the three glyph functions below, this builds its shape on the first call and hands the same
// shared object to all callers.
GlyphPtr scissorsGlyph() {
    static const GlyphPtr glyph = std::make_shared<Glyph>(Glyph{{
        std::make_shared<GlyphCircle>(GlyphRole::body, 7, 17.5, 3),
        std::make_shared<GlyphCircle>(GlyphRole::body, 17, 17.5, 3),
        menuLine({{9.64, 13.73, 0}, {16.8, 3.5, 0}}),
        menuLine({{14.36, 13.73, 0}, {7.2, 3.5, 0}}),
    }});
    return glyph;
}

GlyphPtr copyGlyph() {
    static const GlyphPtr glyph = std::make_shared<Glyph>(Glyph{{
        std::make_shared<GlyphBox>(GlyphRole::body, 8.5, 7.5, 20.5, 21, 2.5),
        menuLine({{4, 16.5, 0}, {4, 3, 2.5}, {16, 3, 0}}),
    }});
    return glyph;
}

GlyphPtr clipboardGlyph() {
    static const GlyphPtr glyph = std::make_shared<Glyph>(Glyph{{
        std::make_shared<GlyphPolyline>(GlyphRole::body,
                                        std::vector<GlyphVertex>{{4.5, 5.2, 2.5},
                                                                 {8.5, 5.2, 0},
                                                                 {8.5, 2.9, 1},
                                                                 {15.5, 2.9, 1},
                                                                 {15.5, 5.2, 0},
                                                                 {19.5, 5.2, 2.5},
                                                                 {19.5, 21, 2.5},
                                                                 {4.5, 21, 2.5}},
                                        true),
        std::make_shared<GlyphPolyline>(
            GlyphRole::detail,
            std::vector<GlyphVertex>{{8.5, 5.2, 0}, {8.5, 7.3, 1}, {15.5, 7.3, 1}, {15.5, 5.2, 0}}, false),
    }});
    return glyph;
}

GlyphPtr selectionGlyph() {
    static const GlyphPtr glyph = std::make_shared<Glyph>(Glyph{{
        menuLine({{3.5, 7, 0}, {3.5, 3.5, 2.5}, {7, 3.5, 0}}),
        menuLine({{20.5, 7, 0}, {20.5, 3.5, 2.5}, {17, 3.5, 0}}),
        menuLine({{20.5, 17, 0}, {20.5, 20.5, 2.5}, {17, 20.5, 0}}),
        menuLine({{3.5, 17, 0}, {3.5, 20.5, 2.5}, {7, 20.5, 0}}),
        menuLine({{10.6, 3.5, 0}, {13.4, 3.5, 0}}),
        menuLine({{20.5, 10.6, 0}, {20.5, 13.4, 0}}),
        menuLine({{13.4, 20.5, 0}, {10.6, 20.5, 0}}),
        menuLine({{3.5, 13.4, 0}, {3.5, 10.6, 0}}),
        menuLine({{8, 12.3, 0}, {10.8, 15.1, 0.4}, {16, 9.2, 0}}),
    }});
    return glyph;
}

std::vector<PopupMenuItem> textSelectionMenuItems(const std::vector<ContextMenuButtonItem>& items,
                                                  const UiLocalizations& texts) {
    std::vector<PopupMenuItem> rows;
    for (const ContextMenuButtonItem& item : items) {
        PopupMenuItem row;
        switch (item.type) {
        case ContextMenuButtonType::cut:
            row.label = texts.cut();
            row.glyph = scissorsGlyph();
            break;
        case ContextMenuButtonType::copy:
            row.label = texts.copy();
            row.glyph = copyGlyph();
            break;
        case ContextMenuButtonType::paste:
            row.label = texts.paste();
            row.glyph = clipboardGlyph();
            break;
        case ContextMenuButtonType::selectAll:
            row.label = texts.selectAll();
            row.glyph = selectionGlyph();
            break;
        case ContextMenuButtonType::custom:
            // A custom item is recognised by its label alone, so it must have been built with the
            // same localized texts, as editableTextMenuButtons does when given them.
            if (!item.label || *item.label != texts.select()) continue;
            row.label = *item.label;
            row.glyph = selectionGlyph();
            break;
        default:
            // This continues the loop over the items, not just the switch, so the half-built row
            // is never added.
            continue;
        }
        row.onTap = item.onPressed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Refused when the selection already spans the text: in "abc", 0 to 3 gives false and 1 to 3 gives
// true. Text that is both read-only and obscured is refused too, though either one alone is not.
bool textSelectionSelectAllAllowed(const EditableMenuState& s) {
    const TextSelection& sel = s.value.selection;
    const bool everything = sel.start() == 0 && sel.end() == int(s.value.text.size());
    return s.interactiveSelection && !(s.readOnly && s.obscured) && !s.value.text.isEmpty() && !everything;
}

// For example, on touch with the caret inside "hello" and platform items paste and select all, the
// result is paste, "Select", select all.
std::vector<ContextMenuButtonItem>
editableTextMenuButtons(const std::vector<ContextMenuButtonItem>& platformItems,
                        const EditableMenuState& state, std::function<void()> selectAll,
                        std::function<void()> selectWord, const UiLocalizations& texts) {
    const bool allowed = textSelectionSelectAllAllowed(state);
    std::vector<ContextMenuButtonItem> items;
    // The platform's select all follows a looser rule, so it is removed here and added again below
    // under the kit's rule; keeping both would give two rows.
    for (const ContextMenuButtonItem& item : platformItems)
        if (item.type != ContextMenuButtonType::selectAll) items.push_back(item);
    if (!state.desktop && state.value.selection.isCollapsed() && allowed && !state.obscured)
        items.push_back({ContextMenuButtonType::custom, texts.select(), std::move(selectWord)});
    if (allowed) items.push_back({ContextMenuButtonType::selectAll, std::nullopt, std::move(selectAll)});
    return items;
}

// Read-only "abc" with 1 to 2 selected gives copy and select all: cut and paste need editable
// text.
std::vector<ContextMenuButtonItem> platformEditButtons(const EditableMenuState& s, bool clipboardHasText,
                                                       const PlatformEditActions& actions) {
    const TextSelection& sel = s.value.selection;
    const bool selected = sel.isValid() && !sel.isCollapsed();
    std::vector<ContextMenuButtonItem> items;
    if (!s.obscured && !s.readOnly && selected)
        items.push_back({ContextMenuButtonType::cut, std::nullopt, actions.cut});
    if (!s.obscured && selected) items.push_back({ContextMenuButtonType::copy, std::nullopt, actions.copy});
    if (!s.readOnly && clipboardHasText)
        items.push_back({ContextMenuButtonType::paste, std::nullopt, actions.paste});
    // Unlike textSelectionSelectAllAllowed, this does not look at readOnly or obscured.
    const bool everything = sel.start() == 0 && sel.end() == int(s.value.text.size());
    if (s.interactiveSelection && !s.value.text.isEmpty() && !everything)
        items.push_back({ContextMenuButtonType::selectAll, std::nullopt, actions.selectAll});
    return items;
}

// ---- the menu ----

TextSelectionMenu::TextSelectionMenu(QWidget* host, TextSelectionToolbarAnchors anchors,
                                     std::vector<ContextMenuButtonItem> items)
    : QObject(host), host_(host), anchors_(anchors), items_(std::move(items)),
      model_(std::make_shared<EditMenuModel>()) {
    // Opening waits until after the frame, which lets ContextMenuController::show register this
    // menu as the current one first.
    scheduleOpen();
}

TextSelectionMenu::~TextSelectionMenu() {
    // Fine during destruction: the callback that close() leaves behind holds the route and not
    // this menu.
    close();
}

Route* TextSelectionMenu::route() const {
    return route_;
}

std::vector<PopupMenuItem> TextSelectionMenu::menuItems() const {
    return textSelectionMenuItems(items_, UiLocalizations::of(host_));
}

void TextSelectionMenu::scheduleOpen() {
    QPointer<TextSelectionMenu> self(this);
    FrameClock::instance().addPostFrameCallback([self] {
        // The menu may be gone by now, or an earlier callback may have opened it; the route_ test
        // keeps two pending calls from pushing two routes.
        if (self && !self->route_) self->open();
    });
}

QRectF TextSelectionMenu::anchorIn(const QWidget* navigator) const {
    return QRectF(QPointF(navigator->mapFromGlobal(anchors_.primaryAnchor)), QSizeF(0, 0));
}

// The box spanned by both anchors, which the popup should not cover. The second may lie above or
// left of the first, hence normalized(): (100, 80) and (40, 60) give a box at (40, 60), 60 wide
// and 20 high.
std::optional<QRectF> TextSelectionMenu::avoidIn(const QWidget* navigator) const {
    if (!anchors_.secondaryAnchor) return std::nullopt;
    return QRectF(QPointF(navigator->mapFromGlobal(anchors_.primaryAnchor)),
                  QPointF(navigator->mapFromGlobal(*anchors_.secondaryAnchor)))
        .normalized();
}

// Does nothing without a host, a navigator or at least one row; route_ then stays null.
void TextSelectionMenu::open() {
    if (!host_) return;
    std::vector<PopupMenuItem> items = menuItems();
    Navigator* navigator = Navigator::maybeOf(host_);
    if (items.empty() || !navigator) return;
    const bool elevated = ElevatedSurfaceTheme::isIn(host_);
    std::unique_ptr<Route> route;
    if (isDesktopPlatform(Theme::of(host_).platform())) {
        QPointer<TextSelectionMenu> self(this);
        QPointer<Navigator> at(navigator);
        AnchoredPopupParams params;
        // Reads anchors_ at the time of the call, so it gives the latest position after update(),
        // whereas params.avoid below is worked out once at opening. Both guards are needed because
        // the route can outlive the menu.
        params.source = [self, at]() -> std::optional<QRectF> {
            if (!self || !at) return std::nullopt;
            return self->anchorIn(at);
        };
        params.barrierLabel = UiLocalizations::of(host_).close();
        // The rows are copied into the builder, so later items cannot reach an open popup;
        // update() reopens it for that reason.
        params.builder = [items](QWidget* parent) -> QWidget* {
            auto* menu = new PopupMenu(items, parent);
            menu->setObjectName("text-selection-menu");
            return menu;
        };
        params.elevated = elevated;
        params.placement = PopupPlacement::belowPoint;
        params.avoid = avoidIn(navigator);
        params.modal = false;
        route = std::make_unique<TextSelectionPopupRoute>(std::move(params));
    } else {
        // The model gets its anchor and rows before the route that shows it exists.
        updateSelection();
        model_->setItems(std::move(items));
        route = std::make_unique<EditMenuRoute>(model_, elevated);
    }
    // Recorded before push(), which takes the ownership away. The raw pointer `pushed` serves only
    // as an identity to compare in handlePopped() and is not dereferenced, since the route may be
    // gone by then.
    route_ = route.get();
    Route* pushed = route.get();
    QPointer<TextSelectionMenu> self(this);
    navigator->push(std::move(route)).then([self, pushed](const QVariant&) {
        if (self) self->handlePopped(pushed);
    });
}

// Ignores a route that close() has already let go of or that a newer one has replaced; otherwise
// reopening would delete the menu. For the current route, route_ is cleared first, so the close()
// inside removeAny() returns at once.
void TextSelectionMenu::handlePopped(Route* route) {
    if (route != route_.data() || !route) return;
    route_ = nullptr;
    ContextMenuController::removeAny();
}

// Lets go of the route immediately but takes it off the navigator after the frame. Calling it
// again is harmless because route_ is then null.
void TextSelectionMenu::close() {
    if (!route_) return;
    QPointer<Route> route = route_;
    route_ = nullptr;
    FrameClock::instance().addPostFrameCallback([route] {
        if (!route) return;
        Navigator* navigator = route->navigator();
        if (!navigator) return;
        // pop() takes the topmost route, so it is used only when this one is on top; underneath
        // others it has to be removed by name.
        if (route->isCurrent())
            navigator->pop();
        else if (route->isActive())
            navigator->removeRoute(route);
    });
}

void TextSelectionMenu::updateSelection() {
    if (!host_) return;
    Navigator* navigator = Navigator::maybeOf(host_);
    if (!navigator) return;
    const QPointF a = navigator->mapFromGlobal(anchors_.primaryAnchor);
    // Without a second anchor both corners coincide and the model gets an empty rectangle at the
    // primary point.
    const QPointF b = navigator->mapFromGlobal(anchors_.secondaryAnchor.value_or(anchors_.primaryAnchor));
    model_->setAnchor(QRectF(a, b).normalized());
}

void TextSelectionMenu::updateItems() {
    std::vector<PopupMenuItem> items = menuItems();
    if (items.empty()) {
        close();
        return;
    }
    model_->setItems(std::move(items));
}

void TextSelectionMenu::update(TextSelectionToolbarAnchors anchors,
                               std::vector<ContextMenuButtonItem> items) {
    // Callbacks cannot be compared, so items count as changed by type and label only. New
    // callbacks with the same keys leave the open rows as they are.
    const auto keysOf = [](const std::vector<ContextMenuButtonItem>& list) {
        std::vector<std::pair<ContextMenuButtonType, std::optional<QString>>> keys;
        for (const auto& item : list)
            keys.emplace_back(item.type, item.label);
        return keys;
    };
    // Must be compared before items_ is overwritten two lines below.
    const bool changed = keysOf(items) != keysOf(items_);
    anchors_ = anchors;
    items_ = std::move(items);
    QPointer<TextSelectionMenu> self(this);
    FrameClock::instance().addPostFrameCallback([self] {
        if (self) self->updateSelection();
    });
    if (!route_ || !changed) return;
    if (qobject_cast<EditMenuRoute*>(route_.data())) {
        FrameClock::instance().addPostFrameCallback([self] {
            if (self) self->updateItems();
        });
    } else {
        // close() has to come first: it clears route_, without which the callback from
        // scheduleOpen() would find a route and open nothing.
        close();
        scheduleOpen();
    }
}

// ---- the one menu shown ----

namespace {
// The weak pointer turns null by itself when a host is destroyed together with its menu.
QPointer<TextSelectionMenu>& currentTextSelectionMenu() {
    static QPointer<TextSelectionMenu> menu;
    return menu;
}
} // namespace

void ContextMenuController::show(std::unique_ptr<TextSelectionMenu> menu) {
    removeAny();
    currentTextSelectionMenu() = menu.release(); // its host owns it from here
}

void ContextMenuController::removeAny() {
    QPointer<TextSelectionMenu>& current = currentTextSelectionMenu();
    if (!current) return;
    TextSelectionMenu* menu = current;
    // Forgotten before closing, so a nested call finds nothing to remove. Deletion is deferred
    // because handlePopped() gets here from inside the menu's own method.
    current = nullptr;
    menu->close();
    menu->deleteLater();
}

TextSelectionMenu* ContextMenuController::current() {
    return currentTextSelectionMenu();
}

bool ContextMenuController::isShownFor(const QWidget* host) {
    TextSelectionMenu* menu = current();
    return menu && host && menu->host() == host;
}

} // namespace vessa
