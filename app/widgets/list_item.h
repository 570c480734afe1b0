// The settings and list row of the screens: leading, title, optional subtitle and a trailing
// element, with one behaviour picked by how it is made: open a page, pick a value from a popup,
// switch a boolean, tick a checkbox or run a plain tap. Inside a grouped section it is the kit's
// grouped row (corners from its place in the section); elsewhere a free-standing row that shows
// ink feedback only when it can be tapped.
#pragma once

#include "vessa_ui/theme/text_style.h"

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {
class Checkbox;
class DecorationListItem;
class GlyphIcon;
class ListRow;
class PopupAnchor;
class PopupValueText;
class PressSurface;
class Switch;
class TextButton;
struct Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
} // namespace vessa

namespace orbelle {

// Builds the page an open row shows, under `parent`.
using ListItemPageBuilder = std::function<QWidget*(QWidget* parent)>;

// The row's pieces; the item takes over the widgets.
struct ListItemParams {
    QWidget* leading = nullptr;
    QWidget* title = nullptr; // required
    QWidget* subtitle = nullptr;
    // Shown by the plain and open rows (the open row's chevron gives way to it).
    QWidget* trailing = nullptr;
    // None: the kind's own (16, 0, 16, 0 for plain and open rows, 16, 0, 8, 0 for the others).
    std::optional<QMarginsF> padding = std::nullopt;
    // The plain row's tap; without it the row gives no press feedback.
    std::function<void()> onTap = nullptr;
};

// The choices of an options row. `options` may hold a value outside `value`'s reach (the language
// row lists "none" for the system language first); a `value` among none of them is shown as its
// text with nothing ticked.
template <class T> struct ListItemOptions {
    std::vector<T> options = {};
    T value;
    std::function<QString(const T&)> textBuilder = nullptr;
    std::function<void(const T&)> onChanged = nullptr;
    std::optional<vessa::TextStyle> textStyle = std::nullopt;
};

// An options row's choices with the value type taken out: labels, the shown value's text, the
// ticked entry and what picking entry i does.
struct ListItemChoices {
    std::vector<QString> labels;
    QString valueText;
    std::optional<std::size_t> selected;
    std::function<void(std::size_t)> onChosen;
    std::optional<vessa::TextStyle> textStyle;
};

template <class T> ListItemChoices listItemChoices(ListItemOptions<T> o) {
    ListItemChoices c;
    c.labels.reserve(o.options.size());
    for (std::size_t i = 0; i < o.options.size(); ++i) {
        c.labels.push_back(o.textBuilder(o.options[i]));
        if (!c.selected && o.options[i] == o.value) c.selected = i;
    }
    c.valueText = o.textBuilder(o.value);
    c.onChosen = [options = std::make_shared<const std::vector<T>>(std::move(o.options)),
                  onChanged = std::move(o.onChanged)](std::size_t i) {
        if (onChanged && i < options->size()) onChanged((*options)[i]);
    };
    c.textStyle = std::move(o.textStyle);
    return c;
}

enum class ListItemKind { plain, open, options, toggle, checkbox };

// Forward chevron of the open row and the up-down chevron of the options trigger.
vessa::GlyphPtr listItemForwardChevron();
vessa::GlyphPtr listItemUpDownChevron();

// Widest the options trigger's value text is laid out.
constexpr int kListItemValueTextMaxWidth = 160;

class ListItem : public QWidget {
    Q_OBJECT
public:
    // The plain row: `onTap` (if any) on the whole row, the given trailing element.
    explicit ListItem(ListItemParams params, QWidget* parent = nullptr);

    // Opens `page`: on the mobile view the row grows into it; on the desktop it is pushed as a page
    // that can be dragged back.
    static ListItem* open(ListItemParams params, ListItemPageBuilder page, QWidget* parent = nullptr);
    // The value's text and an up-down chevron; the row and the trigger open the same popup.
    template <class T>
    static ListItem* options(ListItemParams params, ListItemOptions<T> options, QWidget* parent = nullptr) {
        return withChoices(std::move(params), listItemChoices(std::move(options)), parent);
    }
    static ListItem* withChoices(ListItemParams params, ListItemChoices choices, QWidget* parent = nullptr);
    // A switch. The row and the switch ask `onChanged` for the negation; the value changes only
    // when the owner sets it.
    static ListItem* toggle(ListItemParams params, bool value, std::function<void(bool)> onChanged,
                            QWidget* parent = nullptr);
    // A checkbox; without `onChanged` neither the box nor the row reacts.
    static ListItem* checkbox(ListItemParams params, bool value,
                              std::function<void(bool)> onChanged = nullptr, QWidget* parent = nullptr);

    ~ListItem() override;

    ListItemKind kind() const { return kind_; }
    // The toggle's or checkbox's value as last given by the owner.
    bool value() const { return value_; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    // New choices for an options row (the value text animates to the new value).
    template <class T> void setOptions(ListItemOptions<T> options) {
        setChoices(listItemChoices(std::move(options)));
    }
    void setChoices(ListItemChoices choices);
    const ListItemChoices& choices() const { return choices_; }

    // What a tap on the row does; none when the row has no tap.
    std::function<void()> rowTap() const;

    // For inspection (built on first use).
    bool inSection() const;
    // The grouped row inside a section, else none.
    vessa::DecorationListItem* decoratedRow() const;
    // The row's slotted layout.
    vessa::ListRow* listRow() const;
    // The free-standing row's press surface; none when it has no tap or stands in a section.
    vessa::PressSurface* pressSurface() const;
    QWidget* trailingElement() const;
    vessa::Switch* switchControl() const;
    vessa::Checkbox* checkboxControl() const;
    vessa::PopupAnchor* popupAnchor() const;
    vessa::TextButton* valueButton() const;
    vessa::PopupValueText* valueText() const;
    // The opened page's container on the mobile view, else none.
    QWidget* openContainer() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ListItem(ListItemKind kind, ListItemParams params, QWidget* parent);

    void ensureBuilt() const;
    // A part of the row, once the row is built.
    template <class T> T* built(const QPointer<T>& part) const {
        ensureBuilt();
        return part.data();
    }
    void build();
    void detachSlots();
    QWidget* buildRow(std::function<void()> tap, QWidget* trailing);
    QWidget* buildTrailing();
    QWidget* buildOptionsAnchor();
    QWidget* buildValueButton(std::function<void()> open);
    QWidget* buildMenu(QWidget* parent) const;
    void placeContent();
    bool viewIsMobile() const;
    void followPosition();

    ListItemKind kind_;
    ListItemParams params_;
    ListItemPageBuilder page_;
    ListItemChoices choices_;
    bool value_ = false;
    std::function<void(bool)> onChanged_;

    bool built_ = false;
    bool builtInSection_ = false;
    bool builtMobile_ = false;
    QPointer<QWidget> content_;
    QPointer<vessa::DecorationListItem> decorated_;
    QPointer<vessa::ListRow> listRow_;
    QPointer<vessa::PressSurface> press_;
    QPointer<QWidget> trailing_;
    QPointer<vessa::PopupAnchor> anchor_;
    QPointer<vessa::TextButton> valueButton_;
    QPointer<vessa::PopupValueText> valueText_;
    QPointer<QWidget> openContainer_;
};

} // namespace orbelle
