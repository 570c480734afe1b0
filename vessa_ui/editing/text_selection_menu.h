#pragma once
// The kit's context menu for selected text. A text editor asks for it with its button items and
// anchors; the menu translates the items into the kit's own rows (texts, glyphs) and opens a real
// route on the nearest navigator after the frame: the anchored popup menu on desktop platforms, the
// touch edit bar elsewhere. It follows the host's selection while open and, once its route is
// gone, clears the host's menu state.
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/overlays/popup_menu.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

class EditMenuModel;
class Route;
class UiLocalizations;

enum class ContextMenuButtonType {
    cut,
    copy,
    paste,
    selectAll,
    deleteText,
    lookUp,
    searchWeb,
    share,
    liveTextInput,
    custom
};

struct ContextMenuButtonItem {
    ContextMenuButtonType type = ContextMenuButtonType::custom;
    std::optional<QString> label = std::nullopt;
    std::function<void()> onPressed = nullptr;
};

// Global positions: the primary point the menu opens at, and the far end of the selection.
struct TextSelectionToolbarAnchors {
    QPointF primaryAnchor;
    std::optional<QPointF> secondaryAnchor = std::nullopt;
};

// The kit's glyphs of the four commands.
GlyphPtr scissorsGlyph();
GlyphPtr copyGlyph();
GlyphPtr clipboardGlyph();
GlyphPtr selectionGlyph();

// The kit's rows for the host's items, in order: cut, copy, paste, select all and the custom
// "Select" get the kit's texts and glyphs; every other item is dropped.
std::vector<PopupMenuItem> textSelectionMenuItems(const std::vector<ContextMenuButtonItem>& items,
                                                  const UiLocalizations& texts);

// What the menu of an editable text depends on.
struct EditableMenuState {
    bool interactiveSelection = true;
    bool readOnly = false;
    bool obscured = false;
    TextEditingValue value;
    // The platform's desktop test.
    bool desktop = true;
};
bool textSelectionSelectAllAllowed(const EditableMenuState& state);
// The menu's buttons for editable text: the platform's items without their select all, then on touch
// "Select" (a collapsed caret, not obscured, select all allowed), then the kit's own select all.
std::vector<ContextMenuButtonItem>
editableTextMenuButtons(const std::vector<ContextMenuButtonItem>& platformItems,
                        const EditableMenuState& state, std::function<void()> selectAll,
                        std::function<void()> selectWord, const UiLocalizations& texts);
// The platform's own rules for an editor's buttons: no cut or copy when obscured or with nothing
// selected, no cut or paste when read-only, paste only with text on the clipboard, select all when
// anything is left unselected.
struct PlatformEditActions {
    std::function<void()> cut, copy, paste, selectAll;
};
std::vector<ContextMenuButtonItem> platformEditButtons(const EditableMenuState& state, bool clipboardHasText,
                                                       const PlatformEditActions& actions);

class TextSelectionMenu : public QObject {
    Q_OBJECT
public:
    // `host` is the editor or region the menu serves.
    TextSelectionMenu(QWidget* host, TextSelectionToolbarAnchors anchors,
                      std::vector<ContextMenuButtonItem> items);
    ~TextSelectionMenu() override;

    QWidget* host() const { return host_; }
    const TextSelectionToolbarAnchors& anchors() const { return anchors_; }
    const std::vector<ContextMenuButtonItem>& buttonItems() const { return items_; }
    // The host's new anchors and items (its selection moved).
    void update(TextSelectionToolbarAnchors anchors, std::vector<ContextMenuButtonItem> items);
    Route* route() const;
    // The kit's rows of the current items.
    std::vector<PopupMenuItem> menuItems() const;

private:
    friend class ContextMenuController;
    void scheduleOpen();
    void open();
    void close();
    void handlePopped(Route* route);
    void updateSelection();
    void updateItems();
    QRectF anchorIn(const QWidget* navigator) const;
    std::optional<QRectF> avoidIn(const QWidget* navigator) const;

    QPointer<QWidget> host_;
    TextSelectionToolbarAnchors anchors_;
    std::vector<ContextMenuButtonItem> items_;
    std::shared_ptr<EditMenuModel> model_;
    QPointer<Route> route_;
    bool scheduled_ = false;
    std::shared_ptr<bool> alive_;
};

// The one context menu shown at a time (the platform's toolbar state of a host).
class ContextMenuController {
public:
    // Replaces the menu shown, if any.
    static void show(std::unique_ptr<TextSelectionMenu> menu);
    // Closes and forgets the menu shown.
    static void removeAny();
    static TextSelectionMenu* current();
    static bool isShownFor(const QWidget* host);
};

} // namespace vessa
