/*
 * Wraps a Qt line edit or plain text edit in a field that keeps the editor and a
 * TextEditingController equal. Editor signals go through syncFromEditor into the controller, and
 * controller changes go through syncToEditor into the editor; the shared syncing_ flag stops
 * either direction from echoing back. apply() pushes the parameters and theme values into the
 * editor and the optional decorator, so a changed parameter shows only after it runs. The menu,
 * selection handles and loupe are placed from the editor's current selection and are refreshed
 * after each sync. The form field at the end mirrors the text in a value of its own.
 */
#include "vessa_ui/editing/text_field.h"

#include "vessa_ui/editing/text_selection_controls.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/text/selection_style.h"
#include "vessa_ui/text/text_selection_color.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QProxyStyle>
#include <QStyleHints>
#include <QTextBlock>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vessa {

using namespace std::chrono_literals;

namespace {

// The editor draws no panel, frame or caret of its own and obscures with "•".
class TextFieldEditorStyle : public QProxyStyle {
public:
    // Zero cursor width hides the line edit's built-in caret, because TextFieldEditor::paintEvent
    // fills the caret itself.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth || metric == PM_DefaultFrameWidth) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        // No delay: a typed character is masked at once instead of showing for a moment.
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelLineEdit || element == PE_FrameLineEdit || element == PE_Frame) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// One style instance serves every line edit. QWidget::setStyle does not take ownership, so the
// application owns it; the QPointer turns null when the application deletes it, and a later call
// would create a new one.
QStyle* textFieldEditorStyle() {
    static QPointer<TextFieldEditorStyle> style;
    if (!style) {
        style = new TextFieldEditorStyle;
        style->setParent(qApp);
    }
    return style;
}

// A touch can arrive as a mouse event made by the system or by Qt, so the event source is checked
// as well as the device type.
bool textFieldTouchEvent(const QMouseEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return (device && device->type() == QInputDevice::DeviceType::TouchScreen) ||
           event->source() == Qt::MouseEventSynthesizedBySystem ||
           event->source() == Qt::MouseEventSynthesizedByQt;
}

// The input method's hints for a field that takes the given autofill hints.
Qt::InputMethodHints textFieldAutofillInputHints(const std::vector<QString>& hints, bool obscured) {
    // The flags add up over the hints, and a hint not listed here adds none. "oneTimeCode", for
    // example, gets the three flags of a password and digits only.
    Qt::InputMethodHints flags = Qt::ImhNone;
    for (const QString& hint : hints) {
        const auto is = [&hint](const char* name) { return hint == QLatin1String(name); };
        if (is("password") || is("newPassword") || is("oneTimeCode"))
            flags |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
        if (is("oneTimeCode")) flags |= Qt::ImhDigitsOnly;
        if (is("email")) flags |= Qt::ImhEmailCharactersOnly;
        if (is("username")) flags |= Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
        if (is("url")) flags |= Qt::ImhUrlCharactersOnly;
        if (is("telephoneNumber")) flags |= Qt::ImhDialableCharactersOnly;
    }
    if (obscured)
        flags |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhHiddenText;
    return flags;
}

// Leading and trailing are mirrored in a right-to-left layout. Left and right carry AlignAbsolute
// so that they are not.
Qt::Alignment textFieldAlignment(TextAlign align) {
    switch (align) {
    case TextAlign::start:
        return Qt::AlignLeading;
    case TextAlign::end:
        return Qt::AlignTrailing;
    case TextAlign::left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlign::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlign::center:
        return Qt::AlignHCenter;
    }
    return Qt::AlignLeading;
}

// An edit after the field's input formatters, each seeing the value before the edit.
TextEditingValue textFieldFormatted(const std::vector<TextInputFormatter>& formatters,
                                    const TextEditingValue& old, TextEditingValue next) {
    // Order matters: each formatter receives the result of the one before it as the edited value,
    // while `old` stays the same for all of them.
    for (const TextInputFormatter& formatter : formatters)
        next = formatter(old, next);
    return next;
}

// The field's input formatters run inside the line edit's own change, before anything is reported.
class TextFieldFormatterValidator : public QValidator {
public:
    // The old value is fetched through a function at each validation. The controller still holds
    // the value before the edit at that moment, since the field copies the editor into it only on
    // the signals that follow.
    TextFieldFormatterValidator(std::function<TextEditingValue()> oldValue, QObject* parent)
        : QValidator(parent), oldValue_(std::move(oldValue)) {}
    std::vector<TextInputFormatter> formatters;
    // Rewrites the edit through the two reference arguments instead of rejecting it. The answer
    // has to be Acceptable for the line edit to keep the result and to go on emitting
    // returnPressed and editingFinished.
    State validate(QString& input, int& pos) const override {
        const TextEditingValue next =
            textFieldFormatted(formatters, oldValue_(), {input, TextSelection::collapsed(pos)});
        input = next.text;
        // A formatter that returns no selection gets the caret at the end of its text: "abc"
        // without a selection gives 3. The clamp covers a formatter that shortens the text but
        // leaves the old offset.
        pos = std::clamp(next.selection.isValid() ? next.selection.extentOffset : int(input.size()), 0,
                         int(input.size()));
        return Acceptable;
    }

private:
    std::function<TextEditingValue()> oldValue_;
};

// The caret's blink: on for half the flash time, off for the other half, restarted by every move.
struct TextFieldCaret {
    QBasicTimer timer;
    bool on = false;
    void restart(QObject* owner) {
        on = true;
        // A flash time of 1000 ms toggles the caret every 500 ms. A flash time of zero or less
        // means no blinking, so the timer stops and the caret stays lit.
        const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
        if (half > 0)
            timer.start(half, owner);
        else
            timer.stop();
    }
    void stop() {
        timer.stop();
        on = false;
    }
};

} // namespace

// ---- the editors ----

// What both editors share: the kit's caret and its blink, focus reports to the field, the kit's
// menu instead of Qt's, and a touch long press. `Base` is QLineEdit or QPlainTextEdit.
template <class Base> class TextFieldEditor : public Base {
public:
    // The `this->` prefix is needed here and below, because members of a base class that depends
    // on a template parameter are not found by a plain name.
    TextFieldEditor(TextField* field, QWidget* parent) : Base(parent), field_(field) {
        this->setObjectName("text-field-editor");
        this->setAutoFillBackground(false);
    }
    bool caretOn() const { return caret_.on; }

protected:
    // Where the caret is painted, in the coordinates of `caretSurface()`.
    virtual QRect caretRect() const = 0;
    // The widget that the caret is painted on and that is asked to repaint. For the plain text
    // edit this is the viewport, as a scroll area's content is painted there and not on the widget
    // itself.
    virtual QWidget* caretSurface() = 0;
    // Restarting the blink lights the caret at once, so it does not vanish in the middle of typing
    // or moving. Without focus the timer must not start, as only losing focus stops it.
    void caretMoved() {
        if (this->hasFocus()) caret_.restart(this);
    }

    // The base class paints the text first, then the caret goes on top. The caret's blink phase,
    // focus and selection are all checked by the field's caretVisible().
    void paintEvent(QPaintEvent* event) override {
        Base::paintEvent(event);
        if (!field_->caretVisible()) return;
        QPainter p(caretSurface());
        p.fillRect(caretRect(), field_->cursorColor());
    }
    // Only the blink timer is handled here. Any other timer id has to reach the base class, which
    // runs timers of its own.
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == caret_.timer.timerId()) {
            caret_.on = !caret_.on;
            // Repaints just the caret's surroundings, 4 pixels wider on each side and 2 taller
            // above and below, rather than the whole text.
            caretSurface()->update(caretRect().adjusted(-4, -2, 4, 2));
            return;
        }
        Base::timerEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        Base::focusInEvent(event);
        // The caret is lit before the field hears of the focus, because the field answers by
        // repainting the editor.
        caret_.restart(this);
        field_->editorFocusChanged(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        if constexpr (std::is_base_of_v<QLineEdit, Base>) {
            // The line edit drops its selection when it loses focus; while the field's menu is open
            // (its route may move the focus about as it opens) the selection is what the menu acts on.
            const bool keep = field_->isToolbarShown();
            const TextEditingValue before = field_->readEditor();
            const bool syncing = field_->syncing_;
            // With the menu open, the flag hides the line edit's deselection from syncFromEditor,
            // so the controller keeps the selection that the menu's actions need. The saved value
            // is then written back, and the flag returns to what it was, which may already have
            // been true if this runs inside another sync.
            field_->syncing_ = syncing || keep;
            Base::focusOutEvent(event);
            if (keep) field_->writeEditor(before);
            field_->syncing_ = syncing;
        } else {
            Base::focusOutEvent(event);
        }
        caret_.stop();
        field_->editorFocusChanged(false);
    }
    // Accepting the event and not calling the base class keeps Qt's own menu closed. A request
    // from the keyboard is passed on as not by mouse, which places the menu at the selection
    // instead of at a point.
    void contextMenuEvent(QContextMenuEvent* event) override {
        event->accept();
        field_->editorContextMenu(event->pos(), event->globalPos(),
                                  event->reason() == QContextMenuEvent::Mouse);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const bool touch = textFieldTouchEvent(event);
        if (touch && event->button() == Qt::LeftButton) {
            pressAt_ = event->position().toPoint();
            QPointer<QWidget> self(this);
            // A finger held for 500 ms becomes a long press at the point where it went down. The
            // guarded pointer makes the callback do nothing once the editor has been destroyed.
            longPress_.start(500ms, [self, this] {
                if (self) field_->editorLongPress(pressAt_);
            });
        }
        Base::mousePressEvent(event);
        // Reported after the base class has handled the press, so the field reads the caret and
        // selection that the press produced.
        field_->editorPressed(touch);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The distance is the sum of both axes: 10 across and 8 down is 18 and still counts as
        // holding still, 10 and 9 is 19 and turns the press into a drag.
        if (longPress_.isActive() && (event->position().toPoint() - pressAt_).manhattanLength() > 18)
            longPress_.cancel();
        Base::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A finger lifted before the 500 ms are over was a tap, so the pending long press is
        // dropped.
        longPress_.cancel();
        Base::mouseReleaseEvent(event);
    }

    TextField* field_;

private:
    TextFieldCaret caret_;
    KitTimer longPress_;
    QPoint pressAt_;
};

// The single-line editor. Its formatters run in a validator, so the line edit's signals already
// carry the rewritten text, and its caret and baseline are computed from QLineEdit's own layout.
class TextFieldLineEdit : public TextFieldEditor<QLineEdit> {
public:
    TextFieldLineEdit(TextField* field, QWidget* parent) : TextFieldEditor(field, parent) {
        setFrame(false);
        setStyle(textFieldEditorStyle());
        setAttribute(Qt::WA_MacShowFocusRect, false);
        // The validator asks the field for its controller each time it runs; the field sets the
        // controller before it builds the editor, so it is there from the first edit on.
        validator_ = new TextFieldFormatterValidator([field] { return field->controller()->value(); }, this);
        connect(this, &QLineEdit::cursorPositionChanged, this, [this] { caretMoved(); });
        connect(this, &QLineEdit::textChanged, this, [this] { caretMoved(); });
    }

    void setFormatters(std::vector<TextInputFormatter> formatters) {
        validator_->formatters = std::move(formatters);
        // Without formatters the validator is detached, not deleted; it stays a child of the
        // editor and is attached again when formatters arrive.
        setValidator(validator_->formatters.empty() ? nullptr : validator_);
    }
    // Where the text's baseline sits in an editor `height` high (the line edit centres its line).
    double baselineFor(double height) const {
        const QFontMetrics metrics(font());
        // Whole pixels, with a half pixel rounded up: a font 18 high in an editor 41 high leaves
        // 23, so the line starts at (23 + 1) / 2 = 12, and an ascent of 14 puts the baseline at
        // 26.
        return (int(height) - metrics.height() + 1) / 2 + metrics.ascent();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const double line = field_->effectiveStyle().lineHeight().value_or(metrics.height());
        // The height is the larger of the style's line height and the font height plus 2: a font
        // 18 high gives 24 with a line height of 24, and 20 without one.
        return QSize(160, int(std::ceil(std::max(line, double(metrics.height() + 2)))));
    }
    // A width of zero lets a layout narrow the editor freely, while the height of its line is
    // kept.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    QRect caretRect() const override {
        const QRect r = cursorRect();
        // The line edit's cursor rectangle is padded 5 before the cursor position.
        const double w = field_->params().cursorWidth;
        // Centres the caret on the cursor position: a rectangle starting at 95 puts the position
        // at 100, and a caret 2 wide covers 99 to 101. toAlignedRect rounds outwards, so a
        // fractional width is not cut off.
        return QRectF(r.left() + 5 - w / 2, r.top(), w, std::max(0, r.height() - 1)).toAlignedRect();
    }
    QWidget* caretSurface() override { return this; }

private:
    TextFieldFormatterValidator* validator_;
};

// The multi-line editor, used for anything but exactly one line. It has no validator, so the field
// applies the formatters after the edit, in syncFromEditor. Its caret belongs to the viewport and
// its height follows the number of lines.
class TextFieldPlainEdit : public TextFieldEditor<QPlainTextEdit> {
public:
    TextFieldPlainEdit(TextField* field, QWidget* parent) : TextFieldEditor(field, parent) {
        setFrameShape(QFrame::NoFrame);
        setCursorWidth(0);
        // The text has to start at the very top edge, because baselineFor() returns the bare
        // ascent.
        document()->setDocumentMargin(0);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tab moves on to the next widget instead of inserting a tab character.
        setTabChangesFocus(true);
        viewport()->setAutoFillBackground(false);
        connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { caretMoved(); });
        // The size hint depends on the document's line count, so layouts have to ask for it again
        // after a change of the text.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            caretMoved();
            updateGeometry();
        });
    }
    // The text starts at the top whatever the editor's height, so the height is ignored.
    double baselineFor(double) const { return QFontMetricsF(font()).ascent(); }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const double line = field_->effectiveStyle().lineHeight().value_or(metrics.height());
        // A given maxLines is the height itself and not just an upper bound: 3 lines of 20 make 60
        // even for an empty text, and longer text scrolls. Without it the editor grows with its
        // document, from one line up.
        int lines = field_->params().maxLines.value_or(std::max(1, document()->lineCount()));
        lines = std::max(1, lines);
        return QSize(160, int(std::ceil(lines * std::max(line, double(metrics.height())))));
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    QRect caretRect() const override {
        const QRect r = cursorRect();
        const double w = field_->params().cursorWidth;
        return QRectF(r.left() - w / 2, r.top(), w, r.height()).toAlignedRect();
    }
    QWidget* caretSurface() override { return viewport(); }
};

// ---- the field ----

TextField::TextField(TextFieldParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    setObjectName("text-field");
    // A controller passed in stays with its owner; one created here is a child of the field and
    // goes with it. It must be set before buildEditor(), whose callbacks use it.
    controller_ = params_.controller ? params_.controller : new TextEditingController(QString(), this);
    buildEditor();
    if (params_.decoration) {
        decorator_ = new InputDecorator(this);
        decorator_->setObjectName("input-decorator");
        // The decorator gets a function for the baseline because only the editor knows where its
        // text sits at a given height. The function picks the editor at each call.
        decorator_->setChild(editor(), [this](double height) {
            return line_ ? line_->baselineFor(height) : plain_->baselineFor(height);
        });
    }
    // Focus given to the field goes to the editor, so hasFieldFocus() asks the editor and not the
    // field.
    setFocusProxy(editor());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(controller_, &TextEditingController::changed, this, &TextField::syncToEditor);
    // The controller's first value is written with the editor's signals ignored, so it is not
    // reported as an edit.
    writeEditor(controller_->value());
    apply();
}

TextField::~TextField() {
    // An open menu was created for this field, so it is taken down before the field goes.
    if (isToolbarShown()) ContextMenuController::removeAny();
}

// Creates exactly one of the two editors, and the choice is final: line_ for a maxLines of 1,
// plain_ for any other number or none. The rest of the class tells the cases apart by which
// pointer is set.
void TextField::buildEditor() {
    if (params_.maxLines == 1) {
        line_ = new TextFieldLineEdit(this, this);
        line_->setFormatters(params_.inputFormatters);
        // The line edit emits textEdited for the user's edits but not for setText, so this
        // connection alone reports an edit. The others only carry text, caret and selection over
        // to the controller.
        connect(line_, &QLineEdit::textEdited, this, [this] { syncFromEditor(true); });
        connect(line_, &QLineEdit::textChanged, this, [this] { syncFromEditor(false); });
        connect(line_, &QLineEdit::selectionChanged, this, [this] { syncFromEditor(false); });
        connect(line_, &QLineEdit::cursorPositionChanged, this, [this] { syncFromEditor(false); });
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            if (params_.onSubmitted) params_.onSubmitted(controller_->text());
        });
        // The line edit emits this on Return and also when it loses focus.
        connect(line_, &QLineEdit::editingFinished, this, [this] {
            if (params_.onEditingComplete) params_.onEditingComplete();
        });
    } else {
        plain_ = new TextFieldPlainEdit(this, this);
        // Whichever of the two signals comes first reports a change of the text as the user's edit.
        const auto changed = [this] { syncFromEditor(plain_->toPlainText() != controller_->text()); };
        connect(plain_, &QPlainTextEdit::textChanged, this, changed);
        connect(plain_, &QPlainTextEdit::cursorPositionChanged, this, changed);
    }
}

QWidget* TextField::editor() const {
    return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(plain_);
}

QLineEdit* TextField::lineEdit() const {
    return line_;
}

QPlainTextEdit* TextField::plainTextEdit() const {
    return plain_;
}

// An explicit setting wins over the decoration's flag; with neither, the field is enabled.
bool TextField::isFieldEnabled() const {
    if (params_.enabled) return *params_.enabled;
    return params_.decoration ? params_.decoration->enabled : true;
}

bool TextField::hasFieldFocus() const {
    return editor()->hasFocus();
}

bool TextField::isHovering() const {
    return underMouse();
}

bool TextField::isDesktop() const {
    return isDesktopPlatform(Theme::of(this).platform());
}

TextStyle TextField::effectiveStyle() const {
    const ColorScheme& scheme = colorScheme(this);
    // Starting from a style with a colour set matters, as applyPalette() dereferences the colour
    // without a check. The caller's style is merged last, on top of the theme's.
    TextStyle style = AppTextStyle::body.of(this).withColor(
        isFieldEnabled() ? scheme.onSurface : withOpacity(scheme.onSurface, 0.38));
    if (params_.style) style = style.merge(*params_.style);
    return style;
}

// An error text in the decoration takes precedence over the surrounding selection style, which in
// turn precedes the scheme's primary colour.
QColor TextField::cursorColor() const {
    const ColorScheme& scheme = colorScheme(this);
    if (params_.decoration && params_.decoration->errorText) return scheme.error;
    return DefaultSelectionStyle::of(this).cursorColor.value_or(scheme.primary);
}

// No colour without focus: applyPalette() then paints the highlight transparent, so the selection
// is kept but not seen.
std::optional<QColor> TextField::selectionColor() const {
    if (!hasFieldFocus()) return std::nullopt;
    return DefaultSelectionStyle::of(this).selectionColor.value_or(textSelectionColorOf(colorScheme(this)));
}

// Without an explicit showCursor, a read-only field has no caret. The editor's value is read last,
// after the cheaper tests, since this runs on each paint. A selection of one or more characters
// hides the caret.
bool TextField::caretVisible() const {
    const bool shows = params_.showCursor.value_or(!params_.readOnly);
    if (!shows || !hasFieldFocus() || !isFieldEnabled()) return false;
    const bool on = line_ ? line_->caretOn() : plain_->caretOn();
    if (!on) return false;
    const TextEditingValue v = readEditor();
    return v.selection.isCollapsed();
}

// Sets everything derived from the parameters and the theme anew, so a setter only stores its
// value and calls this. It can be repeated at will, and it ends with updateGeometry() because
// fonts and decoration change the size.
void TextField::apply() {
    const bool enabled = isFieldEnabled();
    QWidget::setEnabled(enabled);
    QWidget* e = editor();
    const TextStyle style = effectiveStyle();
    e->setFont(style.toFont());
    if (line_) {
        line_->setReadOnly(params_.readOnly);
        line_->setEchoMode(params_.obscureText ? QLineEdit::Password : QLineEdit::Normal);
        line_->setAlignment(textFieldAlignment(params_.textAlign) | Qt::AlignVCenter);
    } else {
        plain_->setReadOnly(params_.readOnly);
        // Has to follow setReadOnly(), which picks interaction flags of its own and would
        // overwrite these.
        plain_->setTextInteractionFlags(params_.readOnly
                                            ? (params_.enableInteractiveSelection
                                                   ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                   : Qt::NoTextInteraction)
                                            : Qt::TextEditorInteraction);
    }
    const bool directional = MediaQuery::of(this).navigationMode == NavigationMode::directional;
    // ClickFocus keeps a field with skipTraversal out of the Tab order while a click still focuses
    // it.
    Qt::FocusPolicy policy = Qt::NoFocus;
    if (enabled || directional) policy = params_.skipTraversal ? Qt::ClickFocus : Qt::StrongFocus;
    e->setFocusPolicy(policy);
    e->setInputMethodHints(textFieldAutofillInputHints(params_.autofillHints, params_.obscureText));
    const Qt::CursorShape cursor = params_.mouseCursor.value_or(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
    e->setCursor(cursor);
    // The viewport covers the plain text edit, so the pointer shape has to be set there too.
    if (plain_) plain_->viewport()->setCursor(cursor);
    QString name;
    // The explicit name comes first, then the hint text, then the text of a hint label; failing
    // all of these the name is empty.
    if (params_.accessibleName) {
        name = *params_.accessibleName;
    } else if (params_.decoration) {
        // A hint widget that is a label names the field as a hint text would.
        const auto* label = qobject_cast<const Text*>(params_.decoration->hint.data());
        name = params_.decoration->hintText.value_or(label ? label->text() : QString());
    }
    e->setAccessibleName(name);
    applyPalette();
    applyDecoration();
    updateGeometry();
}

// Runs again on each change of focus, since the selection colour depends on it. Base and Window
// are transparent so that whatever lies behind the editor shows through, and the three groups are
// set alike so that an inactive window or a disabled field keeps these colours.
void TextField::applyPalette() {
    QWidget* e = editor();
    QPalette palette = e->palette();
    const QColor text = *effectiveStyle().color;
    const std::optional<QColor> selection = selectionColor();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::HighlightedText, text);
        palette.setColor(group, QPalette::Highlight, selection.value_or(QColor(Qt::transparent)));
    }
    e->setPalette(palette);
    if (plain_) plain_->viewport()->setPalette(palette);
}

void TextField::applyDecoration() {
    if (!decorator_) return;
    // Works on a copy, so the resolved enabled state and hint lines do not overwrite what the
    // caller gave. The decoration can be dereferenced because decorator_ exists only while there
    // is one, which setDecoration() maintains.
    InputDecoration d = *params_.decoration;
    d.enabled = isFieldEnabled();
    if (!d.hintMaxLines) d.hintMaxLines = params_.maxLines;
    decorator_->setBaseStyle(effectiveStyle());
    decorator_->setTextAlignVertical(params_.textAlignVertical);
    decorator_->setDecoration(d);
    decorator_->setFocused(hasFieldFocus());
    decorator_->setEmpty(controller_->text().isEmpty());
}

// The decorator is created or removed only when a decoration appears or disappears; a change from
// one decoration to another reuses it. The editor survives both, along with its text and undo
// history.
void TextField::setDecoration(std::optional<InputDecoration> decoration) {
    const bool had = params_.decoration.has_value();
    params_.decoration = std::move(decoration);
    if (had != params_.decoration.has_value()) {
        if (params_.decoration) {
            decorator_ = new InputDecorator(this);
            decorator_->setChild(editor(), [this](double height) {
                return line_ ? line_->baselineFor(height) : plain_->baselineFor(height);
            });
            decorator_->show();
        } else if (decorator_) {
            // The editor is taken back first, or it would be deleted with the decorator. Changing
            // the parent hides a widget, hence the show() after it.
            editor()->setParent(this);
            editor()->show();
            decorator_->deleteLater();
            decorator_ = nullptr;
        }
        // No real resize happens here, so the new arrangement is laid out by hand. The handler
        // ignores its argument, which is why null will do.
        resizeEvent(nullptr);
    }
    apply();
}

void TextField::setStyle(std::optional<TextStyle> style) {
    params_.style = std::move(style);
    apply();
}

void TextField::setReadOnly(bool readOnly) {
    if (readOnly == params_.readOnly) return;
    params_.readOnly = readOnly;
    // With a bare caret this only sets the flag for a later selection, as updateHandles() draws no
    // handles for a collapsed one.
    if (hasFieldFocus() && isFieldEnabled() && readEditor().selection.isCollapsed()) showHandles_ = !readOnly;
    apply();
    updateHandles();
}

void TextField::setObscureText(bool obscure) {
    params_.obscureText = obscure;
    apply();
}

void TextField::setFieldEnabled(std::optional<bool> enabled) {
    params_.enabled = enabled;
    apply();
}

void TextField::setInputFormatters(std::vector<TextInputFormatter> formatters) {
    params_.inputFormatters = std::move(formatters);
    // The line edit's validator holds its own copy of the list and needs the update; the plain
    // text edit reads the parameters at each edit.
    if (line_) line_->setFormatters(params_.inputFormatters);
}

// Fills the field as if the user had typed the value. The write itself is silent, and the sync
// after it reports the change through onChanged. Disabled and read-only fields ignore the call.
void TextField::autofill(const TextEditingValue& value) {
    if (!isFieldEnabled() || params_.readOnly) return;
    TextEditingValue next = value;
    if (!next.selection.isValid()) next.selection = TextSelection::collapsed(int(next.text.size()));
    next = textFieldFormatted(params_.inputFormatters, controller_->value(), next);
    writeEditor(next);
    syncFromEditor(true);
}

TextEditingValue TextField::readEditor() const {
    TextEditingValue v;
    if (line_) {
        v.text = line_->text();
        const int cursor = line_->cursorPosition();
        if (line_->hasSelectedText()) {
            const int start = line_->selectionStart();
            const int end = start + int(line_->selectedText().size());
            // The line edit tells only where the selection starts and where the cursor is, so the
            // base is the end without the cursor. With "ell" selected in "hello", a cursor at 1
            // gives {4, 1} and a cursor at 4 gives {1, 4}.
            v.selection = {cursor == start ? end : start, cursor};
        } else {
            v.selection = TextSelection::collapsed(cursor);
        }
    } else {
        v.text = plain_->toPlainText();
        const QTextCursor c = plain_->textCursor();
        v.selection = {c.anchor(), c.position()};
    }
    return v;
}

// Writes silently: while syncing_ is set, the editor's signals do not reach the controller, so a
// caller that wants the change known calls syncFromEditor afterwards. The flag is restored rather
// than cleared, which lets this run inside another sync. A value without a selection leaves the
// caret to the editor.
void TextField::writeEditor(const TextEditingValue& value) {
    const bool was = syncing_;
    syncing_ = true;
    if (line_) {
        // Equal text is not set again, because setText clears the undo history and moves the
        // cursor.
        if (line_->text() != value.text) line_->setText(value.text);
        if (value.selection.isValid()) {
            const int size = int(line_->text().size());
            const int base = std::min(value.selection.baseOffset, size);
            const int extent = std::min(value.selection.extentOffset, size);
            if (base == extent)
                line_->setCursorPosition(extent);
            else
                line_->setSelection(base, extent - base);
        }
    } else {
        if (plain_->toPlainText() != value.text) plain_->setPlainText(value.text);
        if (value.selection.isValid()) {
            QTextCursor c = plain_->textCursor();
            const int size = int(plain_->toPlainText().size());
            // The first call drops the anchor at the base, the second moves only the cursor, so a
            // backward selection stays backward.
            c.setPosition(std::min(value.selection.baseOffset, size));
            c.setPosition(std::min(value.selection.extentOffset, size), QTextCursor::KeepAnchor);
            plain_->setTextCursor(c);
        }
    }
    syncing_ = was;
}

// Carries the editor's state to the controller, then refreshes the decorator, menu and handles.
// `userEdit` tells typing from mere caret moves and programmatic changes: only typing runs the
// plain edit's formatters, closes the menu and can call onChanged.
void TextField::syncFromEditor(bool userEdit) {
    if (syncing_) return;
    const QString before = controller_->text();
    TextEditingValue v = readEditor();
    if (userEdit && plain_ && !params_.inputFormatters.empty()) {
        // The plain text edit has no validator: its edit is rewritten here, before anything hears of it.
        const TextEditingValue next = textFieldFormatted(params_.inputFormatters, controller_->value(), v);
        if (!(next == v)) {
            rewritePlainEdit(next);
            v = readEditor();
        }
    }
    // Setting the value emits changed, which calls syncToEditor; the flag makes it return without
    // writing the same value back.
    syncing_ = true;
    controller_->setValue(v);
    syncing_ = false;
    if (decorator_) decorator_->setEmpty(v.text.isEmpty());
    if (userEdit) {
        // Typing puts the menu and the handles away.
        hideToolbar();
        showHandles_ = false;
    } else if (isToolbarShown()) {
        // The selection may have moved under an open menu, so both its place and its buttons are
        // computed again.
        ContextMenuController::current()->update(contextMenuAnchors(), contextMenuButtonItems());
    }
    updateHandles();
    // Called last, when the controller and the field's parts already agree, so the callback may
    // read or change them. Comparing with the earlier text leaves out edits that the formatters
    // undid completely.
    if (userEdit && params_.onChanged && controller_->text() != before)
        params_.onChanged(controller_->text());
}

void TextField::rewritePlainEdit(const TextEditingValue& value) {
    const bool was = syncing_;
    syncing_ = true;
    // One step with the user's edit, so a single undo takes back both.
    QTextCursor all(plain_->document());
    // The text is replaced through a cursor because setPlainText would clear the undo history.
    all.joinPreviousEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(value.text);
    all.endEditBlock();
    const int size = int(value.text.size());
    const TextSelection sel = value.selection.isValid() ? value.selection : TextSelection::collapsed(size);
    QTextCursor c = plain_->textCursor();
    c.setPosition(std::clamp(sel.baseOffset, 0, size));
    c.setPosition(std::clamp(sel.extentOffset, 0, size), QTextCursor::KeepAnchor);
    plain_->setTextCursor(c);
    syncing_ = was;
}

// The way from the controller to the editor, for changes made by the owner. It does not call
// onChanged, which is kept for edits by the user.
void TextField::syncToEditor() {
    if (syncing_) return;
    writeEditor(controller_->value());
    if (decorator_) decorator_->setEmpty(controller_->text().isEmpty());
    updateHandles();
}

void TextField::editorFocusChanged(bool focused) {
    applyPalette();
    if (decorator_) decorator_->setFocused(focused);
    // When the focus went to the field's own menu, the flag survives, so the handles can return
    // with the focus. Until then updateHandles() hides them for lack of focus.
    if (!focused && !isToolbarShown()) showHandles_ = false;
    updateHandles();
    editor()->update();
}

void TextField::editorPressed(bool byTouch) {
    // A tap by a finger shows the handles of a selection it lands in; a mouse never does.
    if (!byTouch) showHandles_ = false;
    updateHandles();
}

void TextField::editorContextMenu(QPoint local, QPointF global, bool byMouse) {
    if (!params_.enableInteractiveSelection) return;
    if (byMouse) {
        const TextSelection sel = readEditor().selection;
        const int at = line_ ? line_->cursorPositionAt(local) : plain_->cursorForPosition(local).position();
        // Both ends count as inside: with 2 to 5 selected, a click at 5 keeps the selection for
        // the menu to act on, and a click at 6 moves the caret there.
        const bool inside = sel.isValid() && !sel.isCollapsed() && at >= sel.start() && at <= sel.end();
        if (!inside) writeEditor({controller_->text(), TextSelection::collapsed(at)});
        syncFromEditor(false);
    }
    showToolbar(byMouse ? std::optional<QPointF>(global) : std::nullopt);
}

void TextField::editorLongPress(QPoint local) {
    const QString text = controller_->text();
    const int at = line_ ? line_->cursorPositionAt(local) : plain_->cursorForPosition(local).position();
    const auto [start, end] = wordBoundaryAt(text, at);
    // Between words, and in an obscured text, the press only places the caret.
    if (start < end && !params_.obscureText)
        writeEditor({text, {start, end}});
    else
        writeEditor({text, TextSelection::collapsed(at)});
    syncFromEditor(false);
    // Text selection starts: the press of a card around the field ends here.
    if (ElasticPress* press = ElasticPress::maybeOf(this)) press->release();
    showHandles_ = !isDesktop() && !text.isEmpty();
    // Needed although the sync above has updated the handles, because that ran before the flag was
    // set.
    updateHandles();
    showToolbar();
}

QRect TextField::editorRectOf(Qt::InputMethodQuery query) const {
    QRect r = editor()->inputMethodQuery(query).toRect();
    // The result is a line without width at the true cursor position: left 95 and width 11 become
    // left 100 and width 0.
    if (line_) r.adjust(5, 0, 5 - r.width(), -1); // the line edit pads its cursor rectangle
    QWidget* origin = plain_ ? plain_->viewport() : editor();
    return QRect(origin->mapTo(this, r.topLeft()), r.size());
}

EditableMenuState TextField::menuState() const {
    return {params_.enableInteractiveSelection, params_.readOnly, params_.obscureText, readEditor(),
            isDesktop()};
}

std::vector<ContextMenuButtonItem> TextField::platformButtonItems() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const bool hasText = clipboard && !clipboard->text().isEmpty();
    // The actions may run after the field is gone, so they hold a guarded pointer. The cast is
    // needed because they change the field while this method is const.
    QPointer<TextField> self(const_cast<TextField*>(this));
    PlatformEditActions actions;
    actions.cut = [self] {
        if (!self) return;
        if (self->line_) self->line_->cut();
        if (self->plain_) self->plain_->cut();
    };
    actions.copy = [self] {
        if (!self) return;
        if (self->line_) self->line_->copy();
        if (self->plain_) self->plain_->copy();
    };
    actions.paste = [self] {
        if (!self) return;
        if (self->line_) self->line_->paste();
        if (self->plain_) self->plain_->paste();
    };
    actions.selectAll = [self] {
        if (self) self->selectAll();
    };
    return platformEditButtons(menuState(), hasText, actions);
}

std::vector<ContextMenuButtonItem> TextField::contextMenuButtonItems() const {
    QPointer<TextField> self(const_cast<TextField*>(this));
    return editableTextMenuButtons(
        platformButtonItems(), menuState(),
        [self] {
            if (self) self->selectAll();
        },
        [self] {
            if (self) self->selectWordAtCursor();
        },
        UiLocalizations::of(this));
}

// A right click's point wins. Otherwise a bare caret gives one anchor at its bottom, and a
// selection gives two, the top of its start and the bottom of its end.
TextSelectionToolbarAnchors TextField::contextMenuAnchors() const {
    if (secondaryTapPosition_) return {*secondaryTapPosition_, std::nullopt};
    const QRect cursor = editorRectOf(Qt::ImCursorRectangle);
    const QRect anchor = editorRectOf(Qt::ImAnchorRectangle);
    const TextSelection sel = readEditor().selection;
    if (!sel.isValid() || sel.isCollapsed()) return {QPointF(mapToGlobal(cursor.bottomLeft())), std::nullopt};
    // Qt's anchor rectangle belongs to the base and the cursor rectangle to the extent. Selecting
    // from 2 to 7 starts at the anchor, selecting from 7 back to 2 starts at the cursor.
    const QRect& start = sel.baseOffset < sel.extentOffset ? anchor : cursor;
    const QRect& end = sel.baseOffset < sel.extentOffset ? cursor : anchor;
    return {QPointF(mapToGlobal(start.topLeft())), QPointF(mapToGlobal(end.bottomRight()))};
}

void TextField::showToolbar(std::optional<QPointF> globalPosition) {
    if (!params_.enableInteractiveSelection) return;
    // Stored before the menu is built, since contextMenuAnchors() reads it, both now and when the
    // open menu is updated.
    secondaryTapPosition_ = globalPosition;
    ContextMenuController::show(
        std::make_unique<TextSelectionMenu>(this, contextMenuAnchors(), contextMenuButtonItems()));
}

void TextField::hideToolbar() {
    secondaryTapPosition_.reset();
    if (isToolbarShown()) ContextMenuController::removeAny();
}

bool TextField::isToolbarShown() const {
    return ContextMenuController::isShownFor(this);
}

void TextField::selectAll() {
    if (line_) line_->selectAll();
    if (plain_) plain_->selectAll();
    // Refreshes an open menu and the handles even if all the text was selected already and the
    // editor reports no change.
    syncFromEditor(false);
}

void TextField::selectWordAtCursor() {
    const TextEditingValue v = readEditor();
    // The word is looked up at the base: in "ab cd" a caret at 4 selects {3, 5}. An offset between
    // words leaves a collapsed selection.
    const auto [start, end] = wordBoundaryAt(v.text, std::max(0, v.selection.baseOffset));
    writeEditor({v.text, {start, end}});
    syncFromEditor(false);
}

SelectionHandle* TextField::startHandle() const {
    return startHandle_;
}

SelectionHandle* TextField::endHandle() const {
    return endHandle_;
}

// Handles need a touch platform, focus and a selection of at least one character as well as the
// flag. Otherwise existing ones are hidden and kept for the next time.
void TextField::updateHandles() {
    const TextSelection sel = readEditor().selection;
    const bool show = showHandles_ && !isDesktop() && hasFieldFocus() && sel.isValid() && !sel.isCollapsed();
    if (!show) {
        if (startHandle_) startHandle_->hide();
        if (endHandle_) endHandle_->hide();
        return;
    }
    const auto drag = [this](bool start, QPointF global) {
        const QPoint local = editor()->mapFromGlobal(global.toPoint());
        const int at = line_ ? line_->cursorPositionAt(local) : plain_->cursorForPosition(local).position();
        const TextSelection now = readEditor().selection;
        // The end that is not dragged becomes the base and the finger's place the extent. With 2
        // to 5 selected, dragging the end handle to 8 gives {2, 8}, and dragging the start handle
        // to 1 gives {5, 1}.
        const int fixed = start ? now.end() : now.start();
        writeEditor({controller_->text(), {fixed, at}});
        syncFromEditor(false);
        followWithLoupe(global);
    };
    const QRect cursor = editorRectOf(Qt::ImCursorRectangle);
    const QRect anchor = editorRectOf(Qt::ImAnchorRectangle);
    const QRect& start = sel.baseOffset < sel.extentOffset ? anchor : cursor;
    const QRect& end = sel.baseOffset < sel.extentOffset ? cursor : anchor;
    placeSelectionHandles(this, startHandle_, endHandle_, QRectF(start), QRectF(end), drag, [this] {
        if (loupe_) loupe_->hide();
    });
}

TextLoupe* TextField::loupe() const {
    return loupe_;
}

void TextField::followWithLoupe(QPointF global) {
    // The dragged end is the extent, so the cursor rectangle is the spot for the loupe to follow.
    if (!isDesktop()) followWithTextLoupe(this, loupe_, global, QRectF(editorRectOf(Qt::ImCursorRectangle)));
}

QSize TextField::sizeHint() const {
    if (decorator_) return decorator_->sizeHint();
    return editor()->sizeHint();
}

QSize TextField::minimumSizeHint() const {
    if (decorator_) return decorator_->minimumSizeHint();
    return editor()->minimumSizeHint();
}

int TextField::heightForWidth(int width) const {
    if (decorator_) return decorator_->heightForWidth(width);
    // The width plays no part here: an editor without a decorator is as high as its lines.
    return editor()->sizeHint().height();
}

bool TextField::event(QEvent* event) {
    // Colours, fonts and the focus policy come from these surroundings, so a change in one of them
    // sets the editor up again.
    if (event->type() == Theme::changeEventType() ||
        event->type() == DefaultSelectionStyle::changeEventType() ||
        event->type() == MediaQuery::changeEventType())
        apply();
    return QWidget::event(event);
}

// May be called with null by setDecoration(), so the event must stay unread. The handles are
// placed from the editor's geometry and follow it.
void TextField::resizeEvent(QResizeEvent*) {
    if (decorator_)
        decorator_->setGeometry(rect());
    else
        editor()->setGeometry(rect());
    updateHandles();
}

void TextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Autofocus works once: a field that is hidden and shown again does not take the focus back.
    if (params_.autofocus && !autofocused_) {
        autofocused_ = true;
        editor()->setFocus(Qt::OtherFocusReason);
    }
}

// ---- form field ----

TextFormField::TextFormField(TextFieldParams params, QWidget* parent)
    : TextField(params, parent), userOnChanged_(params.onChanged) {
    value_ = controller()->text();
    // Puts the form's own handler in front of the caller's, so value_ is current by the time the
    // caller hears of the edit.
    setOnChanged([this](const QString& value) {
        didChange(value);
        if (userOnChanged_) userOnChanged_(value);
    });
    // Catches text set through the controller, which does not call onChanged. For a typed edit
    // this runs first, and the second didChange() from the handler above finds the same value.
    connect(controller(), &TextEditingController::changed, this, [this] {
        if (controller()->text() != value_) didChange(controller()->text());
    });
}

void TextFormField::didChange(const QString& value) {
    // Stored before the controller is touched: its changed signal then finds value_ equal and does
    // not call back into here.
    value_ = value;
    if (controller()->text() != value) controller()->setValue({value, TextSelection{}});
}

} // namespace vessa
