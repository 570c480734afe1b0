/*
 * Wraps a one-line TextField and keeps its decoration in step with two facts: whether the text is
 * empty and whether a key moved the focus. The constructor settles the controller, gives it to the
 * field and ends with rebuild(), which the controller, the shared FocusMovedByKey and theme
 * changes reach again later. rebuild() compares both facts with those it last built for and stops
 * when they match, so typing on in a filled field makes no new decoration.
 */
#include "vessa_ui/editing/search_field.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/editing/input_decoration.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>

namespace vessa {

GlyphPtr searchGlyph() {
    // Built on the first call and shared by every later one. The handle starts at 15.3, just
    // outside the circle, whose edge on the diagonal lies at about 10.5 + 6.5 * 0.707 = 15.1.
    static const GlyphPtr glyph = std::make_shared<Glyph>(Glyph{{
        std::make_shared<GlyphCircle>(GlyphRole::body, 10.5, 10.5, 6.5),
        std::make_shared<GlyphPolyline>(GlyphRole::line,
                                        std::vector<GlyphVertex>{{15.3, 15.3, 0}, {20, 20, 0}}, false),
    }});
    return glyph;
}

GlyphPtr clearGlyph() {
    static const GlyphPtr glyph = std::make_shared<Glyph>(Glyph{{
        std::make_shared<GlyphCircle>(GlyphRole::body, 12, 12, 9),
        std::make_shared<GlyphPolyline>(GlyphRole::line, std::vector<GlyphVertex>{{9, 9, 0}, {15, 15, 0}},
                                        false),
        std::make_shared<GlyphPolyline>(GlyphRole::line, std::vector<GlyphVertex>{{15, 9, 0}, {9, 15, 0}},
                                        false),
    }});
    return glyph;
}

namespace {

// The search glyph 20 px, 12 in from the start.
class SearchFieldGlyph : public QWidget {
public:
    explicit SearchFieldGlyph(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("search-glyph");
        icon_ = new GlyphIcon(searchGlyph(), this);
        icon_->setIconSize(20);
    }
    QSize sizeHint() const override { return QSize(32, 20); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The glyph keeps 12 px to the leading edge in both directions: in a box 41 wide it sits
        // at x = 12, or right to left at 41 - 32 = 9, which leaves 12 on the right.
        const int x = layoutDirection() == Qt::RightToLeft ? width() - 32 : 12;
        icon_->setGeometry(x, (height() - 20) / 2, 20, 20);
    }

private:
    GlyphIcon* icon_;
};

// The clear button in its 49-wide box.
class SearchFieldClearBox : public QWidget {
public:
    SearchFieldClearBox(IconButton* button, QWidget* parent = nullptr) : QWidget(parent), button_(button) {
        button->setParent(this);
    }
    QSize sizeHint() const override { return QSize(49, button_ ? button_->sizeHint().height() : 40); }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (!button_) return;
        // Never larger than the box, then centred: a hint of 40 by 40 in a box of 49 by 44 lands
        // at (4, 2).
        const QSize hint = button_->sizeHint().boundedTo(size());
        button_->setGeometry(
            QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }

private:
    QPointer<IconButton> button_;
};

} // namespace

SearchField::SearchField(SearchFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName("search-field");
    // A caller's controller is kept as a bare pointer and not reparented, so it must outlive this
    // widget; one made here is a child and goes with it.
    controller_ = params_.controller ? params_.controller : new TextEditingController(QString(), this);
    TextFieldParams p;
    p.controller = controller_;
    p.onChanged = [this](const QString& text) {
        if (params_.onChanged) params_.onChanged(text);
    };
    p.autofocus = params_.autofocus;
    p.textAlign = TextAlign::start;
    p.textAlignVertical = TextAlignVertical::center;
    p.maxLines = 1;
    p.inputFormatters = {lengthLimitingFormatter(kSearchFieldMaxLength)};
    p.decoration = InputDecoration{};
    field_ = new TextField(std::move(p), this);
    setFocusProxy(field_);
    connect(controller_, &TextEditingController::changed, this, &SearchField::rebuild);
    connect(&FocusMovedByKey::instance(), &FocusMovedByKey::movedChanged, this, &SearchField::rebuild);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

SearchField::~SearchField() = default;

double SearchField::fieldHeight() const {
    return params_.height.value_or(tonalButtonMetrics(TonalButtonSize::bar).height);
}

IconButton* SearchField::clearButton() const {
    return clearButton_;
}

bool SearchField::showsFocusRing() const {
    return FocusMovedByKey::instance().moved() && field_->hasFieldFocus();
}

void SearchField::rebuild() {
    const bool empty = controller_->text().isEmpty();
    const bool ring = FocusMovedByKey::instance().moved();
    // An empty optional equals neither true nor false, so the first call always gets past this
    // check. Later, going from "a" to "ab" stops here, while going from "a" to no text goes on.
    if (builtEmpty_ == empty && builtRing_ == ring) return;
    builtEmpty_ = empty;
    builtRing_ = ring;

    const ColorScheme& scheme = colorScheme(this);
    const AppInputBorder pill(BorderSide::none(), BorderRadius::circular(1000));
    InputDecoration d;
    d.hintText = UiLocalizations::of(this).search();
    d.border = pill;
    d.enabledBorder = pill;
    d.focusedBorder = ring ? pill.copyWith(focusRingSide(scheme)) : pill;
    d.filled = false;
    d.enabled = true;
    d.contentPadding = empty ? QMarginsF(0, 0, 12, 0) : QMarginsF();
    if (!prefix_) prefix_ = new SearchFieldGlyph;
    d.prefixIcon = prefix_;
    d.prefixIconConstraints = BoxConstraints{41, 41, 0, BoxConstraints::infinity};
    if (empty) {
        // With both pointers dropped, clearButton() answers none and the next text builds a new
        // pair; as long as text remains, the existing pair is reused.
        clearBox_ = nullptr;
        clearButton_ = nullptr;
    } else if (!clearBox_) {
        IconButton::Params button;
        button.icon = clearGlyph();
        button.tooltip = UiLocalizations::of(this).clearSearch();
        button.onPressed = [this] { handleClear(); };
        button.style = ButtonStyle::from(ButtonStyleValues{.foregroundColor = scheme.onSurface});
        clearButton_ = new IconButton(button);
        clearButton_->setObjectName("search-clear");
        clearBox_ = new SearchFieldClearBox(clearButton_);
    }
    d.suffixIcon = clearBox_;
    d.suffixIconConstraints = BoxConstraints{};
    d.constraints = BoxConstraints{0, BoxConstraints::infinity, fieldHeight(), fieldHeight()};
    field_->setDecoration(d);
    updateGeometry();
}

void SearchField::handleClear() {
    controller_->clear();
    // Called after the clear, so a listener that reads the controller finds it already cleared.
    if (params_.onChanged) params_.onChanged(QString());
}

QSize SearchField::sizeHint() const {
    return QSize(field_->sizeHint().width(), int(fieldHeight()));
}

QSize SearchField::minimumSizeHint() const {
    return QSize(0, int(fieldHeight()));
}

bool SearchField::event(QEvent* event) {
    if (event->type() == Theme::changeEventType()) {
        // An emptied optional matches no current state, so rebuild() runs in full although neither
        // the text nor the focus changed.
        builtEmpty_.reset();
        rebuild();
    }
    return QWidget::event(event);
}

void SearchField::resizeEvent(QResizeEvent*) {
    // The pill keeps its own height whatever room it is given.
    const int h = int(fieldHeight());
    // Given a height of 60, a pill of 44 starts at y = 8; given only 40, it starts at -2 and loses
    // the same amount at both edges.
    field_->setGeometry(0, (height() - h) / 2, width(), h);
}

} // namespace vessa
