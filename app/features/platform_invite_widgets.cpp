/*
 * Turns reward lengths in days into wording, builds the small labels, pictures and cards that
 * invitation screens are made of, and gives two ways into the invitation page. InviteBanner and
 * InviteEntry both end in openInvitePage, which wraps the page push in an action and hands it to
 * runPlatformLoginAction. Wording and label styles are set when a widget is built, while the tag's
 * pill and the number's circle look up the colour scheme on each paint. Callbacks that outlive a
 * constructor hold a QPointer and check it before touching the widget. The banner's dismissal is
 * kept in the app settings, not in the widget.
 */
#include "app/features/platform_invite_widgets.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/features/invite_page.h"
#include "app/features/platform_auth_widgets.h"
#include "app/features/platform_login_page.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/providers/config.h"
#include "app/services/dialogs.h"
#include "app/widgets/asset_image.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/page_glyphs.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace orbelle {

// A const at namespace scope has internal linkage by default; the extern declaration in the
// header, seen first through the include, is what lets other files link to this one.
const char* const kInviteWaveAsset = "assets/images/wrenly-expressions/wave.webp";

namespace {

// Decides months or days for all three duration functions, so that they cannot disagree. 60 and 90
// count as months, 45 stays in days, and the lower bound keeps 0, which is also divisible by 30,
// in days.
bool inMonths(std::int64_t days) {
    return days >= 30 && days % 30 == 0;
}

} // namespace

std::string inviteDuration(const AppLocalizations& l10n, std::int64_t days) {
    return inMonths(days) ? l10n.inviteMonths(days / 30) : l10n.inviteDays(days);
}

// The count goes to the translation too, since the unit's form can depend on it: 30 days asks for
// the month unit of 1, 90 days for that of 3, and 45 days for the day unit of 45. It must be the
// same number that inviteDurationCount returns, because InviteDurationText puts the two side by
// side.
std::string inviteDurationUnit(const AppLocalizations& l10n, std::int64_t days) {
    return inMonths(days) ? l10n.inviteMonthsUnit(days / 30) : l10n.inviteDaysUnit(days);
}

std::int64_t inviteDurationCount(std::int64_t days) {
    return inMonths(days) ? days / 30 : days;
}

// Needs a running QGuiApplication, which owns the clipboard. The banner's wording is looked up at
// the time of the call, so it follows the current language.
void copyInviteText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    dialogs().showBanner(qs(currentAppLocalizations().copySuccess()), BannerLevel::info);
}

vessa::Text* inviteText(const QString& text, const vessa::TextStyle& style, QWidget* parent,
                        std::optional<int> maxLines) {
    auto* label = new vessa::Text(text, parent);
    label->setStyle(style);
    label->setSoftWrap(true);
    // Without a limit the label wraps to as many lines as it needs, and its overflow setting is
    // left alone.
    if (maxLines) {
        label->setMaxLines(maxLines);
        label->setOverflow(vessa::TextOverflow::ellipsis);
    }
    return label;
}

namespace InviteGlyphs {

// Each glyph function builds its glyph on the first call and returns the same shared one
// afterwards, so repeated use does not parse the paths again.
vessa::GlyphPtr link() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M9.6 14.4 L14.4 9.6", "M11 7 L12.8 5.2 A4.25 4.25 0 0 1 18.8 11.2 L17 13",
                            "M13 17 L11.2 18.8 A4.25 4.25 0 0 1 5.2 12.8 L7 11"});
    return glyph;
}

vessa::GlyphPtr copy() {
    static const vessa::GlyphPtr glyph = vessa::lineGlyphOf(
        {"M8.5 7.5 V6.5 A2 2 0 0 1 10.5 4.5 H17.5 A2 2 0 0 1 19.5 6.5 V13.5 A2 2 0 0 1 17.5 15.5 H16.5",
         "M6.5 8.5 H13.5 A2 2 0 0 1 15.5 10.5 V17.5 A2 2 0 0 1 13.5 19.5 H6.5 A2 2 0 0 1 4.5 17.5 V10.5 A2 2 "
         "0 0 "
         "1 6.5 8.5 Z"});
    return glyph;
}

vessa::GlyphPtr save() {
    static const vessa::GlyphPtr glyph = vessa::lineGlyphOf({"M12 4 V14.5", "M7.5 10 L12 14.5 L16.5 10",
                                                             "M5 15.5 V18 A1.5 1.5 0 0 0 6.5 19.5 H17.5 A1.5 "
                                                             "1.5 0 0 0 19 18 V15.5"});
    return glyph;
}

vessa::GlyphPtr share() {
    static const vessa::GlyphPtr glyph = vessa::lineGlyphOf(
        {"M12 14.5 V4", "M8 8 L12 4 L16 8",
         "M8.5 11 H7 A1.5 1.5 0 0 0 5.5 12.5 V18 A1.5 1.5 0 0 0 7 19.5 H17 A1.5 1.5 0 0 0 18.5 18 "
         "V12.5 A1.5 1.5 0 0 0 17 11 H15.5"});
    return glyph;
}

} // namespace InviteGlyphs

// ---- pictures and small widgets -----------------------------------------------------------------

InviteArt::InviteArt(QString asset, QSize size, QWidget* parent)
    : QWidget(parent), asset_(std::move(asset)), size_(size) {
    setFixedSize(size);
    // Clicks pass through the picture to the widget beneath, so that in the banner a press on the
    // mascot still reaches the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString()); // decoration only
}

void InviteArt::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    // The decode width is worked out on each paint, so a window moved to a screen with another
    // pixel ratio asks for an image that suits it.
    const QImage image = assetImage(asset_, assetDecodeWidth(size_.width(), ratio));
    // With no image nothing is drawn, but the fixed size still holds the space and the layout does
    // not shift.
    if (image.isNull()) return;
    // Fitted into the box, bottom-centred: the mascot stands on the box's lower edge.
    QSizeF shown = QSizeF(image.size()).scaled(QSizeF(size_), Qt::KeepAspectRatio);
    // Half the spare width goes on the left and all the spare height on top. A square image in a
    // 56 by 60 box is scaled to 56 by 56 and drawn at x 0, y 4, so it touches the lower edge.
    QRectF target(QPointF((width() - shown.width()) / 2, height() - shown.height()), shown);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

InviteTag::InviteTag(const QString& label, bool accent, QWidget* parent) : QWidget(parent), accent_(accent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    text_ = new vessa::Text(label, this);
    text_->setMaxLines(1);
    text_->setSoftWrap(false);
    const vessa::ColorScheme& scheme = vessa::colorScheme(parent ? parent : this);
    vessa::TextStyle style = simpleTextStyle(SimpleTextStyle::badge, parent ? parent : this, false, true);
    // The text colour pairs with the fill chosen in paintEvent: onPrimary on primary,
    // onSurfaceVariant on surfaceContainerHighest. Change both together to keep the label
    // readable.
    style.color = accent ? scheme.onPrimary : scheme.onSurfaceVariant;
    text_->setStyle(style);
    row->addWidget(text_);
    // Maximum stops a layout from stretching the pill beyond its label and margins.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString InviteTag::label() const {
    return text_->text();
}

void InviteTag::paintEvent(QPaintEvent*) {
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    // A radius of half the height makes the ends full semicircles at any font size; a tag 20 high
    // gets a radius of 10.
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(pill, accent_ ? scheme.primary : scheme.surfaceContainerHighest);
}

InviteDurationText::InviteDurationText(std::int64_t days, const vessa::TextStyle& valueStyle,
                                       const vessa::TextStyle& unitStyle, QWidget* parent)
    : QWidget(parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const QString count = QString::number(inviteDurationCount(days));
    const QString unit = qs(inviteDurationUnit(l10n, days));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    text_ = new vessa::Text(count + " " + unit, this);
    text_->setMaxLines(1);
    text_->setSoftWrap(false);
    text_->setOverflow(vessa::TextOverflow::ellipsis);
    // The line takes the taller value's height; the unit is styled as a range of it.
    text_->setStyle(valueStyle);
    // The range starts after the count and the one space, so the separator above must stay a
    // single character. For "45 days" the count has 2 characters, so the unit starts at 3 and is 4
    // long.
    text_->setStyleRanges({{int(count.size()) + 1, int(unit.size()), unitStyle}});
    row->addWidget(text_);
    setAccessibleName(qs(inviteDuration(l10n, days)));
}

QString InviteDurationText::text() const {
    return text_->text();
}

InviteNumberMark::InviteNumberMark(int number, double diameter, QWidget* parent)
    : QWidget(parent), number_(number), diameter_(diameter) {
    setFixedSize(sizeHint());
}

// Rounded up so that a fractional diameter is not clipped: 21.5 gives a 22 by 22 widget, while the
// circle is still drawn 21.5 wide. The constructor fixes the widget to this size.
QSize InviteNumberMark::sizeHint() const {
    return QSize(int(std::ceil(diameter_)), int(std::ceil(diameter_)));
}

void InviteNumberMark::paintEvent(QPaintEvent*) {
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vessa::colorOf(vessa::raisedSurfaceLevel(this), scheme));
    painter.drawEllipse(QRectF(0, 0, diameter_, diameter_));
    const vessa::TextStyle style = simpleTextStyle(SimpleTextStyle::caption, this, true, true);
    painter.setFont(style.toFont());
    // The circle was filled with no pen to avoid an outline, but text is drawn with the pen, so
    // one has to be set again here. A style without a colour falls back to the muted surface
    // colour.
    painter.setPen(style.color.value_or(scheme.onSurfaceVariant));
    painter.drawText(QRectF(0, 0, diameter_, diameter_), Qt::AlignCenter, QString::number(number_));
}

// The button is returned without a parent, so the caller has to place it in a layout or give it
// one. Its plain label is replaced by a row holding the text and the chevron.
vessa::TextButton* inviteChevronButton(const QString& label, std::function<void()> onPressed) {
    auto* button = new vessa::TextButton(label, std::move(onPressed));
    // The chevron after the label, where a forward link has it.
    auto [content, row] = layoutBox<QHBoxLayout>(nullptr, {}, 2);
    row->addWidget(new vessa::Text(label, content));
    auto* chevron = new vessa::GlyphIcon(listItemForwardChevron(), content);
    chevron->setIconSize(16);
    row->addWidget(chevron);
    button->setLabel(content);
    return button;
}

// The card is inert and takes no press handler, unlike the banner's card, which opens the page. It
// expands to the width offered and takes its height from the content.
vessa::Card* inviteCard(QWidget* content, const QMarginsF& padding, double radius, QWidget* parent) {
    auto* card =
        new vessa::Card({.inert = true, .childFills = true, .padding = padding, .radius = radius}, parent);
    card->setContent(content);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return card;
}

// ---- opening the page ---------------------------------------------------------------------------

QCoro::Task<void> openInvitePage(QWidget* context, ProviderContainer& container) {
    // The widget can be destroyed while the coroutine is suspended, for instance during sign-in,
    // and the guard then reads as null where a raw pointer would dangle. The container is taken by
    // reference and has no such guard, so it must outlive the coroutine.
    QPointer<QWidget> guard(context);
    if (!guard) co_return;
    // Named before awaiting: a temporary in the awaited call can be destroyed twice.
    std::function<QCoro::Task<void>()> action = [guard]() -> QCoro::Task<void> {
        // Checked again because the action runs later than the check above; if the widget has gone
        // by then, no page is pushed and the action simply ends.
        if (guard) vessa::BaseNavigator::push(guard, [](QWidget* parent) { return new InvitePage(parent); });
        co_return;
    };
    QCoro::Task<void> run = runPlatformLoginAction(guard, container, std::move(action));
    co_await std::move(run);
}

// ---- the Me page's banner and row ---------------------------------------------------------------

InviteBanner::InviteBanner(const PlatformInviteOverview& overview, QWidget* parent) : QWidget(parent) {
    setObjectName("invite-banner");
    const AppLocalizations& l10n = currentAppLocalizations();
    // Shared by the callbacks below. The same open action serves the Invite button and the whole
    // card, so a press on either leads to the page.
    QPointer<InviteBanner> self(this);
    auto open = [self] {
        if (self) detachFor(self.data(), openInvitePage(self, containerOf(self)));
    };

    auto* content = new QWidget(this); // under the banner, so that it takes the banner's theme
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new InviteArt(kInviteWaveAsset, QSize(56, 60), content), 0, Qt::AlignBottom);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new vessa::Text(qs(l10n.inviteBannerTitle()), content);
    title->setStyle(simpleTextStyle(SimpleTextStyle::body, this, false, true));
    title->setSoftWrap(true);
    title->setMaxLines(2);
    title->setOverflow(vessa::TextOverflow::ellipsis);
    texts->addWidget(title);
    // The overview may have no top rule, and the subtitle then falls back to the general
    // invitation line. With one, it names the rule's period and its reward; a reward of 60 days
    // reads as 2 months.
    const std::optional<PlatformInviteRule> top = overview.topRule();
    const std::string subtitle =
        top ? l10n.inviteBannerSubtitle(inviteLabel(top->period), inviteDuration(l10n, top->days))
            : l10n.inviteHeroSubtitle();
    subtitle_ = new vessa::Text(qs(subtitle), content);
    subtitle_->setObjectName("me-invite-banner-subtitle");
    subtitle_->setStyle(simpleTextStyle(SimpleTextStyle::caption, this, true));
    subtitle_->setSoftWrap(true);
    subtitle_->setMaxLines(2);
    subtitle_->setOverflow(vessa::TextOverflow::ellipsis);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    auto* invite = new vessa::FilledButton(qs(l10n.inviteBannerAction()), open);
    invite->setObjectName("me-invite-banner-action");
    // The button is built without a parent, so it is attached here to the same widget as the texts
    // beside it.
    invite->setParent(content);
    row->addWidget(invite, 0, Qt::AlignVCenter);
    close_ = new vessa::IconButton(
        {.onPressed =
             [self] {
                 if (!self) return;
                 // Only the setting is changed: the updater gets the current settings, sets the
                 // flag and returns them, leaving the other fields as they were. The handler does
                 // not hide or delete the banner, so that is up to whoever shows it and reads the
                 // flag.
                 containerOf(self).notifier(appSettingProvider).update([](AppSettingProps p) {
                     p.inviteBannerDismissed = true;
                     return p;
                 });
             },
         .icon = PageGlyphs::close(),
         .tooltip = qs(l10n.close())},
        content);
    close_->setObjectName("me-invite-banner-close");
    row->addWidget(close_, 0, Qt::AlignVCenter);

    auto* card = new vessa::Card({.onPressed = open, .padding = QMarginsF(12, 8, 4, 8), .radius = 28}, this);
    card->setObjectName("me-invite-banner");
    card->setContent(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

QString InviteBanner::subtitle() const {
    return subtitle_->text();
}

namespace {

// Builds the row's parts under the owner, before the ListItem that will show them exists. The tap
// handler keeps the shared pointer, and the QPointer inside it turns null when the entry is
// destroyed.
ListItemParams inviteEntryParams(const vessa::TextStyle& style, QWidget* owner,
                                 std::shared_ptr<QPointer<QWidget>> self) {
    const AppLocalizations& l10n = currentAppLocalizations();
    ListItemParams params;
    auto* icon = new vessa::GlyphIcon(PlatformAuthGlyphs::gift(), owner);
    params.leading = icon;
    auto* title = new vessa::Text(qs(l10n.inviteFriends()), owner);
    title->setStyle(style);
    params.title = title;
    auto [trailing, row] = layoutBox<QHBoxLayout>(owner, {}, 6);
    row->addWidget(new InviteTag(qs(l10n.inviteEntryBadge()), true, trailing), 0, Qt::AlignVCenter);
    row->addWidget(new vessa::GlyphIcon(listItemForwardChevron()), 0, Qt::AlignVCenter);
    // Keeps the tag and chevron at their natural width, so that spare room in the row is not spent
    // on them.
    trailing->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    params.trailing = trailing;
    params.padding = QMarginsF(16, 0, 16, 0);
    params.onTap = [self] {
        // The guard is read at the time of the tap, not when the row is built, and a tap after the
        // entry has gone does nothing.
        if (QWidget* w = *self) detachFor(w, openInvitePage(w, containerOf(w)));
    };
    return params;
}

} // namespace

InviteEntry::InviteEntry(const vessa::TextStyle& style, QWidget* parent) : QWidget(parent) {
    setObjectName("invite-entry");
    auto self = std::make_shared<QPointer<QWidget>>(this);
    auto* item = new ListItem(inviteEntryParams(style, this, self), this);
    item->setObjectName("me-invite-entry");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(item);
}

} // namespace orbelle
