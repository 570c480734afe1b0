/*
 * Builds a scrolling page with an error banner above the caller's widgets, and moves the banner's
 * height when the message changes. formPageScaffold puts the widgets together and hands them to
 * the Scaffold base as its body; FormPage then finds the banner again by object name, and setError
 * passes messages on to it. ErrorBanner holds at most one FormErrorBannerBox and blends from_ with
 * that box's height by the controller's value. A value change asks the surrounding layout for the
 * new height and places the box again.
 */
#include "app/widgets/form_page.h"

#include "app/l10n/app_localizations.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/page_glyphs.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/metrics.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace orbelle {

namespace {

// The error banner's glyph: the inline error message's.
vessa::GlyphPtr formErrorGlyph() {
    return inlineMessageGlyph(vessa::BannerLevel::error);
}

// The banner itself: the message beside the error glyph on the error-container fill.
class FormErrorBannerBox : public QWidget {
public:
    explicit FormErrorBannerBox(const QString& message, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("error-banner-box");
        row_ = new QHBoxLayout(this);
        row_->setSpacing(8);
        glyph_ = new vessa::GlyphIcon(formErrorGlyph());
        row_->addWidget(glyph_, 0, Qt::AlignTop);
        text_ = new vessa::Text(message);
        text_->setObjectName("error-banner-text");
        text_->setSoftWrap(true);
        row_->addWidget(text_, 1, Qt::AlignTop);
        restyle();
    }
    QString message() const { return text_->text(); }

protected:
    // Colours, scale and the top padding are looked up from this widget's place in the tree, so
    // they are read again when it is shown, gets another parent, or the theme or media query
    // changes.
    bool event(QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::ParentChange || type == vessa::Theme::changeEventType() ||
            type == vessa::MediaQuery::changeEventType())
            restyle();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card leaves top_ free above and 16 below. restyle builds the same offsets into the
        // row's margins, so the two must change together.
        const QRectF card = QRectF(rect()).adjusted(0, top_, 0, -16);
        p.fillPath(vessa::AppShape::all(24).outerPath(card), vessa::colorScheme(this).errorContainer);
    }

private:
    void restyle() {
        const vessa::ColorScheme& scheme = vessa::colorScheme(this);
        top_ = vessa::listHeaderPaddingOf(this).top();
        // Each vertical margin is the gap outside the card plus 16 inside it: with top_ at 24 the
        // card starts at 24 and its content at 40.
        row_->setContentsMargins(16, int(std::round(top_)) + 16, 16, 16 + 16);
        glyph_->setIconSize(20 * vessa::adaptiveScaleOf(this));
        glyph_->setColor(scheme.onErrorContainer);
        text_->setStyle(vessa::AppTextStyle::subheadline.of(this).withColor(scheme.onErrorContainer));
        update();
    }

    QHBoxLayout* row_;
    vessa::GlyphIcon* glyph_;
    vessa::Text* text_;
    double top_ = 24;
};

// The form's column: its padding follows the bar above and the bars below.
class FormPageColumn : public QWidget {
public:
    FormPageColumn() {
        column_ = new QVBoxLayout(this);
        column_->setSpacing(0);
        repad();
    }
    QVBoxLayout* column() const { return column_; }

protected:
    bool event(QEvent* event) override {
        const QEvent::Type type = event->type();
        if (isPagePaddingEvent(type) || type == vessa::SheetProvider::changeEventType()) repad();
        return QWidget::event(event);
    }

private:
    void repad() {
        column_->setContentsMargins(16, int(std::round(vessa::sectionsTopPadding(this))), 16,
                                    int(std::round(vessa::bottomInset(this) + 20)));
    }
    QVBoxLayout* column_;
};

// Runs inside FormPage's base initializer, before the page itself exists, so the texts are looked
// up from the page's parent.
ScaffoldParams formPageScaffold(FormPageParams& params, const QWidget* context) {
    auto* column = new FormPageColumn;
    column->setObjectName("form-page-column");
    auto* banner = new ErrorBanner(params.error);
    // FormPage's constructor searches for this exact name; without a match setError has no effect.
    banner->setObjectName("error-banner");
    column->column()->addWidget(banner);
    for (QWidget* child : params.children)
        if (child) column->column()->addWidget(child);
    // The stretch takes the spare height, so a short form stays at the top.
    column->column()->addStretch(1);
    auto* scroll = new vessa::ScrollView(vessa::Axis::vertical);
    scroll->setObjectName("form-page-list");
    scroll->setContent(column);

    const AppLocalizations& texts = pageTextsOf(context);
    ScaffoldParams out;
    out.body = scroll;
    out.title = params.title;
    out.confirmation = vessa::IconButtonData{
        .glyph = PageGlyphs::check(),
        .onPressed = std::make_shared<const std::function<void()>>(params.onSave ? params.onSave : [] {}),
        .tooltip = QString::fromStdString(texts.save()),
        .isLoading = false};
    return out;
}

} // namespace

// ---- error banner ----

ErrorBanner::ErrorBanner(std::optional<QString> message, QWidget* parent)
    : QWidget(parent), size_(new vessa::AnimationController(std::chrono::milliseconds(300), this)) {
    connect(size_, &vessa::Animation::valueChanged, this, [this] {
        updateGeometry();
        place();
    });
    // The first height is taken at once; changes after it move.
    size_->setValue(1);
    // With from_ at 0 and the value at 1, the blend gives exactly the box's height.
    message_ = std::move(message);
    if (message_) banner_ = new FormErrorBannerBox(*message_, this);
}

ErrorBanner::~ErrorBanner() = default;

void ErrorBanner::setMessage(std::optional<QString> message) {
    // Setting an equal message again must not restart the movement.
    if (message == message_) return;
    // Read before the old box is deleted, because contentHeight measures that box. If a move from
    // 0 to 80 is interrupted halfway, from_ becomes 40 and the next move starts there without a
    // jump.
    from_ = currentHeight();
    message_ = std::move(message);
    delete banner_.data();
    banner_ = nullptr;
    if (message_) {
        banner_ = new FormErrorBannerBox(*message_, this);
        // Qt keeps a child hidden when it is created under a parent that is already visible.
        banner_->show();
    }
    // When the message was cleared, the box is already gone and the height runs down to 0 over
    // empty space.
    size_->forward(0);
    updateGeometry();
    place();
}

double ErrorBanner::contentHeight(int width) const {
    if (!banner_) return 0;
    // QWidget answers -1 when it has no height for a width; that counts as 0 here.
    return std::max(0, banner_->heightForWidth(width));
}

double ErrorBanner::currentHeight() const {
    const double to = contentHeight(width());
    const double t = size_->value();
    // The target is measured on each call, so a resize during the movement shifts its end while
    // from_ stays fixed.
    return from_ + (to - from_) * t;
}

QSize ErrorBanner::sizeHint() const {
    return QSize(banner_ ? banner_->sizeHint().width() : 0, int(std::ceil(currentHeight())));
}

QSize ErrorBanner::minimumSizeHint() const {
    return QSize(0, int(std::ceil(currentHeight())));
}

// Blends for the width the layout asks about, which can differ from the present width that
// currentHeight measures with.
int ErrorBanner::heightForWidth(int width) const {
    const double to = contentHeight(width);
    return int(std::ceil(from_ + (to - from_) * size_->value()));
}

void ErrorBanner::resizeEvent(QResizeEvent*) {
    place();
}

void ErrorBanner::place() {
    // Laid out at its full height from the top; what the animated height leaves out is clipped.
    if (banner_) banner_->setGeometry(0, 0, width(), int(std::ceil(contentHeight(width()))));
}

// ---- form page ----

FormPage::FormPage(FormPageParams params, QWidget* parent)
    : Scaffold(formPageScaffold(params, parent), parent) {
    setObjectName("form-page");
    // Stays null when there is no body, and the pointer clears itself if the banner is deleted;
    // setError checks for both.
    banner_ = body() ? body()->findChild<ErrorBanner*>("error-banner") : nullptr;
}

void FormPage::setError(std::optional<QString> error) {
    if (banner_) banner_->setMessage(std::move(error));
}

} // namespace orbelle
