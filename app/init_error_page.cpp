/*
 * Builds the window shown after a failed start: a themed application whose single page shows the
 * error and its stack above a bar of three actions, with a short notice that floats over them. The
 * widgets are created once without colours, and a restyler stored in the constructor then dresses
 * them, at the start and after a theme change. Presses of Clear data and Exit run as coroutines
 * that mark the screen busy, while Copy acts at once. Clearing asks first, then deletes, then
 * exits, and a failure comes back as a notice on a screen that can be used again. The application
 * object loads the texts before the screen exists and installs the dialog host that the question
 * needs.
 */
#include "app/init_error_page.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/common/single_instance.h"
#include "app/common/string_utils.h"
#include "app/database/database.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_ui_localizations.h"
#include "app/l10n/locale.h"
#include "app/services/dialogs.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/kit_dialogs_host.h"
#include "app/widgets/owner_calls.h"
#include "app/widgets/size_policy.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace orbelle {

using vessa::GlyphPolyline;
using vessa::GlyphRole;
using vessa::GlyphVertex;

namespace {

// Limits both the scrolled column and the action bar, so their edges line up in a wide window.
constexpr double kInitErrorMaxWidth = 720;
constexpr int kInitErrorActionGap = 8;

// The app loaded the system locale's catalogue before building the screen.
const AppLocalizations& initErrorTexts() {
    return currentAppLocalizations();
}

// The glyph is built on the first call and shared afterwards, since a function-local static is
// initialised once.
const vessa::GlyphPtr& clearDataGlyph() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<GlyphPolyline>(GlyphRole::line, std::vector<GlyphVertex>{{20.1, 3.9}, {13.6, 10.4}},
                                         false),
         std::make_shared<GlyphPolyline>(
             GlyphRole::body,
             std::vector<GlyphVertex>{{15.44, 12.24, 1.0}, {11.76, 8.56, 1.0}, {9.78, 10.54}, {13.46, 14.22}},
             true),
         std::make_shared<GlyphPolyline>(GlyphRole::body,
                                         std::vector<GlyphVertex>{{14.02, 14.78, 1.0},
                                                                  {9.22, 9.98, 1.0},
                                                                  {3.28, 13.09, 1.5},
                                                                  {10.91, 20.72, 1.5}},
                                         true)});
    return glyph;
}

const vessa::GlyphPtr& copyGlyph() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<vessa::GlyphBox>(GlyphRole::body, 8.5, 7.5, 20.5, 21.0, 2.5),
         std::make_shared<GlyphPolyline>(
             GlyphRole::line, std::vector<GlyphVertex>{{4.0, 16.5}, {4.0, 3.0, 2.5}, {16.0, 3.0}}, false)});
    return glyph;
}

// Opens its own painter on the widget, so it may be called only from that widget's paint event.
void fillSuperellipse(QWidget* widget, double radius, const QColor& color) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(
        vessa::roundedSuperellipsePath(QRectF(widget->rect()), vessa::BorderRadius::circular(radius)), color);
}

// A box that paints its continuous-corner background behind its children.
class InitErrorBox final : public QWidget {
public:
    InitErrorBox(double radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {}
    // The colour is unset until the screen's restyler calls this, which the constructor sees to
    // before it returns.
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { fillSuperellipse(this, radius_, color_); }

private:
    double radius_;
    QColor color_;
};

// Lays one child out at most `maxWidth` wide, centred, inside `padding`.
class InitErrorCentered final : public QWidget {
public:
    InitErrorCentered(QWidget* child, QMargins padding, QWidget* parent = nullptr)
        : QWidget(parent), child_(child), padding_(padding) {
        // Takes ownership of the child through Qt parenting. There is no layout here, so
        // resizeEvent has to place the child by hand.
        child_->setParent(this);
        setSizePolicy(heightForWidthPolicy());
    }
    bool hasHeightForWidth() const override { return true; }
    // Must measure the child just as resizeEvent places it, or text would be cut off. With padding
    // 16, 32, 16, 24 and width 360 the child is measured at 328, and 56 is added to its height.
    int heightForWidth(int width) const override {
        const int inner = innerWidth(width);
        const int h =
            child_->hasHeightForWidth() ? child_->heightForWidth(inner) : child_->sizeHint().height();
        return h + padding_.top() + padding_.bottom();
    }
    // The hint has no real width to work from, so its height is measured at a nominal 360. A
    // layout that honours height-for-width asks again with the true width.
    QSize sizeHint() const override {
        const QSize child = child_->sizeHint();
        return {child.width() + padding_.left() + padding_.right(), heightForWidth(360)};
    }
    // A zero minimum lets the window become narrower than the child would like; the text then
    // wraps and the actions stack.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int inner = innerWidth(width());
        // Half of the space left over goes before the child. At width 1000 with side padding 16
        // the inner width is min(720, 968) = 720, so x = 16 + (968 - 720) / 2 = 140, and 140
        // remain on the other side.
        const int x = padding_.left() + (width() - padding_.left() - padding_.right() - inner) / 2;
        const int h =
            child_->hasHeightForWidth() ? child_->heightForWidth(inner) : child_->sizeHint().height();
        child_->setGeometry(x, padding_.top(), inner, h);
    }
    bool event(QEvent* event) override {
        // The child's wanted size changed. Without a layout nothing else would react, so the
        // parent is told and the child is placed again; resizeEvent ignores its argument, which
        // makes the null acceptable.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            resizeEvent(nullptr);
        }
        return QWidget::event(event);
    }

private:
    int innerWidth(int width) const {
        // The lower bound of 0 keeps the width valid when the window is narrower than the padding.
        return std::max(0, std::min(int(kInitErrorMaxWidth), width - padding_.left() - padding_.right()));
    }
    QWidget* child_;
    QMargins padding_;
};

// The three actions: one row aligned to the end, or one per row when they do not fit.
class InitErrorActionRow final : public QWidget {
public:
    explicit InitErrorActionRow(std::vector<QWidget*> actions, QWidget* parent = nullptr)
        : QWidget(parent), actions_(std::move(actions)) {
        for (QWidget* action : actions_) {
            action->setParent(this);
            // A button takes its size once it is placed, and tells only the widget it sits in.
            action->installEventFilter(this);
            // Covers the descendants that exist at this moment, so the buttons must already be
            // inside their wrappers when the row is made.
            for (QWidget* inner : action->findChildren<QWidget*>())
                inner->installEventFilter(this);
        }
        setSizePolicy(heightForWidthPolicy());
    }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same placement as relayout and takes the lowest edge, so height and places agree in
    // both arrangements. Direction is passed as false because mirroring changes x alone. The 1 is
    // added because QRect::bottom() is top + height - 1.
    int heightForWidth(int width) const override {
        int bottom = 0;
        for (const QRect& r : initErrorActionRects(sizes(), width, kInitErrorActionGap, false))
            bottom = std::max(bottom, r.bottom() + 1);
        return bottom;
    }
    // Asks for the single-row form: widths 100, 80 and 60 give 100 + 88 + 68 = 256, and the height
    // is that of the tallest action.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (const QSize& s : sizes()) {
            w += s.width() + (w ? kInitErrorActionGap : 0);
            h = std::max(h, s.height());
        }
        return {w, h};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            relayout();
        }
        return QWidget::event(event);
    }
    // Returns false so that the watched button still handles the event itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            relayout();
        }
        return false;
    }

private:
    std::vector<QSize> sizes() const {
        std::vector<QSize> out;
        for (QWidget* action : actions_)
            out.push_back(action->sizeHint());
        return out;
    }
    // The rectangles come back one per size and in the same order, which is what lets one index
    // serve both lists.
    void relayout() {
        const std::vector<QRect> rects =
            initErrorActionRects(sizes(), width(), kInitErrorActionGap, layoutDirection() == Qt::RightToLeft);
        for (std::size_t i = 0; i < actions_.size(); ++i)
            actions_[i]->setGeometry(rects[i]);
    }
    std::vector<QWidget*> actions_;
};

// A titled section whose body is selectable text on a tinted box.
struct InitErrorSection {
    // The pointers do not own anything: the widgets belong to the parent tree under `widget`. The
    // text is kept here because the body is built from it again at each restyle.
    QWidget* widget = nullptr;
    vessa::Text* title = nullptr;
    InitErrorBox* box = nullptr;
    QVBoxLayout* boxLayout = nullptr;
    vessa::SelectableText* body = nullptr;
    QString text;
};

// Leaves `body` null and the title unstyled, so styleInitErrorSection must run before the section
// shows its text. The object name given here is also the stem of the body's name.
InitErrorSection makeInitErrorSection(const QString& title, const QString& text, const char* name) {
    InitErrorSection s;
    s.text = text;
    s.widget = new QWidget;
    s.widget->setObjectName(name);
    auto* column = new QVBoxLayout(s.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    s.title = new vessa::Text(title);
    s.title->setSoftWrap(true);
    column->addWidget(s.title);
    s.box = new InitErrorBox(24);
    s.boxLayout = new QVBoxLayout(s.box);
    s.boxLayout->setContentsMargins(16, 16, 16, 16);
    column->addWidget(s.box);
    return s;
}

// The body is made again with each theme: its style is fixed when it is made.
void styleInitErrorSection(InitErrorSection& s, const vessa::TextStyle& titleStyle,
                           const vessa::TextStyle& bodyStyle, const QColor& background) {
    s.title->setStyle(titleStyle);
    s.box->setColor(background);
    // Null on the first pass, where delete does nothing. Later passes drop the old widget, which
    // also leaves the layout, so a selection the user had made is lost with a theme change.
    delete s.body;
    s.body =
        new vessa::SelectableText({.data = s.text, .style = bodyStyle, .textAlign = vessa::TextAlign::start});
    s.body->setObjectName(s.widget->objectName() + "-text");
    s.boxLayout->addWidget(s.body);
}

} // namespace

// With widths 100, 80 and 60, gap 8 and width 400, the total is 256 and the actions start at x =
// 144, 252 and 340, the last ending at 400. Right to left the same actions start at 156, 68 and 0.
// At width 200 they no longer fit and stack, starting at x = 100, 120 and 140. An empty list gives
// an empty result.
std::vector<QRect> initErrorActionRects(const std::vector<QSize>& sizes, int width, int gap,
                                        bool rightToLeft) {
    std::vector<QRect> rects;
    int total = 0;
    for (const QSize& s : sizes)
        total += s.width() + (total ? gap : 0);
    // Mirrors a left-to-right position about the middle of the width, so the loops below compute
    // one direction only.
    auto atEnd = [&](int x, int w) { return rightToLeft ? width - x - w : x; };
    if (total <= width) {
        int height = 0;
        for (const QSize& s : sizes)
            height = std::max(height, s.height());
        int x = width - total;
        for (const QSize& s : sizes) {
            // Shorter actions are centred against the tallest one in the row.
            rects.emplace_back(atEnd(x, s.width()), (height - s.height()) / 2, s.width(), s.height());
            x += s.width() + gap;
        }
        return rects;
    }
    int y = 0;
    for (const QSize& s : sizes) {
        // An action wider than the bar is narrowed to it, which keeps x from going negative.
        const int w = std::min(s.width(), width);
        rects.emplace_back(atEnd(width - w, w), y, w, s.height());
        y += s.height() + gap;
    }
    return rects;
}

// ---- the notice ----

class InitErrorScreen::NoticeView final : public QWidget {
public:
    explicit NoticeView(QWidget* parent) : QWidget(parent) {
        setObjectName("init-error-notice");
        // The notice lies over the scrolled text, so clicks and selection must pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        fade_ = new vessa::AnimationController(std::chrono::milliseconds(200), this);
        connect(fade_, &vessa::Animation::valueChanged, this, [this] {
            // Hides the widget when the fade-out reaches 0, and not earlier, so the fade itself
            // can be seen.
            setVisible(fade_->value() > 0);
            update();
        });
        hide();
    }
    double opacity() const { return fade_->value(); }
    void present(const QString& message, bool visible) {
        message_ = message;
        setAccessibleName(visible ? message : QString());
        if (visible) {
            // Shown before the animation starts, because the fade value may still be 0 and the
            // widget hidden. Assistive technology is alerted after that, once the name and
            // visibility are set.
            setVisible(true);
            fade_->forward();
            // Read out as it appears.
            QAccessibleEvent event(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        } else {
            fade_->reverse();
        }
        update();
    }
    void setLook(const vessa::TextStyle& style, const QColor& fill) {
        style_ = style;
        fill_ = fill;
        update();
    }
    // The 32 and 24 are the insets of paintEvent, 16 on either side and 12 above and below; change
    // them together. The measurement reads the current message and style, so both must be set
    // first. The 10000 merely leaves the wrapped text room to grow.
    int heightFor(int width) const {
        const QFontMetrics metrics(style_.toFont());
        const QRect text = metrics.boundingRect(QRect(0, 0, std::max(1, width - 32), 10000),
                                                Qt::AlignHCenter | Qt::TextWordWrap, message_);
        return text.height() + 24;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(fade_->value());
        painter.fillPath(vessa::roundedSuperellipsePath(QRectF(rect()), vessa::BorderRadius::circular(20)),
                         fill_);
        painter.setFont(style_.toFont());
        painter.setPen(style_.color.value_or(Qt::white));
        painter.drawText(rect().adjusted(16, 12, -16, -12), Qt::AlignCenter | Qt::TextWordWrap, message_);
    }

private:
    vessa::AnimationController* fade_;
    QString message_;
    vessa::TextStyle style_;
    QColor fill_;
};

// ---- the screen ----

InitErrorScreen::InitErrorScreen(QString error, QString stackTrace, InitErrorAction clearData,
                                 InitErrorAction exit, QWidget* parent)
    : QWidget(parent), error_(std::move(error)), stackTrace_(std::move(stackTrace)),
      clearData_(std::move(clearData)), exit_(std::move(exit)) {
    setObjectName("init-error-page");
    const AppLocalizations& l10n = initErrorTexts();

    // The column has no spacing of its own; the gaps between its parts are the explicit addSpacing
    // calls.
    auto* column = new QWidget;
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    auto* badge = new InitErrorBox(1000);
    badge->setObjectName("init-error-badge");
    badge->setFixedSize(56, 56);
    auto* badgeGlyph = new vessa::GlyphIcon(inlineMessageGlyph(vessa::BannerLevel::warning), badge);
    badgeGlyph->setIconSize(28);
    // Centres the 28 pixel icon in the 56 pixel badge: (56 - 28) / 2 = 14.
    badgeGlyph->setGeometry(14, 14, 28, 28);
    content->addWidget(badge, 0, Qt::AlignLeading);
    content->addSpacing(20);
    auto* title = new vessa::Text(qs(l10n.initFailed()));
    title->setObjectName("init-error-title");
    title->setSoftWrap(true);
    content->addWidget(title);
    content->addSpacing(8);
    auto* tip = new vessa::Text(qs(l10n.initFailedTip()));
    tip->setSoftWrap(true);
    content->addWidget(tip);
    content->addSpacing(28);
    // Shared rather than local because the restyler outlives the constructor and replaces `body`
    // in this same struct each time it runs.
    auto errorSection = std::make_shared<InitErrorSection>(
        makeInitErrorSection(qs(l10n.errorDetails()), error_, "init-error"));
    content->addWidget(errorSection->widget);
    content->addSpacing(20);
    auto stackSection = std::make_shared<InitErrorSection>(
        makeInitErrorSection(qs(l10n.stackTrace()), stackTrace_, "init-error-stack"));
    content->addWidget(stackSection->widget);

    scroll_ = new vessa::ScrollView(vessa::Axis::vertical);
    scroll_->setObjectName("init-error-content");
    scroll_->setContent(new InitErrorCentered(column, QMargins(16, 32, 16, 24)));

    // Clear data and Exit start without a handler; setBusy(false) at the end of the constructor
    // gives them theirs.
    clearButton_ = new vessa::TextButton(qs(l10n.clearData()), nullptr, std::nullopt,
                                         new vessa::GlyphIcon(clearDataGlyph()));
    clearButton_->setObjectName("init-error-clear-data");
    copyButton_ = new vessa::OutlinedButton(
        qs(l10n.copy()), [this] { pressCopy(); }, std::nullopt, new vessa::GlyphIcon(copyGlyph()));
    copyButton_->setObjectName("init-error-copy");
    exitButton_ = new vessa::FilledButton(qs(l10n.exit()), nullptr);
    exitButton_->setObjectName("init-error-exit");
    for (vessa::LabelButton* b : {clearButton_, copyButton_})
        if (auto* icon = qobject_cast<vessa::GlyphIcon*>(b->icon())) icon->setIconSize(18);
    auto* row =
        new InitErrorActionRow({new vessa::ElasticPress(clearButton_), new vessa::ElasticPress(copyButton_),
                                new vessa::ElasticPress(exitButton_)});
    auto* bar = new InitErrorBox(0);
    bar->setObjectName("init-error-actions");
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    // The same width limit and side padding as the scrolled content.
    barLayout->addWidget(new InitErrorCentered(row, QMargins(16, 12, 16, 12)));
    actionBar_ = bar;

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The stretch gives the spare height to the scroll view, so the actions stay in view below
    // however long the stack is.
    page->addWidget(scroll_, 1);
    page->addWidget(actionBar_);
    // A child outside the layout, so it floats over the page and placeNotice has to position it.
    noticeView_ = new NoticeView(this);

    // Holds everything that depends on the theme. The raw pointers it captures are widgets inside
    // this screen, and it must be added after noticeView_ exists because it styles that as well.
    restylers_.push_back([this, badge, badgeGlyph, title, tip, errorSection, stackSection, bar] {
        const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
        const QColor pageColor = vessa::colorOf(vessa::SurfaceLevel::page, scheme);
        badge->setColor(scheme.errorContainer);
        badgeGlyph->setColor(scheme.onErrorContainer);
        title->setStyle(vessa::AppTextStyle::title2.of(this, true));
        vessa::TextStyle tipStyle =
            vessa::AppTextStyle::subheadline.of(this).withColor(scheme.onSurfaceVariant);
        tipStyle.height = 1.6;
        tip->setStyle(tipStyle);
        const vessa::TextStyle sectionTitle = vessa::AppTextStyle::subheadline.of(this, true);
        styleInitErrorSection(
            *errorSection, sectionTitle,
            vessa::AppTextStyle::subheadline.of(this, true).withColor(scheme.onErrorContainer),
            scheme.errorContainer);
        vessa::TextStyle stackStyle =
            vessa::AppTextStyle::footnote.of(this).withColor(scheme.onSurfaceVariant);
        stackStyle.fontFamily = QStringLiteral("monospace");
        stackStyle.fontFamilyFallback = QStringList{};
        stackStyle.height = 1.5;
        styleInitErrorSection(*stackSection, sectionTitle, stackStyle,
                              vessa::colorOf(vessa::raisedSurfaceLevel(this), scheme));
        bar->setColor(pageColor);
        clearButton_->setButtonStyle(vessa::ButtonStyle::from({.foregroundColor = scheme.error}));
        noticeView_->setLook(vessa::AppTextStyle::subheadline.of(this).withColor(scheme.onInverseSurface),
                             scheme.inverseSurface);
    });
    vessa::watchScope<vessa::Theme>(this, [this] { restyle(); });
    // The first styling is done by hand, and the watcher above covers later theme changes.
    restyle();
    setBusy(false);
}

InitErrorScreen::~InitErrorScreen() {
    // The timer belongs to the application clock and not to this widget, so it is cancelled by its
    // id.
    if (noticeTimer_) appClock().cancelTimer(*noticeTimer_);
}

QWidget* InitErrorScreen::noticeView() const {
    return noticeView_;
}

// The headings are literals and not catalogue texts, so a copied report has the same shape in any
// language.
QString InitErrorScreen::details() const {
    return QStringLiteral("=== ERROR ===\n") + error_ + QStringLiteral("\n\n=== STACK TRACE ===\n") +
           stackTrace_;
}

void InitErrorScreen::restyle() {
    for (const auto& restyler : restylers_)
        restyler();
    // The page background is read from the theme while painting, so no restyler sets it and a
    // repaint is needed.
    update();
}

// An empty handler takes the press away from the button. Copy is left alone, so the details can
// still be copied while clearing or exiting runs.
void InitErrorScreen::setBusy(bool busy) {
    busy_ = busy;
    clearButton_->setOnPressed(busy ? std::function<void()>() : [this] { pressClearData(); });
    exitButton_->setOnPressed(busy ? std::function<void()>() : [this] { pressExit(); });
}

void InitErrorScreen::showNotice(const QString& message) {
    // Without this the timer of an earlier notice would end the new one early: a second notice
    // shown after 3 seconds would fade 1 second later instead of 4.
    if (noticeTimer_) appClock().cancelTimer(*noticeTimer_);
    notice_ = Notice{message, true};
    // The message must be set before placeNotice, which measures its height.
    noticeView_->present(message, true);
    placeNotice();
    startTimerFor(this, &InitErrorScreen::noticeTimer_, kNoticeDuration, [message](InitErrorScreen& screen) {
        // The text stays while it fades out.
        screen.notice_ = Notice{message, false};
        screen.noticeView_->present(message, false);
    });
}

// Puts the notice 16 pixels above the action bar and 16 from both sides. With a width of 800, the
// bar's top at 540 and a height of 44, it gets y = 480 and width 768.
void InitErrorScreen::placeNotice() {
    const int bottom = actionBar_->geometry().top() - 16;
    const int w = std::max(0, width() - 32);
    const int h = noticeView_->heightFor(w);
    noticeView_->setGeometry(16, bottom - h, w, h);
    noticeView_->raise();
}

void InitErrorScreen::pressCopy() {
    QGuiApplication::clipboard()->setText(details());
    showNotice(qs(initErrorTexts().copySuccess()));
}

void InitErrorScreen::pressClearData() {
    // The method is public and can be called without the button, so the busy state is checked here
    // too.
    if (busy_) return;
    detachFor(this, runClearData());
}

void InitErrorScreen::pressExit() {
    if (busy_) return;
    detachFor(this, runExit());
}

QCoro::Task<void> InitErrorScreen::runClearData() {
    // The screen can be destroyed while the coroutine is suspended, so `self` is tested after a
    // wait before a member is used.
    QPointer<InitErrorScreen> self(this);
    // A copy, so the texts remain valid across the waits even if the loaded catalogue changes.
    const AppLocalizations l10n = initErrorTexts();
    MessageOptions ask;
    ask.title = qs(l10n.clearData());
    ask.confirmText = qs(l10n.confirm());
    ask.cancelText = qs(l10n.cancel());
    const std::optional<bool> answer = co_await dialogs().showMessage(qs(l10n.clearDataAndExitTip()), ask);
    // Cancelling gives false and an unanswered question gives no value; both differ from true and
    // leave the screen as it was.
    if (!self || answer != true) co_return;
    setBusy(true);
    // The actions are copied out of the screen so that they can finish even if it goes away
    // meanwhile.
    InitErrorAction clearData = clearData_;
    InitErrorAction exit = exit_;
    // The named closure must live until the task ends, because a lambda coroutine reads its
    // captures from the closure object. Here it stays in this coroutine's frame during the wait.
    auto clearThenExit = [clearData, exit]() -> QCoro::Task<void> {
        // Exit follows only when clearing succeeded. An exception skips it, so the user stays on
        // the screen and can read the reason.
        if (clearData) co_await clearData();
        if (exit) co_await exit();
    };
    // Turns an exception from either step into a value, so the code below can restore the screen.
    const std::exception_ptr failure = (co_await settled(clearThenExit())).error;
    // After success the screen stays busy, as the exit is already under way. After a failure the
    // buttons come back for another try.
    if (!failure || !self) co_return;
    setBusy(false);
    showNotice(qs(l10n.clearDataFailed(compactError(failure))));
}

QCoro::Task<void> InitErrorScreen::runExit() {
    setBusy(true);
    // The local copy keeps the action alive during the wait. Busy is not cleared afterwards,
    // because the program is expected to end.
    InitErrorAction exit = exit_;
    if (exit) co_await exit();
}

bool InitErrorScreen::event(QEvent* event) {
    // The bar's height can change when its actions wrap, and the notice, being outside the layout,
    // has to follow it.
    if (event->type() == QEvent::LayoutRequest && notice_) placeNotice();
    return QWidget::event(event);
}

void InitErrorScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), vessa::colorOf(vessa::SurfaceLevel::page, vessa::Theme::of(this).colorScheme()));
}

void InitErrorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (notice_) placeNotice();
}

// ---- the application ----

vessa::ThemeDataPtr initErrorTheme(vessa::Brightness brightness) {
    return vessa::ThemeData::create(
        {.colorScheme = vessa::seededColorScheme(brightness, QColor::fromRgba(0xFFF47735)),
         .brightness = brightness});
}

namespace {

// The system's locale decides; a language without a catalogue reads English.
vessa::VessaAppArgs initErrorAppArgs(QString error, QString stackTrace, InitErrorAction clearData,
                                     InitErrorAction exit) {
    // QLocale() is the system's locale unless a test set another.
    const std::string localeName = QLocale().name().toStdString();
    // Must come before the screen is built, because its constructor reads the loaded texts for its
    // labels.
    AppLocalizations::load(localeName);
    // The kit's own texts need a locale that exists, so an unmatched name becomes plain English
    // here.
    l10n::Locale locale =
        getLocaleForString(localeName).value_or(l10n::Locale{"en", std::nullopt, std::nullopt});
    vessa::VessaAppArgs args;
    args.navigatorKey = &vessa::rootNavigatorKey();
    args.title = QStringLiteral("Orbelle VPN");
    args.theme = initErrorTheme(vessa::Brightness::light);
    args.darkTheme = initErrorTheme(vessa::Brightness::dark);
    args.themeMode = vessa::ThemeMode::system;
    args.localizations = appUiLocalizationsDelegate().load(locale);
    // Kit pieces ask whether the view is a mobile one; this window never is.
    args.builder = [](QWidget*, QWidget* child) {
        // Starts with default data; InitErrorApp::resizeEvent supplies the window size later.
        new vessa::ViewScope(vessa::ViewScopeData{}, child);
        return child;
    };
    // Captures by value because the builder is stored and can run after this function's arguments
    // are gone.
    args.home = [error, stackTrace, clearData, exit](QWidget* parent) {
        return new InitErrorScreen(error, stackTrace, clearData, exit, parent);
    };
    return args;
}

} // namespace

InitErrorApp::InitErrorApp(QString error, QString stackTrace, InitErrorAction clearData, InitErrorAction exit,
                           QWidget* parent)
    : vessa::VessaApp(
          initErrorAppArgs(std::move(error), std::move(stackTrace), std::move(clearData), std::move(exit)),
          parent) {
    setObjectName("init-error-app");
    // Finds the scope that the builder attached. It stays null when there is no overlay or no such
    // child, and resizeEvent then skips its update.
    view_ = rootOverlay() ? rootOverlay()->findChild<vessa::ViewScope*>(QString(), Qt::FindDirectChildrenOnly)
                          : nullptr;
    // The installation holds a raw pointer to the host, so the host is made first. Members are
    // destroyed in reverse order of declaration, so the installation also goes first.
    dialogsHost_ = std::make_unique<KitDialogsHost>();
    dialogsInstallation_ = std::make_unique<DialogsHostInstallation>(dialogsHost_.get());
}

// Defined here because the header only forward-declares the two types held by unique_ptr, and
// deleting them needs the full definitions.
InitErrorApp::~InitErrorApp() = default;

// Searches the whole widget tree, and gives null while the page has not been built.
InitErrorScreen* InitErrorApp::screen() const {
    return findChild<InitErrorScreen*>();
}

void InitErrorApp::resizeEvent(QResizeEvent* event) {
    vessa::VessaApp::resizeEvent(event);
    if (!view_) return;
    // Changes a copy of the data, so its other fields keep their values.
    vessa::ViewScopeData data = view_->data();
    data.size = QSizeF(size());
    view_->setData(data);
}

// ---- clearing ----

QCoro::Task<void> clearAppDataUnlocked(SingleInstanceLock& lock) {
    // A lock already held is not taken again. One acquired here is not released by this function,
    // so it still covers the process after the deletion.
    if (!lock.isHeld() && !co_await lock.acquire()) {
        commonPrint().log("clear data refused: another instance owns the data directory", LogLevel::warning);
        // The exception ends the work before anything is closed or deleted. When started from the
        // screen, it becomes the reason shown in the notice.
        throw std::runtime_error("another instance of Orbelle VPN is running");
    }
    // Passed on as a step and not run here, so clearAppData decides when the database is closed.
    // The co_return makes the lambda a coroutine, as its return type requires.
    auto closeDatabase = []() -> QCoro::Task<void> {
        db::database().close();
        co_return;
    };
    co_await clearAppData(std::move(closeDatabase));
}

} // namespace orbelle
