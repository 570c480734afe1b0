/*
 * Supplies the rules and widgets the sign-in forms are made of. The rules turn typed text into
 * address suggestions, hold a submission to a minimum busy time, choose between one and two
 * columns and filter code digits. A form goes into PlatformAuthLayout, which sets it under a title
 * and rearranges itself on resize. PlatformAuthProgress lies over its child and swaps its cover
 * and pop guard when setBusy() changes the state. Labels and layout can be built before they join
 * a window, so they read theme, text scale and insets again on later events.
 */
#include "app/features/platform_auth_widgets.h"

#include "app/common/async_utils.h"
#include "app/features/platform_account_glyphs.h"
#include "app/features/platform_account_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/form_rows.h"
#include "app/widgets/page_glyphs.h"
#include "app/widgets/rounded_fill.h"
#include "app/widgets/wrenly_mascot.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <set>

#ifndef ORBELLE_EMAIL_DOMAINS
// A build may define its own list, as one string literal with commas between the domains. Their
// order is the order of the completions; outer blanks, capitals and empty entries are tidied away
// when the list is parsed.
#define ORBELLE_EMAIL_DOMAINS                                                                                \
    "gmail.com,outlook.com,hotmail.com,yahoo.com,icloud.com,proton.me,qq.com,163.com,126.com,foxmail.com,"   \
    "sina.com"
#endif

namespace orbelle {

// ---- rules ----

namespace {

// Works byte by byte. The unsigned char matters: std::tolower is undefined for negative values
// other than EOF, and bytes above 127 are negative where char is signed.
std::string authLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Text of blanks alone gives an empty string: begin runs up to end, the second loop stops at once
// and the length is 0.
std::string authTrim(std::string_view text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

} // namespace

// Parsed on the first call and kept until the program ends, so a caller may hold on to the
// reference.
const std::vector<std::string>& platformEmailDomains() {
    static const std::vector<std::string> domains = [] {
        std::vector<std::string> list;
        const std::string all = ORBELLE_EMAIL_DOMAINS;
        std::size_t from = 0;
        // When no comma is left, find() gives npos, min() turns it into size(), and from becomes
        // size() + 1, which ends the loop. "A.com, ,b.org" yields a.com and b.org.
        while (from <= all.size()) {
            const std::size_t comma = std::min(all.find(',', from), all.size());
            std::string domain = authLower(authTrim(std::string_view(all).substr(from, comma - from)));
            if (!domain.empty()) list.push_back(std::move(domain));
            from = comma + 1;
        }
        return list;
    }();
    return domains;
}

std::vector<PlatformEmailSuggestion> platformEmailSuggestions(std::string_view text,
                                                              const std::vector<std::string>& history) {
    const std::string t = authTrim(text);
    const std::string q = authLower(t);
    std::set<std::string> seen;
    std::vector<PlatformEmailSuggestion> result;
    // The history comes newest first. When the field already holds the newest address, filtering
    // by it would hide the other ones, so the whole list is let through. The empty() test comes
    // first because front() needs an entry.
    const bool whole = !history.empty() && authLower(history.front()) == q;
    for (const std::string& entry : history) {
        const std::string lower = authLower(entry);
        // An empty query is found in every string, so an empty field lists the whole history. seen
        // holds lower-case forms: two spellings of one address appear once, in the newer spelling.
        if ((whole || lower.find(q) != std::string::npos) && seen.insert(lower).second)
            result.push_back({entry, std::nullopt});
    }
    std::vector<std::string> parts;
    // Splits at each "@": "ann" gives one part, "ann@" two with an empty second one, "ann@g" two,
    // and "a@b@c" three.
    for (std::size_t from = 0;;) {
        const std::size_t at = t.find('@', from);
        parts.push_back(t.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    const bool blank = std::any_of(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    // Completions need a name before the "@", no second "@" and no blank inside; otherwise the
    // history matches are the whole answer.
    if (parts.size() > 2 || parts.front().empty() || blank) return result;
    const std::string prefix = parts.size() == 2 ? authLower(parts[1]) : std::string();
    for (const std::string& domain : platformEmailDomains()) {
        // rfind() from position 0 can match only at the start, which makes this a starts-with
        // test. An empty prefix, from "ann" or "ann@", accepts every domain.
        if (domain.rfind(prefix, 0) != 0) continue;
        const std::string candidate = parts.front() + "@" + domain;
        const std::string lower = authLower(candidate);
        // An address typed in full is no completion of itself. The test on seen below also drops a
        // completion that the history has already given.
        if (lower == q) continue;
        if (seen.insert(lower).second) result.push_back({candidate, "@" + domain});
    }
    return result;
}

// The action is taken by value, so it and its captures live in this coroutine's frame until the
// end. An action that fails after 200 ms is reported when the 1500 ms are over; one that takes 4 s
// ends the wait after about 4 s.
QCoro::Task<void> runAuthSubmission(std::function<QCoro::Task<void>()> action) {
    // The wait starts at the end of the frame the submission began in, so the cover is seen for
    // the whole minimum time.
    Completer<void> frameEnded;
    vessa::FrameClock::instance().whenFrameEnds([frameEnded]() mutable { frameEnded.complete(); });
    // The future comes in as a parameter and not as a capture: a coroutine's frame keeps its own
    // copy of the parameters, while captures stay behind in the lambda object.
    auto minimum = [](SharedFuture<void> frame) -> QCoro::Task<void> {
        co_await frame;
        co_await delay(kPlatformAuthMinimumBusy);
    };
    // Started before the action, so that the two times overlap instead of adding up.
    SharedFuture<void> waited = share(minimum(frameEnded.future()));
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // co_await is not allowed inside a catch block, so the failure is stored here and thrown
        // on after the wait.
        failure = std::current_exception();
    }
    co_await waited;
    if (failure) std::rethrow_exception(failure);
}

// Larger text falls back to one column sooner: 1000 pixels at text scale 1.25 count as 800, which
// is below 820. The floor of 0.01 keeps a scale of zero from dividing by zero.
bool platformAuthLayoutWide(double width, double textScale) {
    return width / std::max(textScale, 0.01) >= kPlatformAuthWideWidth;
}

// A change is refused whole by handing back the old value; nothing is trimmed to fit. With a limit
// of 6, pasting "123 456" over the text changes nothing, since it has 7 characters. An empty text
// passes, so the field can be cleared.
vessa::TextInputFormatter platformDigitsFormatter(int maxDigits) {
    return [maxDigits](const vessa::TextEditingValue& old, const vessa::TextEditingValue& next) {
        if (next.text.size() > maxDigits) return old;
        // Compares with '0' to '9' because QChar::isDigit() would also accept the digits of other
        // scripts.
        for (QChar c : next.text)
            if (c < QChar('0') || c > QChar('9')) return old;
        return next;
    };
}

vessa::ButtonStyle platformAuthButtonStyle(const QWidget* context) {
    vessa::ButtonStyleValues values;
    values.textStyle = vessa::AppTextStyle::callout.of(context, true);
    values.minimumSize = QSizeF(0, 50);
    values.padding = QMarginsF(20, 14, 20, 14);
    values.shape = vessa::AppShape::all(16);
    return vessa::ButtonStyle::from(values);
}

// ---- glyphs ----

namespace PlatformAuthGlyphs {

// Like the other glyphs here, built on the first call and kept in a local static; later calls hand
// out the same one.
vessa::GlyphPtr envelope() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M4 6.5h16a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1v-9a1 1 0 0 1 1-1z",
                            "M3.5 7.5l8.5 6 8.5-6"});
    return glyph;
}
vessa::GlyphPtr lock() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M6 10.5h12a1 1 0 0 1 1 1v7a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1v-7a1 1 0 0 1 1-1z",
                            "M8 10.5V8a4 4 0 0 1 8 0v2.5", "M12 14v2.5"});
    return glyph;
}
vessa::GlyphPtr key() {
    static const vessa::GlyphPtr glyph = vessa::lineGlyphOf(
        {"M8 15.5a3.5 3.5 0 1 1 0-7a3.5 3.5 0 0 1 0 7z", "M11.5 12H20", "M17 12v3", "M20 12v2.5"});
    return glyph;
}
vessa::GlyphPtr qrCode() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M4 4h6v6H4z", "M14 4h6v6h-6z", "M4 14h6v6H4z", "M14 14h2.5v2.5H14z",
                            "M17.5 17.5H20V20h-2.5z", "M14 20h1", "M20 14v1"});
    return glyph;
}
vessa::GlyphPtr history() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M4.5 12a7.5 7.5 0 1 0 2.2-5.3", "M4.5 4.5v3.5H8", "M12 8v4.5l3 2"});
    return glyph;
}
vessa::GlyphPtr desktop() {
    static const vessa::GlyphPtr glyph = vessa::lineGlyphOf(
        {"M4 5h16a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1z", "M9 20h6", "M12 16v4"});
    return glyph;
}
vessa::GlyphPtr device() {
    static const vessa::GlyphPtr glyph = vessa::lineGlyphOf(
        {"M8 3h8a1.5 1.5 0 0 1 1.5 1.5v15A1.5 1.5 0 0 1 16 21H8a1.5 1.5 0 0 1-1.5-1.5v-15A1.5 1.5 0 0 1 8 3z",
         "M11 18h2"});
    return glyph;
}
vessa::GlyphPtr gift() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M4 9h16v3H4z", "M5.5 12v8h13v-8", "M12 9v11", "M12 9c-1-3-5-4-5-1.5S10 9 12 9z",
                            "M12 9c1-3 5-4 5-1.5S14 9 12 9z"});
    return glyph;
}

} // namespace PlatformAuthGlyphs

// ---- labels ----

PlatformAuthText::PlatformAuthText(const QString& text, const vessa::AppTextStyle& step, QWidget* parent,
                                   bool strong, bool muted)
    : vessa::Text(text, parent), step_(step), strong_(strong), muted_(muted) {
    setSoftWrap(true);
    // A first style, read from the place the label is built in; event() replaces it once the label
    // is shown or moved.
    restyle();
}

bool PlatformAuthText::event(QEvent* event) {
    if (platformRestyleEvent(event)) restyle();
    return vessa::Text::event(event);
}

void PlatformAuthText::restyle() {
    // step_ is a reference, so the type step handed to the constructor must outlive the label.
    vessa::TextStyle style = step_.of(this, strong_);
    const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
    style.color = muted_ ? scheme.onSurfaceVariant : scheme.onSurface;
    setStyle(style);
}

// ---- brand ----

namespace {

vessa::Text* authText(const QString& text, const vessa::AppTextStyle& step, QWidget* parent,
                      bool emphasized = false) {
    return new PlatformAuthText(text, step, parent, emphasized);
}

} // namespace

PlatformAuthBrand::PlatformAuthBrand(QWidget* parent) : QWidget(parent) {
    setObjectName("platform-auth-brand");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new BrandLogo(28, this));
    auto* name = new PlatformAuthText(QString::fromStdString(currentAppLocalizations().brandName()),
                                      vessa::AppTextStyle::subheadline, this, true);
    // PlatformAuthText turns wrapping on; the product name has to stay on one line, so it is
    // turned off again.
    name->setSoftWrap(false);
    name->setMaxLines(1);
    name->setOverflow(vessa::TextOverflow::ellipsis);
    row->addWidget(name, 1);
    // Maximum makes the size hint the upper limit of the width: the brand does not stretch over
    // free space but can shrink, and the name then ends in an ellipsis.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// ---- layout ----

PlatformAuthLayout::PlatformAuthLayout(const QString& title, const QString& subtitle, QWidget* child,
                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName("platform-auth-layout");
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* scroll = new vessa::ScrollView(vessa::Axis::vertical, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Made without a parent; it is handed to the scroll view further down, once it is filled.
    content_ = new QWidget;

    brandCard_ = new RoundedFill(
        28, [](const QWidget* w) { return vessa::colorScheme(w).surfaceContainerLow; }, content_);
    brandCard_->setObjectName("platform-auth-brand-card");
    auto* card = new QVBoxLayout(brandCard_);
    card->setContentsMargins(32, 32, 32, 32);
    card->setSpacing(0);
    card->addWidget(new PlatformAuthBrand(brandCard_), 0, Qt::AlignLeft);
    // Together with the equal stretch after the last text, this centres the logo and the texts
    // between the brand line and the card's lower edge.
    card->addStretch(1);
    card->addWidget(new BrandLogo(88, brandCard_), 0, Qt::AlignLeft);
    card->addSpacing(24);
    card->addWidget(authText(QString::fromStdString(l10n.platformAuthTagline()),
                             vessa::AppTextStyle::largeTitle, brandCard_, true));
    card->addSpacing(16);
    auto* required = authText(QString::fromStdString(l10n.platformLoginRequired()),
                              vessa::AppTextStyle::subheadline, brandCard_);
    card->addWidget(required);
    card->addStretch(1);

    form_ = new QWidget(content_);
    form_->setMaximumWidth(380);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_ = authText(title, vessa::AppTextStyle::title1, form_, true);
    title_->setObjectName("platform-auth-title");
    column->addWidget(title_);
    column->addSpacing(8);
    subtitle_ = new PlatformAuthText(subtitle, vessa::AppTextStyle::subheadline, form_, false, true);
    subtitle_->setObjectName("platform-auth-subtitle");
    column->addWidget(subtitle_);
    column->addSpacing(24);
    child->setParent(form_);
    column->addWidget(child);
    scroll->setContent(content_);
    // Comes last because relayout() uses the content, the card and the form.
    relayout();
}

void PlatformAuthLayout::setTitle(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
}

bool PlatformAuthLayout::event(QEvent* event) {
    const bool result = QWidget::event(event);
    // Text scale and insets depend on where the widget sits, so the arrangement made in the
    // constructor is worked out again once that place is known or changes.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::PaletteChange)
        relayout();
    return result;
}

void PlatformAuthLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Chooses the mode from the present width and text scale, then builds new layouts round the same
// card and form. The form's widgets are kept, so typed text survives a switch between one and two
// columns.
void PlatformAuthLayout::relayout() {
    const double scale = vessa::MediaQuery::of(this).textScaleFactor;
    wide_ = platformAuthLayoutWide(width(), scale);
    const double top = vessa::appBarInset(this) + (wide_ ? 20 : 16);
    const double bottom = vessa::bottomInset(this) + 24;
    const double available = std::max(0.0, height() - top - bottom);
    const int side = wide_ ? 32 : 24;
    // A widget holds one layout at a time, so the old one has to go before a new one can be
    // installed. Deleting a layout does not delete the widgets it arranged.
    delete content_->layout();
    brandCard_->setVisible(wide_);
    auto* frame = new QVBoxLayout(content_);
    frame->setContentsMargins(side, int(top), side, int(bottom));
    frame->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(48);
    form_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (wide_) {
        // Without insets, a window 500 high leaves 500 - 20 - 24 = 456, and the card gets 456 - 64
        // = 392. At 800 the result would be 692, so the card stops at 496. In a low window it
        // keeps 360 and the page scrolls.
        brandCard_->setFixedHeight(int(std::clamp(available - 64, 360.0, 496.0)));
        row->addWidget(brandCard_, 4, Qt::AlignVCenter);
        row->addWidget(form_, 5, Qt::AlignVCenter);
    } else {
        row->addWidget(form_, 1, Qt::AlignTop);
    }
    auto* holder = new QWidget(content_);
    holder->setMaximumWidth(wide_ ? 1000 : 380);
    holder->setLayout(row);
    // Stretches above and below centre the two columns. With one column only the lower stretch is
    // added, so the form begins at the top.
    if (wide_) frame->addStretch(1);
    // As wide as the window allows, centred; never wider than the window.
    auto* centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(holder, 1);
    centre->addStretch(0);
    frame->addLayout(centre);
    frame->addStretch(1);
    // At least as high as this widget, so that the stretches have room to share out; higher
    // content scrolls.
    content_->setMinimumHeight(height());
}

// ---- fields ----

PlatformAuthField::PlatformAuthField(PlatformAuthFieldParams params, QWidget* parent) : QWidget(parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* glyph = new vessa::GlyphIcon(params.glyph);
    glyph->setIconSize(18);
    glyph->setColor(vessa::Theme::of(this).colorScheme().onSurfaceVariant);
    vessa::InputDecoration decoration;
    decoration.hintText = params.label;
    decoration.prefixIcon = glyph;
    decoration.prefixIconConstraints = vessa::BoxConstraints(44, INFINITY, 48, INFINITY);
    decoration.filled = true;
    decoration.contentPadding = QMarginsF(16, 16, 16, 16);
    decoration.border = vessa::AppInputBorder(vessa::BorderSide::none(), vessa::BorderRadius::circular(16));
    obscured_ = params.obscure;
    if (params.obscure) {
        // The callback may run after the field is gone, hence the guarded pointer. It reads
        // obscured_ at the press, so one callback serves for both showing and hiding.
        QPointer<PlatformAuthField> self(this);
        eye_ = new vessa::IconButton({.onPressed =
                                          [self] {
                                              if (self) self->setObscured(!self->obscured_);
                                          },
                                      .icon = secretFieldEyeGlyph(),
                                      .tooltip = QString::fromStdString(l10n.showPassword())});
        eye_->setObjectName("platform-auth-eye");
        decoration.suffixIcon = eye_;
    } else if (params.suffix) {
        decoration.suffixIcon = params.suffix;
    }
    vessa::TextFieldParams field;
    field.controller = params.controller;
    field.decoration = decoration;
    field.style = vessa::AppTextStyle::callout.of(this);
    field.obscureText = params.obscure;
    field.autofillHints = params.autofillHints;
    field.inputFormatters = params.inputFormatters;
    field.onSubmitted = params.onSubmitted;
    field.onEditingComplete = params.onEditingComplete;
    // The label is otherwise only the decoration's hint, so it is also given as the name for
    // screen readers.
    field.accessibleName = params.label;
    field_ = new vessa::TextField(field, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
}

vessa::TextEditingController* PlatformAuthField::controller() const {
    return field_->controller();
}

// Without an eye button this returns at once and the state stays as built. The first press on a
// password field arrives with false: the text appears, the tooltip offers to hide it and the
// button becomes selected.
void PlatformAuthField::setObscured(bool obscured) {
    if (!eye_) return;
    obscured_ = obscured;
    field_->setObscureText(obscured);
    const AppLocalizations& l10n = currentAppLocalizations();
    eye_->setTooltip(QString::fromStdString(obscured ? l10n.showPassword() : l10n.hidePassword()));
    eye_->setSelectedState(!obscured);
}

void PlatformAuthField::setEnabledInput(bool enabled) {
    field_->setFieldEnabled(enabled);
    // The eye follows the field, so the text cannot be shown or hidden by a press while input is
    // off.
    if (eye_) eye_->setEnabled(enabled);
}

void PlatformAuthField::focusField() {
    // The inner editor takes the keys, so it gets the focus and not this wrapper; without an
    // editor nothing happens.
    if (QWidget* editor = field_->editor()) editor->setFocus(Qt::OtherFocusReason);
}

bool PlatformAuthField::hasFieldFocus() const {
    return field_->hasFieldFocus();
}

// ---- busy cover ----

namespace {

class AuthScrim : public QWidget, public vessa::KitAccessible {
public:
    explicit AuthScrim(QWidget* parent) : QWidget(parent) {
        setObjectName("platform-auth-progress");
        // The scrim swallows every press: it does not dismiss.
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::StrongFocus);
    }
    // No name is given here: setBusy() sets it on the widget as its accessible name.
    vessa::KitAccessibleInfo accessibleInfo() const override {
        return {.role = QAccessible::StaticText, .enabled = true};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor scrim = vessa::Theme::of(this).colorScheme().scrim;
        scrim.setAlphaF(0.32);
        painter.fillRect(rect(), scrim);
    }
    // QWidget's own handlers ignore these events, which would offer them to the parent. An empty
    // body leaves them accepted, so they end here.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent*) override {}
};

} // namespace

// No layout holds the child and the cover, since they must overlap; resizeEvent() gives both the
// full rectangle. The cover is created after the child has moved in and so starts above it.
PlatformAuthProgress::PlatformAuthProgress(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    child_->setParent(this);
    cover_ = new AuthScrim(this);
    auto* center = new QVBoxLayout(cover_);
    auto* card = new RoundedFill(
        28, [](const QWidget* w) { return vessa::colorScheme(w).surfaceContainerHigh; }, cover_);
    card->setObjectName("platform-auth-progress-card");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    WrenlyMascotConfig mascot;
    mascot.state = WrenlyMascotState::connecting;
    mascot.size = 156;
    mascot.theme = vessa::Theme::of(this).brightness() == vessa::Brightness::dark ? WrenlyMascotTheme::dark
                                                                                  : WrenlyMascotTheme::light;
    mascot.expression = WrenlyMascotExpression::connecting;
    column->addWidget(new WrenlyMascot(mascot, card), 0, Qt::AlignHCenter);
    label_ = authText(QString(), vessa::AppTextStyle::callout, card, true);
    label_->setTextAlign(vessa::TextAlign::center);
    label_->setObjectName("platform-auth-progress-label");
    column->addWidget(label_);
    card->setFixedWidth(260);
    center->addWidget(card, 0, Qt::AlignCenter);
    // Hidden explicitly, because a child widget that is not would appear together with its parent.
    cover_->hide();
    // The idle guard has no callback; setBusy() swaps in one that refuses to leave while busy.
    guard_ = new vessa::PopGuard(this);
}

QString PlatformAuthProgress::label() const {
    return label_->text();
}

void PlatformAuthProgress::setBusy(bool busy, const QString& label) {
    // The texts are set before the early return, so a second call with the same state can change
    // the wording while the cover stays up. Such a call makes no new guard and does not move the
    // focus.
    label_->setText(label);
    cover_->setAccessibleName(label);
    if (busy == busy_) return;
    busy_ = busy;
    // The old guard goes before the new one is made, so the two never exist side by side. busy_
    // has changed by then, and the new callback reads it each time it is asked, not just now.
    delete guard_;
    QPointer<PlatformAuthProgress> self(this);
    guard_ = busy ? new vessa::PopGuard(this,
                                        [self](QWidget*) -> QCoro::Task<bool> {
                                            // Leaving now would drop a sign-in halfway.
                                            co_return !self || !self->busy_;
                                        })
                  : new vessa::PopGuard(this);
    // Takes the mouse away from the whole form under the cover and gives it back when the work
    // ends.
    child_->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    cover_->setVisible(busy);
    if (busy) {
        cover_->raise();
        // Moves the focus off the field behind the cover, so that typing no longer goes into the
        // form. The announcement follows last, when the cover is visible and already bears the new
        // label.
        cover_->setFocus(Qt::OtherFocusReason);
        QAccessibleEvent announce(cover_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }
}

void PlatformAuthProgress::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    child_->setGeometry(rect());
    cover_->setGeometry(rect());
}

} // namespace orbelle
