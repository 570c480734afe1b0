/*
 * Lays out labelled form rows and the text fields that go into them. A FormRow wraps a list item
 * whose title is a FormRowContent, and that content computes the label's and the field's
 * rectangles by hand instead of using a QLayout. Because of this, size changes travel upwards
 * through LayoutRequest events and updateGeometry calls. FormRowTextField adapts the kit's text
 * field and derives its input-method hints from params_, while FormRowSecretTextField puts an eye
 * button beside such a field and keeps obscured_, the text's visibility and the button's look in
 * step.
 */
#include "app/widgets/form_rows.h"

#include "app/l10n/app_ui_localizations.h"
#include "app/widgets/size_policy.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/tooltip_text.h"
#include "vessa_ui/editing/input_decoration.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/metrics.h"
#include "vessa_ui/theme/theme.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orbelle {

// ---- the row ----

namespace {
// FormRow::labelMaxWidth subtracts its own literal 16 for this gap, so both values must change
// together.
constexpr double kFormRowGap = 16;

// max(56, the list title's line + 20): the height of the field's box.
double formRowFieldHeight(const QWidget* context) {
    // A title line of 20 gives 40, so the minimum of 56 applies; only a line taller than 36 makes
    // the box grow, for example 40 gives 60.
    return std::max(56.0, vessa::listTitleStyle(context).lineHeight().value_or(20) + 20);
}
} // namespace

// The title slot of the row: label at the start, the field's box at the end.
class FormRowContent : public QWidget {
public:
    FormRowContent(const QString& label, QWidget* field)
        : label_(new vessa::TooltipLabel(label, this)), box_(new QWidget(this)), field_(field) {
        label_->setObjectName("form-row-label");
        label_->text()->setMaxLines(1);
        label_->text()->setOverflow(vessa::TextOverflow::ellipsis);
        label_->text()->setSoftWrap(false);
        box_->setObjectName("form-row-field");
        // Plain texts in the field take one line with an ellipsis.
        new vessa::DefaultTextStyle(
            {.style = {}, .softWrap = false, .overflow = vessa::TextOverflow::ellipsis, .maxLines = 1}, box_);
        // Must exist before restyle runs at the end of the constructor, which writes the icon
        // colour and size into it.
        boxIcons_ = new vessa::IconTheme({}, box_);
        // Reparenting gives the field to the box, so it is destroyed together with the row.
        if (field_) field_->setParent(box_);
        setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
        restyle();
    }

    vessa::TooltipLabel* label() const { return label_; }
    QWidget* box() const { return box_; }
    QWidget* field() const { return field_; }

    // The width is ignored because the label is held to one line; sizeHint and minimumSizeHint can
    // therefore pass 0.
    int heightForWidth(int) const override {
        return int(std::ceil(std::max(formRowFieldHeight(this), double(label_->sizeHint().height()))));
    }
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override {
        const int fieldWidth = field_ ? field_->sizeHint().width() : 0;
        return {label_->sizeHint().width() + int(kFormRowGap) + fieldWidth, heightForWidth(0)};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(0)}; }

protected:
    bool event(QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == vessa::Theme::changeEventType() || t == vessa::MediaQuery::changeEventType() ||
            t == QEvent::Polish)
            restyle();
        // Without a QLayout, a direct child's changed size hint arrives as this event. It has to
        // be reported upwards and also applied here, since the row's own size may stay the same
        // and bring no resize.
        if (t == QEvent::LayoutRequest) {
            updateGeometry();
            relayout();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    void restyle() {
        boxIcons_->setData({.color = vessa::opacity60(vessa::colorScheme(this).onSurface),
                            .size = 16 * vessa::adaptiveScaleOf(this)});
        relayout();
    }

    void relayout() {
        // Below a width of 16 labelMaxWidth turns negative (0 gives -8). The inner max lifts the
        // clamp's upper bound to 0, because std::clamp is undefined when its upper bound is under
        // its lower one.
        const double W = width(), H = height();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Whole pixels, so the label and the field's box meet exactly 16 apart.
        const double labelWidth = std::floor(
            std::clamp(double(label_->sizeHint().width()), 0.0, std::max(0.0, FormRow::labelMaxWidth(W))));
        // A label that reports no height for its width (zero or less) falls back to its size hint.
        const int labelHeight = label_->heightForWidth(int(labelWidth)) > 0
                                    ? label_->heightForWidth(int(labelWidth))
                                    : label_->sizeHint().height();
        const double labelX = rtl ? W - labelWidth : 0;
        label_->setGeometry(QRectF(labelX, (H - labelHeight) / 2, labelWidth, labelHeight).toRect());
        // The field's box spreads over what the label leaves and holds the field at its end.
        const double remaining = std::max(0.0, W - labelWidth - kFormRowGap);
        // At a width of 316 the label gets at most 150. A label of 90 leaves 316 - 90 - 16 = 210
        // for the box, which starts at 106, or at 0 in a right-to-left layout where the label sits
        // on the right.
        const double boxHeight = formRowFieldHeight(this);
        const double boxX = rtl ? 0 : W - remaining;
        box_->setGeometry(QRectF(boxX, (H - boxHeight) / 2, remaining, boxHeight).toRect());
        if (!field_) return;
        const QSize hint = field_->sizeHint();
        // A field with an expanding policy takes the whole box, as FormRowTextField does; others
        // keep their hinted width and sit at the end. In a box of 210, a field of 60 starts at
        // 150.
        const bool fills = field_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        const double fieldWidth = fills ? remaining : std::min(double(hint.width()), remaining);
        // A widget without a height hint reports -1, which becomes 0; a hint taller than the box
        // is cut to the box's height.
        const double fieldHeight = std::min(double(std::max(hint.height(), 0)), boxHeight);
        const double fieldX = rtl ? 0 : remaining - fieldWidth;
        field_->setGeometry(QRectF(fieldX, (boxHeight - fieldHeight) / 2, fieldWidth, fieldHeight).toRect());
    }

    vessa::TooltipLabel* label_;
    QWidget* box_;
    QWidget* field_;
    vessa::IconTheme* boxIcons_ = nullptr;
};

FormRow::FormRow(const QString& label, QWidget* field, bool hasError, QWidget* parent)
    : FilledWidget(parent), content_(new FormRowContent(label, field)), hasError_(hasError) {
    setObjectName("form-row");
    setAccessibleName(label);
    // The field's box is the row's full height, so the row adds no padding above or below it.
    item_ =
        new vessa::DecorationListItem({.title = content_, .minVerticalPadding = 0, .error = hasError}, this);
    // From here on the row's size hints come from the item, and a resize gives the item the row's
    // full rectangle.
    fillWith(item_);
    setSizePolicy(heightForWidthPolicy());
}

void FormRow::setHasError(bool hasError) {
    if (hasError == hasError_) return;
    hasError_ = hasError;
    item_->setError(hasError);
}

vessa::TooltipLabel* FormRow::label() const {
    return content_->label();
}
QWidget* FormRow::field() const {
    return content_->field();
}
QWidget* FormRow::fieldBox() const {
    return content_->box();
}

bool FormRow::event(QEvent* event) {
    // The item is placed by hand, so its changed size reaches the layout around the row only if it
    // is passed on here.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

// ---- the text field ----

FormRowTextField::FormRowTextField(FormRowTextFieldParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName("form-row-text-field");
    vessa::InputDecoration decoration;
    if (params_.hint) {
        decoration.hintText = *params_.hint;
        decoration.hintMaxLines = 1;
    }
    decoration.border = vessa::NoInputBorder{};
    decoration.contentPadding = QMarginsF();
    decoration.isDense = false;
    decoration.isCollapsed = true;
    decoration.enabled = true;
    // onSubmitted may close the form and delete this widget. The guarded pointer is therefore
    // checked before the callback and again before the focus moves.
    QPointer<FormRowTextField> self(this);
    vessa::TextFieldParams field{.controller = params_.controller,
                                 .decoration = decoration,
                                 .textAlign = vessa::TextAlign::end,
                                 .obscureText = params_.obscureText,
                                 .onChanged = params_.onChanged,
                                 .onSubmitted =
                                     [self](const QString& text) {
                                         if (!self) return;
                                         if (self->params_.onSubmitted) self->params_.onSubmitted(text);
                                         if (self &&
                                             self->params_.textInputAction == FormRowInputAction::next)
                                             self->focusNextChild();
                                     },
                                 .inputFormatters = params_.inputFormatters};
    field_ = new vessa::TextFormField(std::move(field), this);
    field_->setObjectName("form-row-editor");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyHints();
}

void FormRowTextField::setObscureText(bool obscure) {
    if (obscure == params_.obscureText) return;
    // Stored before applyHints runs, because the hints are computed from params_.
    params_.obscureText = obscure;
    field_->setObscureText(obscure);
    // Qt resets the editor's hints when its echo mode changes.
    applyHints();
}

void FormRowTextField::applyHints() {
    // Starts from the configured hints each time, so flags from an earlier state do not linger. A
    // sensitive field whose text is shown keeps the sensitive-data, no-prediction and
    // no-auto-uppercase flags; hiding the text adds ImhHiddenText.
    Qt::InputMethodHints hints = params_.inputHints;
    if (!params_.autocorrect || !params_.enableSuggestions) hints |= Qt::ImhNoPredictiveText;
    if (params_.sensitive || params_.obscureText)
        hints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (params_.obscureText) hints |= Qt::ImhHiddenText;
    if (QWidget* editor = field_->editor()) editor->setInputMethodHints(hints);
}

// Reads the editor itself instead of recomputing from params_, so it reports what is really set;
// without an editor the answer is ImhNone.
Qt::InputMethodHints FormRowTextField::inputMethodHintsNow() const {
    QWidget* editor = field_->editor();
    return editor ? editor->inputMethodHints() : Qt::ImhNone;
}

QSize FormRowTextField::sizeHint() const {
    return field_->sizeHint();
}
QSize FormRowTextField::minimumSizeHint() const {
    return field_->minimumSizeHint();
}

bool FormRowTextField::event(QEvent* event) {
    // A form is often built before it joins its window: the field takes that window's colours
    // when it first shows there.
    if (event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        // The style handed over is the field's own, unchanged. shown_ limits this to the first
        // Show, so hiding and showing the field later does not repeat it.
        field_->setStyle(field_->params().style);
    }
    return QWidget::event(event);
}

void FormRowTextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Takes the larger of the two heights, since heightForWidth may be -1, but never more than the
    // widget has. A field of 24 in a height of 56 is centred at y = 16.
    const int h = std::min(height(), std::max(field_->heightForWidth(width()), field_->sizeHint().height()));
    field_->setGeometry(0, (height() - h) / 2, width(), h);
}

// ---- the secret field ----

namespace {
vessa::GlyphPtr secretEyeGlyphOf(bool slashed) {
    auto g = std::make_shared<vessa::Glyph>();
    if (!slashed) {
        g->shapes.push_back(std::make_shared<vessa::GlyphPath>(
            vessa::GlyphRole::body,
            "M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 "
            "10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32Z"));
        g->shapes.push_back(std::make_shared<vessa::GlyphCircle>(vessa::GlyphRole::detail, 12, 12, 2.8));
        return g;
    }
    // The struck-through eye is stroked, not filled. Its outline comes in two pieces that leave
    // gaps near the slash: the first ends at 19.71 14.62, and the second starts at 16.92 16.92, on
    // the slash's own line from 4,4 to 20,20.
    const auto line = vessa::GlyphRole::line;
    g->shapes.push_back(std::make_shared<vessa::GlyphPath>(
        line,
        "M10.95 5.86A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 19.71 14.62"));
    g->shapes.push_back(std::make_shared<vessa::GlyphPath>(
        line,
        "M16.92 16.92A10.08 10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32A10.08 10.08 0 0 1 7.08 7.08"));
    g->shapes.push_back(
        std::make_shared<vessa::GlyphArc>(line, 12, 12, 2.8, 0.7853981633974483, 3.141592653589793));
    g->shapes.push_back(std::make_shared<vessa::GlyphPolyline>(
        line, std::vector<vessa::GlyphVertex>{{4, 4}, {20, 20}}, false));
    return g;
}
} // namespace

vessa::GlyphPtr secretFieldEyeGlyph() {
    // Built on the first call and then shared by all callers; GlyphPtr points to a const Glyph, so
    // no caller can alter it for the others through this pointer.
    static const vessa::GlyphPtr glyph = secretEyeGlyphOf(false);
    return glyph;
}
vessa::GlyphPtr secretFieldEyeSlashGlyph() {
    static const vessa::GlyphPtr glyph = secretEyeGlyphOf(true);
    return glyph;
}

FormRowSecretTextField::FormRowSecretTextField(FormRowSecretTextFieldParams params, QWidget* parent)
    : QWidget(parent), eyeHost_(new QWidget(this)) {
    setObjectName("form-row-secret-text-field");
    // The field starts obscured and the eye unselected, matching obscured_'s initial true; these
    // three must agree. sensitive stays set when the text is shown, so the input-method
    // restrictions outlast a press of the eye.
    field_ = new FormRowTextField({.controller = params.controller,
                                   .hint = params.hint,
                                   .textInputAction = FormRowInputAction::done,
                                   .obscureText = true,
                                   .autocorrect = false,
                                   .enableSuggestions = false,
                                   .sensitive = true,
                                   .onChanged = std::move(params.onChanged),
                                   .onSubmitted = std::move(params.onSubmitted)},
                                  this);
    // The theme is attached to a host that holds only the eye, which keeps it apart from the text
    // field.
    new vessa::MinIconButtonTheme(eyeHost_);
    eye_ = new vessa::IconButton({.onPressed = [this] { toggleObscured(); },
                                  .icon = secretFieldEyeGlyph(),
                                  .selectedIcon = secretFieldEyeSlashGlyph(),
                                  .isSelected = false},
                                 eyeHost_);
    eye_->setObjectName("form-row-secret-eye");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rebuildEye();
}

// Names what a press will do, not the present state: hidden text gives the "show" wording. A
// std::logic_error from the lookup would pass through to the caller; rebuildEye catches it.
QString FormRowSecretTextField::eyeTooltip() const {
    const AppLocalizations& l10n = appLocalizationsOf(this);
    return QString::fromStdString(obscured_ ? l10n.showPassword() : l10n.hidePassword());
}

void FormRowSecretTextField::toggleObscured() {
    // Flipped first, because the field's new state and the eye's look and tooltip are all derived
    // from it.
    obscured_ = !obscured_;
    field_->setObscureText(obscured_);
    rebuildEye();
}

void FormRowSecretTextField::rebuildEye() {
    // The button is null until the constructor has made it.
    if (!eye_) return;
    // The selected look is the struck-through eye: the text is shown.
    eye_->setSelectedState(!obscured_);
    QString tooltip;
    try {
        // Heard again when the texts change.
        vessa::UiLocalizationsScope::nearest(this);
        tooltip = eyeTooltip();
    } catch (const std::logic_error&) {
        // Built before joining a tree with the app's texts: set again once shown.
    }
    // After a failed lookup both texts become empty, replacing any earlier ones. The selected
    // state was set before the lookup, so the icon is right even then.
    eye_->setTooltip(tooltip);
    eye_->setAccessibleName(tooltip);
}

bool FormRowSecretTextField::event(QEvent* event) {
    // The tooltip's text comes from the tree the field joins.
    const QEvent::Type t = event->type();
    if (t == QEvent::Show || t == QEvent::ParentChange || t == vessa::UiLocalizationsScope::changeEventType())
        rebuildEye();
    return QWidget::event(event);
}

QSize FormRowSecretTextField::sizeHint() const {
    const QSize f = field_->sizeHint(), e = eye_ ? eye_->sizeHint() : QSize();
    // The two sit side by side, so the widths add up and the taller one sets the height.
    return {f.width() + e.width(), std::max(f.height(), e.height())};
}
QSize FormRowSecretTextField::minimumSizeHint() const {
    const QSize e = eye_ ? eye_->sizeHint() : QSize();
    // Only the eye counts towards the minimum width: in a narrow row the text field shrinks and
    // the button stays whole.
    return {e.width(), std::max(field_->minimumSizeHint().height(), e.height())};
}

void FormRowSecretTextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSize e = eye_ ? eye_->sizeHint() : QSize();
    // With a width of 210 and an eye of 40 the field gets 170 and the eye starts at 170; right to
    // left, the eye is at 0 and the field at 40. If the eye alone is wider than the widget, the
    // field's width is 0.
    const int fieldWidth = std::max(0, width() - e.width());
    field_->setGeometry(rtl ? e.width() : 0, 0, fieldWidth, height());
    eyeHost_->setGeometry(rtl ? 0 : fieldWidth, (height() - e.height()) / 2, e.width(), e.height());
    // These are the host's coordinates: the host is already placed and centred, and the button
    // fills it.
    if (eye_) eye_->setGeometry(0, 0, e.width(), e.height());
}

} // namespace orbelle
