#include "app/pages/platform_notification_pages.h"

#include "app/common/async_utils.h"
#include "app/common/date_time.h"
#include "app/common/string_utils.h"
#include "app/features/platform_account_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/platform_notification_actions.h"
#include "app/pages/simple_me_glyphs.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/page_glyphs.h"
#include "app/widgets/rounded_fill.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/target_icon.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <numbers>

namespace orbelle {

namespace {

const AppLocalizations& noticeTexts() {
    return currentAppLocalizations();
}

// A clock face with two hands: the system's own notices.
const vessa::GlyphPtr& noticeClockGlyph() {
    static const vessa::GlyphPtr glyph = [] {
        auto g = std::make_shared<vessa::Glyph>();
        g->shapes = {
            std::make_shared<vessa::GlyphArc>(vessa::GlyphRole::body, 12, 12, 8.5, 0, 2 * std::numbers::pi),
            std::make_shared<vessa::GlyphPolyline>(
                vessa::GlyphRole::detail,
                std::vector<vessa::GlyphVertex>{{12, 7.2, 0}, {12, 12, 0.8}, {15.4, 14, 0}}, false)};
        return g;
    }();
    return glyph;
}

vessa::Text* noticeLabel(const QString& text, SimpleTextStyle role, const QWidget* context,
                         bool muted = false, int maxLines = 0, std::optional<int> weight = std::nullopt) {
    auto* label = new vessa::Text(text);
    vessa::TextStyle style = simpleTextStyle(role, context, muted);
    if (weight) style.fontWeight = *weight;
    label->setStyle(style);
    return wrapPlatformText(label, maxLines);
}

// The unread mark: a filled 7 x 7 dot in the accent colour.
class NoticeUnreadDot : public QWidget {
public:
    explicit NoticeUnreadDot(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("notification-unread-dot");
        setFixedSize(7, 7);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintDisc(this, vessa::colorScheme(this).primary); }
};

// A pill in one of the scheme's colours.
class NoticePill : public QWidget {
public:
    NoticePill(QColor vessa::ColorScheme::*color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(vessa::colorScheme(this).*color_);
        const double r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    QColor vessa::ColorScheme::*color_;
};

// A pill with a muted caption, as the "Important" mark of required notices.
class NoticeTag : public NoticePill {
public:
    NoticeTag(const QString& text, QWidget* parent)
        : NoticePill(&vessa::ColorScheme::surfaceContainerHighest, parent) {
        setObjectName("notification-tag");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(7, 2, 7, 2);
        label_ = noticeLabel(text, SimpleTextStyle::caption, parent, true);
        label_->setSoftWrap(false);
        row->addWidget(label_);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    }
    QString text() const { return label_->text(); }

private:
    vessa::Text* label_;
};

// The detail's card: the grouped rows' card colour and corners, as tall as its text needs.
class NoticeCard : public QWidget {
public:
    explicit NoticeCard(QWidget* content, QWidget* parent = nullptr) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 16);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(vessa::colorOf(vessa::SurfaceLevel::card, vessa::colorScheme(this)));
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }
};

// A selection area whose height follows its content at the width it is given.
class NoticeSelectionArea : public vessa::SelectionArea {
public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        QWidget* c = child();
        if (!c) return 0;
        return c->hasHeightForWidth() ? c->heightForWidth(width) : c->sizeHint().height();
    }
    QSize sizeHint() const override {
        QWidget* c = child();
        return c ? c->sizeHint() : QSize();
    }
};

QWidget* noticeColumn(int spacing) {
    auto [column, layout] = layoutBox(nullptr, {}, spacing);
    return column;
}

QString noticeBody(const PlatformNotificationItem& item) {
    return qs(item.contentText.empty() ? item.summary : item.contentText);
}

// Runs `show` on the turn after each change of the notifications: a row's own tap may be what
// changed them.
void showNoticesOnChange(QWidget* page, ProviderContainer& container, SubscriptionBag& subscriptions,
                         std::function<void()> show) {
    subscriptions.add(container.listen(
        platformNotificationsProvider,
        [page, show = std::move(show)](const PlatformNotificationState*, const PlatformNotificationState&) {
            QTimer::singleShot(0, page, show);
        }));
}

} // namespace

QString platformNotificationBadgeText(std::int64_t count) {
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString platformNotificationDate(const PlatformNotificationItem& item) {
    return qs(toDisplayText(item.publishedAt).substr(0, 10));
}

QCoro::Task<void> openPlatformNotifications(QWidget* context) {
    auto page = [](QWidget* parent) -> QWidget* { return new PlatformNotificationsPage(parent); };
    const vessa::RouteFuture pushed = vessa::BaseNavigator::push(context, std::move(page));
    co_await pushed;
}

QCoro::Task<void> openPlatformNotificationsAt(QWidget* context, std::string id) {
    auto page = [id](QWidget* parent) -> QWidget* { return new PlatformNotificationsPage(parent, id); };
    const vessa::RouteFuture pushed = vessa::BaseNavigator::push(context, std::move(page));
    co_await pushed;
}

// ---- the picture ----

PlatformNotificationImage::PlatformNotificationImage(std::string url, double radius, QWidget* parent)
    : QWidget(parent), radius_(radius) {
    setObjectName("notification-image");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    hide(); // nothing until a picture arrives
    detachFor(this, load(std::move(url)));
}

QCoro::Task<void> PlatformNotificationImage::load(std::string url) {
    QPointer<PlatformNotificationImage> self(this);
    try {
        auto files = loadRemoteIcon(std::move(url));
        for (auto it = co_await files.begin(); it != files.end(); co_await ++it) {
            if (!self) co_return;
            const QImage image = iconImage(*it);
            if (image.isNull()) continue;
            image_ = image;
            updateGeometry();
            show();
            update();
        }
    } catch (...) {
        // A picture that does not load is left out.
    }
}

int PlatformNotificationImage::heightForWidth(int width) const {
    if (image_.isNull() || image_.width() == 0) return 0;
    return int(std::round(double(width) * image_.height() / image_.width()));
}

QSize PlatformNotificationImage::sizeHint() const {
    return image_.isNull() ? QSize(0, 0) : QSize(320, heightForWidth(320));
}

void PlatformNotificationImage::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.setClipPath(clip);
    p.drawImage(QRectF(rect()), image_);
}

// ---- the centre ----

PlatformNotificationsPage::PlatformNotificationsPage(QWidget* parent, std::optional<std::string> initialId)
    : QWidget(parent), container_(containerOf(parent)) {
    setObjectName("platform-notifications-page");
    body_ = new SimplePageBody({});
    body_->setObjectName("notifications-body");
    scaffold_ = fillPlatformPage(this, body_, qs(noticeTexts().platformNotificationCenter()));
    show(container_.read(platformNotificationsProvider));
    showNoticesOnChange(this, container_, subscriptions_,
                        [this] { show(container_.read(platformNotificationsProvider)); });
    rebuildOnThemeChange(this, [this] {
        shown_.reset();
        show(container_.read(platformNotificationsProvider));
    });
    QPointer<PlatformNotificationsPage> self(this);
    runAfterFrame([self, initialId] {
        if (self) detachFor(self.data(), self->start(initialId));
    });
}

PlatformNotificationsPage::~PlatformNotificationsPage() = default;

QCoro::Task<void> PlatformNotificationsPage::start(std::optional<std::string> initialId) {
    QPointer<PlatformNotificationsPage> self(this);
    QCoro::Task<void> refreshing = container_.notifier(platformNotificationsProvider).refresh();
    co_await std::move(refreshing);
    if (self && initialId) openItem(*initialId);
}

void PlatformNotificationsPage::show(const PlatformNotificationState& state) {
    rebuildBar(state.unreadCount);
    const bool showsError = state.items.empty() && state.error;
    if (shown_ && shown_->items == state.items && (!showsError || shown_->error == state.error)) return;
    shown_ = state;
    const AppLocalizations& l10n = noticeTexts();
    QWidget* block = nullptr;
    if (showsError) {
        ListItemParams failed;
        failed.title = noticeLabel(qs(l10n.platformRequestFailed()), SimpleTextStyle::body, this);
        failed.subtitle = noticeLabel(qs(*state.error), SimpleTextStyle::caption, this, true);
        failed.onTap = [this] {
            detachFor(this, container_.notifier(platformNotificationsProvider).refresh());
        };
        auto* row = new ListItem(std::move(failed));
        row->setObjectName("notification-error-row");
        block = simpleSection({row}, std::nullopt, std::nullopt, this);
    } else if (state.items.empty()) {
        ListItemParams empty;
        empty.title = noticeLabel(qs(l10n.platformNotificationEmpty()), SimpleTextStyle::body, this, true);
        auto* row = new ListItem(std::move(empty));
        row->setObjectName("notification-empty-row");
        block = simpleSection({row}, std::nullopt, std::nullopt, this);
    } else {
        std::vector<QWidget*> rows;
        for (const PlatformNotificationItem& item : state.items)
            rows.push_back(itemRow(item));
        block = simpleSection(rows, std::nullopt, std::nullopt, this);
    }
    block->setObjectName("notifications-list");
    body_->setChildren({block});
}

void PlatformNotificationsPage::rebuildBar(std::int64_t unread) {
    const bool markAll = unread > 0;
    if (barHasMarkAll_ == markAll) return;
    barHasMarkAll_ = markAll;
    ScaffoldParams params = scaffold_->params();
    params.body = nullptr; // keeps the body
    params.actions.clear();
    if (markAll) {
        vessa::IconButtonData action;
        action.glyph = PageGlyphs::check();
        action.tooltip = qs(noticeTexts().platformNotificationMarkAllRead());
        action.onPressed = std::make_shared<const std::function<void()>>(
            [this] { detachFor(this, container_.notifier(platformNotificationsProvider).markAllRead()); });
        params.actions.push_back(std::move(action));
    }
    scaffold_->setParams(std::move(params));
}

QWidget* PlatformNotificationsPage::itemRow(const PlatformNotificationItem& item) {
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    const bool unread = !item.read;
    ListItemParams p;
    auto* glyph = new vessa::GlyphIcon(item.source == PlatformNotificationSource::system ? noticeClockGlyph()
                                                                                         : MeGlyphs::bell());
    glyph->setColor(unread ? scheme.primary : scheme.onSurfaceVariant);
    p.leading = glyph;

    auto [title, titleRow] = layoutBox<QHBoxLayout>(nullptr, {}, 6);
    if (unread) titleRow->addWidget(new NoticeUnreadDot(title), 0, Qt::AlignVCenter);
    vessa::Text* titleText =
        noticeLabel(qs(item.title), SimpleTextStyle::body, this, false, 2, unread ? 600 : 400);
    titleText->setObjectName("notification-title");
    titleRow->addWidget(titleText, 1);
    if (item.popup && item.popup->mode == PlatformNotificationPopupMode::required)
        titleRow->addWidget(new NoticeTag(qs(noticeTexts().platformNotificationImportant()), this), 0,
                            Qt::AlignVCenter);
    p.title = title;

    QWidget* subtitle = noticeColumn(2);
    if (!item.summary.empty())
        subtitle->layout()->addWidget(noticeLabel(qs(item.summary), SimpleTextStyle::caption, this, true, 2));
    vessa::Text* date = noticeLabel(platformNotificationDate(item), SimpleTextStyle::caption, this, true, 1);
    date->setObjectName("notification-date");
    subtitle->layout()->addWidget(date);
    p.subtitle = subtitle;
    p.trailing = new vessa::GlyphIcon(listItemForwardChevron());
    const std::string id = item.id;
    p.onTap = [this, id] { openItem(id); };
    auto* row = new ListItem(std::move(p));
    row->setObjectName(qs("notification-row-" + item.id));
    return row;
}

QWidget* PlatformNotificationsPage::rowFor(const std::string& id) const {
    return findChild<QWidget*>(qs("notification-row-" + id));
}

void PlatformNotificationsPage::openItem(const std::string& id) {
    detachFor(this, runOpenItem(id));
}

QCoro::Task<void> PlatformNotificationsPage::runOpenItem(std::string id) {
    QPointer<PlatformNotificationsPage> self(this);
    PlatformNotifications& feed = container_.notifier(platformNotificationsProvider);
    if (!feed.state().find(id)) co_return;
    QCoro::Task<void> marking = feed.markRead(id);
    co_await std::move(marking);
    if (!self) co_return;
    auto page = [id](QWidget* parent) -> QWidget* { return new PlatformNotificationDetailPage(id, parent); };
    const vessa::RouteFuture pushed = vessa::BaseNavigator::push(this, std::move(page));
    co_await pushed;
}

// ---- the detail page ----

PlatformNotificationDetailPage::PlatformNotificationDetailPage(std::string id, QWidget* parent)
    : QWidget(parent), container_(containerOf(parent)), id_(std::move(id)) {
    setObjectName("platform-notification-detail-page");
    body_ = new SimplePageBody({});
    body_->setObjectName("notification-detail-body");
    scaffold_ = fillPlatformPage(this, body_, qs(noticeTexts().platformNotificationDetail()));
    show(container_.read(platformNotificationsProvider).find(id_));
    showNoticesOnChange(this, container_, subscriptions_,
                        [this] { show(container_.read(platformNotificationsProvider).find(id_)); });
    rebuildOnThemeChange(this, [this] {
        shown_.reset();
        shownMissing_ = false;
        show(container_.read(platformNotificationsProvider).find(id_));
    });
}

PlatformNotificationDetailPage::~PlatformNotificationDetailPage() = default;

void PlatformNotificationDetailPage::show(const PlatformNotificationItem* item) {
    if (!item) {
        if (shownMissing_) return;
        shownMissing_ = true;
        shown_.reset();
        actionButton_ = nullptr;
        vessa::Text* empty =
            noticeLabel(qs(noticeTexts().platformNotificationEmpty()), SimpleTextStyle::body, this, true);
        empty->setObjectName("notification-detail-empty");
        empty->setTextAlign(vessa::TextAlign::center);
        body_->setChildren({empty});
        return;
    }
    // Marking the item read changes nothing shown here.
    PlatformNotificationItem compared = *item;
    compared.read = shown_ ? shown_->read : compared.read;
    if (shown_ && *shown_ == compared) return;
    shown_ = *item;
    shownMissing_ = false;
    const AppLocalizations& l10n = noticeTexts();

    QWidget* column = noticeColumn(16);
    if (item->imageUrl && !item->imageUrl->empty())
        column->layout()->addWidget(new PlatformNotificationImage(*item->imageUrl, 24));
    QWidget* content = noticeColumn(12);
    vessa::Text* title = noticeLabel(qs(item->title), SimpleTextStyle::pageTitle, this);
    title->setObjectName("notification-detail-title");
    content->layout()->addWidget(title);
    content->layout()->addWidget(
        noticeLabel(platformNotificationDate(*item), SimpleTextStyle::caption, this, true));
    // The service's text is plain text: no markup, no active links.
    vessa::Text* text = noticeLabel(noticeBody(*item), SimpleTextStyle::body, this);
    text->setObjectName("notification-detail-text");
    content->layout()->addWidget(text);
    const QString caption =
        qs(item->source == PlatformNotificationSource::system ? l10n.platformNotificationSystem()
                                                              : l10n.platformNotificationAnnouncement());
    vessa::Text* captionText = noticeLabel(caption, SimpleTextStyle::caption, this, true);
    captionText->setContentsMargins(4, 0, 0, 0);
    column->layout()->addWidget(captionText);
    auto* cardWidget = new NoticeCard(content);
    cardWidget->setObjectName("notification-detail-card");
    column->layout()->addWidget(cardWidget);

    actionButton_ = nullptr;
    if (item->action.type != "none" && hasPlatformNotificationAction(*item)) {
        const QString label =
            qs(item->action.label && !item->action.label->empty() ? *item->action.label
                                                                  : l10n.platformNotificationViewDetails());
        PlatformNotificationItem acted = *item;
        actionButton_ = new vessa::TextButton(label, [this, acted] { pressAction(acted); });
        actionButton_->setObjectName("notification-action-button");
        column->layout()->addWidget(actionButton_);
        static_cast<QVBoxLayout*>(column->layout())->setAlignment(actionButton_, Qt::AlignLeft);
    }
    auto* selectable = new NoticeSelectionArea;
    selectable->setObjectName("notification-detail-selection");
    selectable->setChild(column);
    body_->setChildren({selectable});
}

void PlatformNotificationDetailPage::pressAction(PlatformNotificationItem item) {
    QPointer<vessa::Navigator> root(vessa::rootNavigatorKey().currentState());
    ProviderContainer* container = &container_;
    if (vessa::Navigator* own = vessa::Navigator::of(this)) own->maybePop();
    if (!root) return;
    detachFor(root.data(), runPlatformNotificationAction(root.data(), *container, std::move(item)));
}

// ---- the bell ----

PlatformNotificationBell::PlatformNotificationBell(ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
    setObjectName("platform-notification-bell");
    auto* row = new QHBoxLayout(this);
    // Room for the badge: above the button and beyond its trailing edge.
    row->setContentsMargins(0, 4, 6, 4);
    vessa::IconButton::Params params;
    params.icon = MeGlyphs::bell();
    params.tooltip = qs(noticeTexts().platformNotificationCenter());
    params.onPressed = [this] { detachFor(this, openPlatformNotifications(this)); };
    vessa::ButtonStyle style;
    style.iconSize = 21;
    params.style = style;
    button_ = new vessa::IconButton(params, this);
    button_->setObjectName("notification-bell-button");
    row->addWidget(button_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The badge: a pill in the scheme's error colour.
    badge_ = new NoticePill(&vessa::ColorScheme::error, this);
    badge_->setObjectName("notification-bell-badge");
    auto* badgeRow = new QHBoxLayout(badge_);
    badgeRow->setContentsMargins(4, 0, 4, 0);
    badgeLabel_ = new vessa::Text(QString(), badge_);
    badgeLabel_->setTextAlign(vessa::TextAlign::center);
    badgeRow->addWidget(badgeLabel_);
    showCount(container.read(platformNotificationsProvider).unreadCount);
    subscriptions_.add(
        container.listen(select(platformNotificationsProvider, &PlatformNotificationState::unreadCount),
                         [this](const std::int64_t*, const std::int64_t& n) { showCount(n); }));
}

QString PlatformNotificationBell::badgeText() const {
    return badge_->isHidden() ? QString() : badgeLabel_->text();
}

void PlatformNotificationBell::showCount(std::int64_t count) {
    count_ = count;
    badgeLabel_->setText(count > 0 ? platformNotificationBadgeText(count) : QString());
    badge_->setVisible(count > 0);
    restyle();
    placeBadge();
}

void PlatformNotificationBell::restyle() {
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    vessa::TextStyle style = vessa::AppTextStyle::caption2.of(this).withColor(scheme.onError);
    style.fontWeight = 700;
    badgeLabel_->setStyle(style);
    badge_->update();
}

void PlatformNotificationBell::placeBadge() {
    if (badge_->isHidden()) return;
    const QSize hint = badge_->sizeHint();
    const int w = std::max(16, hint.width());
    const int h = std::max(16, hint.height());
    // At the button's top trailing corner: 4 above it, 6 beyond its edge.
    const QRect button = button_->geometry();
    badge_->setGeometry(button.right() + 1 + 6 - w, button.top() - 4, w, h);
    badge_->raise();
}

bool PlatformNotificationBell::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == vessa::Theme::changeEventType() || event->type() == QEvent::Show) restyle();
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) placeBadge();
    return handled;
}

void PlatformNotificationBell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBadge();
}

} // namespace orbelle
