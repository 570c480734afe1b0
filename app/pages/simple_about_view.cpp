/*
 * Builds the About page in the constructor and later swaps its update button as checks start and
 * end. A press on the button runs the request through the global loading runner under the
 * checkUpdate tag; the page listens to that tag's flag, and showChecking() replaces the button
 * with one that has a handler or one that has none. Taps on the mark go to a counter of their own,
 * which on the fifth quick tap writes developer mode into the app settings and shows a banner.
 */
#include "app/pages/simple_about_view.h"

#include "app/common/async_utils.h"
#include "app/common/json.h"
#include "app/common/string_utils.h"
#include "app/features/platform_support_section.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_about_channels.h"
#include "app/pages/simple_me_glyphs.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/services/dialogs.h"
#include "app/services/request.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/metrics.h"
#include "vessa_ui/theme/surface_level.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace orbelle {

namespace {

// The mark on its raised tile; each tap on it is counted.
class AboutMarkTile : public QWidget {
public:
    // The logo is placed by hand, without a layout: (96 - 68) / 2 = 14, so it sits in the middle
    // of the fixed tile. A change of either size needs a new offset.
    AboutMarkTile(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName("about-mark");
        setFixedSize(96, 96);
        auto* logo = new BrandLogo(68, this);
        logo->setGeometry(14, 14, 68, 68);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(vessa::AppShape::all(28).outerPath(QRectF(rect())),
                         vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this)));
    }
    // QWidget's own handler would ignore the press and so pass it on to the parent; accepting it
    // ends it at the tile.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap is a left-button release inside the tile. Qt sends the release to the widget that
        // was pressed even when the pointer has left it, so the position test is what lets a user
        // cancel by dragging off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

// A fully rounded label on the raised surface colour.
class AboutPill : public QWidget {
public:
    AboutPill(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
        setObjectName("about-version-pill");
        // With a fixed policy the layout uses sizeHint() as it is, so the hint alone decides how
        // large the pill is.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(label);
    }
    const QString& label() const { return label_; }
    // Fractional metrics are rounded up so that the text is not cut, then 12 is added on each side
    // and 4 above and below. A label 40.3 wide and 14.2 high gives 41 + 24 = 65 by 15 + 8 = 23.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(style().toFont());
        return {int(std::ceil(metrics.horizontalAdvance(label_))) + 24, int(std::ceil(metrics.height())) + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSimpleRaisedPill(painter, this);
        painter.setFont(style().toFont());
        painter.setPen(vessa::colorScheme(this).onSurface);
        painter.drawText(rect(), Qt::AlignCenter, label_);
    }
    void changeEvent(QEvent* event) override {
        // The hint depends on a font that comes from the surrounding theme, so the layout has to
        // ask for it again when the font changes or the pill moves under another parent.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange) updateGeometry();
        QWidget::changeEvent(event);
    }

private:
    // Hides QWidget::style() inside this class. Measuring and painting both go through it, so they
    // use the same font.
    vessa::TextStyle style() const { return vessa::AppTextStyle::caption1.of(this, true); }
    QString label_;
};

vessa::Text* aboutLabel(const QString& text, const char* key, QWidget* parent) {
    auto* label = new vessa::Text(text, parent);
    label->setObjectName(key);
    label->setTextAlign(vessa::TextAlign::center);
    return label;
}

// The scroll view's column: centred, at most 640 wide, padded from the bar and the bottom inset.
class AboutColumn : public QWidget {
public:
    // The inner widget has the only stretch above zero, so it takes the width first, up to its
    // maximum, and the two spacers share what is left. In a column 1000 wide, 968 remain between
    // the side margins; the inner widget takes 640 and each spacer 164.
    explicit AboutColumn(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setSpacing(0);
        inner_ = new QWidget(this);
        inner_->setMaximumWidth(640);
        column_ = new QVBoxLayout(inner_);
        column_->setSpacing(0);
        row->addStretch(0);
        row->addWidget(inner_, 1);
        row->addStretch(0);
        layout_ = row;
        // repad() writes through layout_, so it can run only after that pointer is set.
        repad();
    }
    QVBoxLayout* column() const { return column_; }
    QWidget* inner() const { return inner_; }

protected:
    bool event(QEvent* event) override {
        // The bar and the bottom inset can change after the column is built, so the margins are
        // computed again on the events that affect them. The event still goes on to QWidget, as it
        // is only observed here.
        if (isPagePaddingEvent(event->type())) repad();
        return QWidget::event(event);
    }

private:
    void repad() {
        layout_->setContentsMargins(16, int(std::round(vessa::contentTopPadding(this))), 16,
                                    int(std::round(vessa::bottomInset(this) + 32)));
    }
    QHBoxLayout* layout_ = nullptr;
    QWidget* inner_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

} // namespace

// ---- tap counter ----

DeveloperModeTapCounter::DeveloperModeTapCounter(std::function<void()> onTriggered)
    : onTriggered_(std::move(onTriggered)), clock_(appClock()) {}

// The timer's callback holds `this`, so a pause still running must be cancelled before the counter
// goes away.
DeveloperModeTapCounter::~DeveloperModeTapCounter() {
    cancelResetTimer();
}

// Each tap below the fifth starts the pause afresh. Taps at 0, 400, 900, 1500 and 2000 ms trigger,
// since no gap reaches 1000 ms. If the fourth came at 2100 ms instead, the pause would have run
// out at 1900 ms and that tap would count as the first again.
void DeveloperModeTapCounter::tap() {
    if (++taps_ >= kTaps) {
        // The count and the timer are cleared before the callback runs, so a callback that reads
        // taps() sees 0 and one that taps again starts from one.
        resetCounter();
        if (onTriggered_) onTriggered_();
        return;
    }
    cancelResetTimer();
    resetTimer_ = clock_.startTimer(kPause, [this] {
        // The timer has already fired, so its id is dropped first; otherwise resetCounter() would
        // try to cancel a timer that is over.
        resetTimer_.reset();
        resetCounter();
    });
}

void DeveloperModeTapCounter::resetCounter() {
    taps_ = 0;
    cancelResetTimer();
}

void DeveloperModeTapCounter::cancelResetTimer() {
    // The exchange empties resetTimer_ before the cancel call, so an id is cancelled once at most
    // and a call without a timer does nothing.
    if (resetTimer_) clock_.cancelTimer(*std::exchange(resetTimer_, std::nullopt));
}

// ---- page ----

AboutView::AboutView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), taps_([this] { enableDeveloperMode(); }) {
    setObjectName("about-view");
    const AppLocalizations& l10n = currentAppLocalizations();
    const PackageInfo& package = globalState().packageInfo();

    // Built under the page, so that its texts take the page's theme before the scroll view takes it.
    auto* column = new AboutColumn(this);
    column->setObjectName("about-column");
    QVBoxLayout* items = column->column();
    QWidget* inner = column->inner();

    // The hero: mark, name, version pill, build number and the update button.
    auto [hero, heroLayout] = namedBox(inner, "about-hero", QMargins(24, 16, 24, 0), 0);
    heroLayout->addWidget(new AboutMarkTile([this] { taps_.tap(); }, hero), 0, Qt::AlignHCenter);
    heroLayout->addSpacing(20);
    vessa::Text* name = aboutLabel("Orbelle VPN", "about-name", hero);
    heroLayout->addWidget(name);
    heroLayout->addSpacing(10);
    heroLayout->addWidget(new AboutPill("v" + qs(package.version), hero), 0, Qt::AlignHCenter);
    heroLayout->addSpacing(8);
    vessa::Text* build = aboutLabel(qs(l10n.aboutBuildVersion(package.buildNumber)), "about-build", hero);
    heroLayout->addWidget(build);
    heroLayout->addSpacing(20);
    // An empty holder keeps the button's place in the hero, so that showChecking() can replace the
    // button without touching the order of the other items.
    checkButtonSlot_ = new QWidget(hero);
    auto* slotLayout = new QHBoxLayout(checkButtonSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    heroLayout->addWidget(checkButtonSlot_, 0, Qt::AlignHCenter);
    // The styles are computed values stored in the labels, so they do not follow a theme by
    // themselves. The same lambda sets them now and again whenever the watched theme changes.
    auto restyle = [name, build, hero] {
        name->setStyle(vessa::AppTextStyle::title2.of(hero, true));
        vessa::TextStyle buildStyle = vessa::AppTextStyle::subheadline.of(hero);
        buildStyle.color = vessa::colorScheme(hero).onSurfaceVariant;
        buildStyle.height = 1.5;
        build->setStyle(buildStyle);
    };
    restyle();
    vessa::watchScope<vessa::Theme>(hero, restyle);
    items->addWidget(hero);

    items->addSpacing(24);
    items->addWidget(new AboutOfficialChannels(container, inner));
    items->addSpacing(24);
    items->addWidget(new PlatformSupportSection(vessa::AppTextStyle::body.of(inner), {}, nullptr, inner));
    // Takes the spare height, so that short content stays at the top of a tall window.
    items->addStretch(1);

    auto* scroll = new vessa::ScrollView(vessa::Axis::vertical);
    scroll->setObjectName("about-scroll");
    scroll->setContent(column);

    ScaffoldParams params;
    params.body = scroll;
    params.title = qs(l10n.about());
    scaffold_ = fillWithScaffold(this, std::move(params));

    const ProviderOf<bool>& checking = loadingProvider(LoadingTag::checkUpdate);
    // The scaffold and the button's holder must exist by now, as showChecking() uses both. Reading
    // the flag first also makes a page opened during a check start with the disabled button.
    showChecking(container_.read(checking));
    subscriptions_.add(
        container_.listen(checking, [this](const bool*, const bool& on) { showChecking(on); }));
}

AboutView::~AboutView() = default;

void AboutView::showChecking(bool checking) {
    scaffold_->setLoading(checking);
    if (!checkButtonSlot_) return;
    // The button is made anew for each state instead of being altered. On the first call the
    // pointer is null and the delete does nothing; later the QPointer clears itself when the old
    // button goes.
    delete checkButton_;
    vessa::TonalButton::Params button;
    button.size = vessa::TonalButtonSize::bar;
    button.glyph = MeGlyphs::update();
    button.label = qs(currentAppLocalizations().checkUpdate());
    // Disabled while a check runs; the flag is checked again on press.
    if (!checking) button.onPressed = [this] { checkUpdate(); };
    // Made on its own and then placed, so that the pill finds its theme when it is placed.
    checkButton_ = new vessa::TonalButton(button);
    checkButton_->setObjectName("about-check-update");
    checkButtonSlot_->layout()->addWidget(checkButton_);
    // Qt shows a widget added to the layout of a visible parent only on a later turn of the event
    // loop; showing it here avoids a moment with an empty place.
    checkButton_->show();
}

void AboutView::checkUpdate() {
    // This method is public and can be called without the button, so a disabled button alone would
    // not keep a second check out.
    if (container_.read(loadingProvider(LoadingTag::checkUpdate))) return;
    ProviderContainer* container = &container_;
    // The coroutine takes the container as a parameter and captures nothing. Parameters are kept
    // in the coroutine's frame, while captures would live in this local lambda, which is gone when
    // checkUpdate() returns and the task may still be waiting.
    auto run = [](ProviderContainer* c) -> QCoro::Task<void> {
        std::function<QCoro::Task<std::optional<Json>>()> check = [] { return request().checkForUpdate(); };
        // There are two levels of optional: the outer one is empty when the run failed, the inner
        // one is the request's own answer and may be empty as well. Only an empty outer value ends
        // the task here; an empty inner one is still passed to checkUpdateResultHandle().
        std::optional<std::optional<Json>> found = co_await globalState().loadingRun<std::optional<Json>>(
            std::move(check), LoadingTag::checkUpdate, false, currentAppLocalizations().checkUpdate());
        // A failure was reported by the runner.
        if (!found) co_return;
        co_await c->notifier(commonActionProvider).checkUpdateResultHandle(std::move(*found), true);
    };
    detachFor(this, run(container));
}

void AboutView::enableDeveloperMode() {
    // update() is given the settings and takes back the changed copy, so the fields not named here
    // keep their values.
    container_.notifier(appSettingProvider).update([](AppSettingProps p) {
        p.developerMode = true;
        return p;
    });
    dialogs().showBanner(qs(currentAppLocalizations().developerModeEnableTip()), BannerLevel::success);
}

QWidget* buildAboutView(QWidget* parent) {
    return new AboutView(containerOf(parent), parent);
}

} // namespace orbelle
