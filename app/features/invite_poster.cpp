/*
 * Draws the invitation card and runs the actions offered beneath it. The card is built in two
 * layers: its constructor lays out labels and a QR code as child widgets, and its paint event
 * draws the gradient, disc and mascot behind them. Rendering the widget yields both layers at
 * once, which serves the scaled preview as well as the PNG. The page keeps one card for both uses.
 * Its actions all pass through run, which refuses a second one while busy, and runHeld, which
 * awaits the work, reports an error and frees the buttons again.
 */
#include "app/features/invite_poster.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_invite_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/services/dialogs.h"
#include "app/services/picker.h"
#include "app/widgets/asset_image.h"
#include "app/widgets/named_box.h"
#include "app/widgets/qr_code_view.h"
#include "app/widgets/rounded_fill.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/text/measure.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/surface_level.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// Fixed rather than taken from the colour scheme, because the panel it is used on is white under
// every scheme.
const QColor kPosterInk(0, 0, 0);

// The style arrives by value, so setting the colour changes only this label's copy. Wrapping is on
// for every label; callers that need a single line limit it themselves.
vessa::Text* posterText(const QString& text, vessa::TextStyle style, const QColor& color, QWidget* parent) {
    auto* label = new vessa::Text(text, parent);
    style.color = color;
    label->setStyle(style);
    label->setSoftWrap(true);
    return label;
}

// Shows the poster scaled down to fit, centred; the poster itself stays at its own size.
class PosterFrame : public QWidget {
public:
    // The frame becomes the poster's Qt parent, so the raw pointer stays good for as long as the
    // frame does. The poster is hidden because it would otherwise paint itself at full size over
    // the scaled picture; its headline is then passed on as the frame's accessible name.
    PosterFrame(InvitePoster* poster, QWidget* parent) : QWidget(parent), poster_(poster) {
        poster_->setParent(this);
        poster_->hide();
        setAccessibleName(poster_->headline());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return QSize(InvitePoster::kWidth, InvitePoster::kHeight); }
    // Far below the poster's own size, so a layout may shrink the frame and let the picture scale
    // with it.
    QSize minimumSizeHint() const override { return QSize(60, 100); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The tighter side decides, and the cap of 1.0 prevents enlarging. A frame of 240 × 300
        // gives min(1, 0.8, 0.6) = 0.6, so the poster shows at 180 × 300 with 30 free on the left
        // and right.
        const double scale =
            std::min({1.0, width() / double(InvitePoster::kWidth), height() / double(InvitePoster::kHeight)});
        const QSizeF shown(InvitePoster::kWidth * scale, InvitePoster::kHeight * scale);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        // Image pixels per poster unit. At scale 0.6 on a screen of ratio 2 this is 1.2, so the
        // image is 360 × 600 and text is rasterised at its shown size instead of being shrunk
        // afterwards. Rounding up keeps a last partial pixel.
        const double ratio = devicePixelRatioF() * scale;
        QImage image(QSize(int(std::ceil(InvitePoster::kWidth * ratio)),
                           int(std::ceil(InvitePoster::kHeight * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, and the corners outside the rounded card are never
        // painted.
        image.fill(Qt::transparent);
        // Passing only DrawChildren leaves out the window background, which would fill those
        // corners.
        poster_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }

private:
    InvitePoster* poster_;
};

} // namespace

std::string inviteShareText(const AppLocalizations& l10n, const PlatformInviteOverview& overview) {
    // Zero days or fewer means no gift, and the wording then leaves the duration out. The poster's
    // headline makes the same test, so the two must change together.
    if (overview.inviteeBonusDays > 0)
        return l10n.inviteShareText(overview.code, inviteDuration(l10n, overview.inviteeBonusDays),
                                    overview.link);
    return l10n.inviteShareTextPlain(overview.code, overview.link);
}

// ---- the poster ---------------------------------------------------------------------------------

InvitePoster::InvitePoster(const PlatformInviteOverview& overview, QWidget* parent) : QWidget(parent) {
    setObjectName("invite-poster-card");
    setFixedSize(kWidth, kHeight);
    // The same picture at every text size.
    vessa::MediaQueryData media = vessa::MediaQuery::of(parent ? parent : this);
    media.textScaleFactor = 1.0;
    new vessa::MediaQuery(media, this);
    // The text factor is given twice, in the media data and in this measure scope; both have to
    // stay at 1.0.
    new vessa::MeasureScope(vessa::Measure::of(this, 1.0), this);

    const AppLocalizations& l10n = currentAppLocalizations();
    // Label colours are taken once, here, while paintEvent looks the scheme up at every paint.
    const vessa::ColorScheme& scheme = vessa::colorScheme(parent ? parent : this);
    const QWidget* context = parent ? parent : this;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 22, 20, 18);
    column->setSpacing(0);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(8);
    brand->addWidget(new InviteArt("assets/images/orbelle-mark-3d.webp", QSize(28, 28), this));
    brand->addWidget(posterText(qs(l10n.brandName()),
                                simpleTextStyle(SimpleTextStyle::body, context, false, true),
                                scheme.onPrimary, this),
                     1, Qt::AlignVCenter);
    column->addLayout(brand);
    column->addSpacing(18);

    const std::string headline =
        overview.inviteeBonusDays > 0
            ? l10n.invitePosterHeadline(inviteDuration(l10n, overview.inviteeBonusDays))
            : l10n.invitePosterHeadlinePlain();
    // Kept as a member because headline() reads it, and PosterFrame asks for that in its
    // constructor.
    headline_ = posterText(qs(headline), simpleTextStyle(SimpleTextStyle::title, context, false, false, 800),
                           scheme.onPrimary, this);
    headline_->setObjectName("invite-poster-headline");
    column->addWidget(headline_);
    column->addSpacing(6);
    column->addWidget(posterText(qs(l10n.invitePosterSubtitle()),
                                 simpleTextStyle(SimpleTextStyle::caption, context),
                                 vessa::withOpacity(scheme.onPrimary, 0.78), this));
    // Takes up the spare height and so pins the panel to the bottom. While the texts fit beside
    // the QR code the panel is 12 + 84 + 12 = 108 high and starts at 500 - 18 - 108 = 374,
    // covering the last 12 units of the mascot's box, which ends at 386.
    column->addStretch(1);

    // The white panel of the code: rounded, padding 12.
    auto* panel = new RoundedFill(
        16, [](const QWidget*) { return QColor(Qt::white); }, this);
    panel->setObjectName("invite-poster-panel");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    // The QR code receives the full link; the shortened form below is only for reading.
    auto* qr = new QrCodeView(qs(overview.link), 84, nullptr, panel);
    qr->setObjectName("invite-poster-qr");
    qr->setFixedSize(84, 84);
    row->addWidget(qr, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(posterText(qs(l10n.invitePosterScan()),
                                simpleTextStyle(SimpleTextStyle::caption, context),
                                vessa::withOpacity(kPosterInk, 0.54), panel));
    vessa::TextStyle codeStyle = simpleTextStyle(SimpleTextStyle::plan, context, false, true);
    codeStyle.letterSpacing = 2;
    vessa::Text* code = posterText(qs(overview.code), codeStyle, vessa::withOpacity(kPosterInk, 0.87), panel);
    code->setObjectName("invite-poster-code");
    // The texts have 300 - 40 - 24 - 84 - 12 = 140 units of width, so a long code is cut with an
    // ellipsis instead of wrapping and making the panel taller.
    code->setMaxLines(1);
    code->setOverflow(vessa::TextOverflow::ellipsis);
    texts->addWidget(code);
    vessa::Text* link =
        posterText(qs(inviteShortLink(overview.link)), simpleTextStyle(SimpleTextStyle::badge, context),
                   vessa::withOpacity(kPosterInk, 0.54), panel);
    link->setObjectName("invite-poster-link");
    link->setMaxLines(1);
    link->setOverflow(vessa::TextOverflow::ellipsis);
    texts->addWidget(link);
    row->addLayout(texts, 1);
    column->addWidget(panel);
}

QString InvitePoster::headline() const {
    return headline_->text();
}

void InvitePoster::paintEvent(QPaintEvent*) {
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 24, 24);
    // Everything after this is clipped to the rounded card, which matters for the disc and the
    // mascot: both begin left of x = 0.
    painter.setClipPath(card);
    QLinearGradient fill(QPointF(0, 0), QPointF(kWidth, kHeight));
    fill.setColorAt(0, scheme.primary.lighter(112));
    fill.setColorAt(1, scheme.primary);
    painter.fillPath(card, fill);
    // A soft disc and the waving mascot in the lower left, cut by the card's edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(vessa::withOpacity(scheme.onPrimary, 0.14));
    painter.drawEllipse(QPointF(58, 318), 110, 110);
    const QRectF mascot(-16, 206, 170, 180);
    const QImage wave =
        assetImage(kInviteWaveAsset, assetDecodeWidth(mascot.width(), painter.device()->devicePixelRatioF()));
    // Without a picture the card is still complete, just without its mascot.
    if (!wave.isNull()) {
        // Fits the picture into the box without distortion, centred across and standing on the
        // bottom edge. A square one becomes 170 × 170 with its top at 386 - 170 = 216.
        const QSizeF shown = QSizeF(wave.size()).scaled(mascot.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(mascot.left() + (mascot.width() - shown.width()) / 2,
                                 mascot.bottom() - shown.height(), shown.width(), shown.height()),
                          wave);
    }
}

std::optional<QByteArray> InvitePoster::renderPng() {
    QImage image(QSize(kWidth * kPixelRatio, kHeight * kPixelRatio), QImage::Format_ARGB32_Premultiplied);
    // Maps the card's 300 × 500 units onto the whole image and draws text at full resolution.
    // Without it the card would fill only the top left third of each side.
    image.setDevicePixelRatio(kPixelRatio);
    image.fill(Qt::transparent);
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A buffer that does not open, a failed encoding and an empty result all come back as no
    // value, so callers have one case to check.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// ---- the page -----------------------------------------------------------------------------------

InvitePosterPage::InvitePosterPage(const PlatformInviteOverview& overview, QWidget* parent)
    : QWidget(parent), overview_(overview) {
    setObjectName("invite-poster-page");
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [body, column] = layoutBox(nullptr, {}, 0);

    // Created under the page, then moved under the PosterFrame below. The page keeps the pointer
    // because save and share render from this same widget.
    poster_ = new InvitePoster(overview, this);
    auto [upper, upperLayout] =
        layoutBox(body, QMargins(24, int(std::round(vessa::appBarInset(this) + 12)), 24, 12));
    upperLayout->addWidget(new PosterFrame(poster_, upper));
    // Only the upper part stretches, so a low window shrinks the poster and not the buttons.
    column->addWidget(upper, 1);

    auto [lower, lowerLayout] =
        layoutBox(body, QMargins(16, 4, 16, int(std::round(vessa::bottomInset(this) + 16))), 14);
    vessa::Text* caption =
        posterText(qs(l10n.inviteShareTo()), simpleTextStyle(SimpleTextStyle::caption, this, true),
                   vessa::colorScheme(this).onSurfaceVariant, lower);
    caption->setTextAlign(vessa::TextAlign::center);
    lowerLayout->addWidget(caption);
    auto* actions = new QWidget(lower);
    actions->setMaximumWidth(480);
    actions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    QPointer<InvitePosterPage> self(this);
    // One row per button, in display order; the member pointer lets a single loop wire them all.
    struct Action {
        const char* key;
        vessa::GlyphPtr glyph;
        std::string label;
        void (InvitePosterPage::*run)();
    };
    const Action list[] = {
        {"invite-poster-save", InviteGlyphs::save(), l10n.inviteSaveImage(), &InvitePosterPage::save},
        {"invite-poster-copy-link", InviteGlyphs::link(), l10n.inviteCopyLink(), &InvitePosterPage::copyLink},
        {"invite-poster-copy-code", InviteGlyphs::copy(), l10n.inviteCopyCode(), &InvitePosterPage::copyCode},
        {"invite-poster-share", InviteGlyphs::share(), l10n.more(), &InvitePosterPage::share},
    };
    vessa::ButtonStyleValues style{
        .backgroundColor = vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this)),
        .fixedSize = QSizeF(52, 52),
        .iconSize = 22.0};
    for (const Action& action : list) {
        auto [box, boxLayout] = layoutBox(actions, {}, 6);
        // The method pointer is copied into the closure because the list is gone once the
        // constructor returns. The guarded pointer turns a call after the page's end into nothing.
        auto run = [self, method = action.run] {
            if (self) (self.data()->*method)();
        };
        // Must be filled in step with buttons_: syncButtons pairs the two by index.
        actions_.push_back(run);
        auto* button = new vessa::IconButton({.onPressed = run,
                                              .icon = action.glyph,
                                              .tooltip = qs(action.label),
                                              .style = vessa::ButtonStyle::from(style)},
                                             box);
        button->setObjectName(action.key);
        buttons_.push_back(button);
        boxLayout->addWidget(button, 0, Qt::AlignHCenter);
        vessa::Text* label = posterText(qs(action.label), simpleTextStyle(SimpleTextStyle::caption, this),
                                        vessa::colorScheme(this).onSurface, box);
        label->setTextAlign(vessa::TextAlign::center);
        label->setMaxLines(2);
        boxLayout->addWidget(label);
        row->addWidget(box, 1);
    }
    // Equal shares of at most 480, centred.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // The large factor gives the buttons nearly all the width until their limit of 480, and the
    // side stretches share the rest. A page 600 wide leaves 568 inside the margins, so 44 remain
    // on each side.
    centred->addWidget(actions, 1000);
    centred->addStretch(1);
    lowerLayout->addLayout(centred);
    column->addWidget(lower);

    fillPlatformPage(this, body, qs(l10n.invitePosterTitle()));
}

void InvitePosterPage::syncButtons() {
    // While busy each button gets an empty handler; afterwards its own comes back from actions_.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setOnPressed(busy_ ? std::function<void()>() : actions_[i]);
}

void InvitePosterPage::run(std::function<QCoro::Task<void>()> operation) {
    // A second request is dropped, not queued. The check is needed besides the emptied handlers,
    // since the actions are public and can be called directly.
    if (busy_) return;
    // Set before the work starts: copying finishes without suspending, so runHeld may already have
    // cleared the flag when detachFor returns.
    busy_ = true;
    syncButtons();
    detachFor(this, runHeld(std::move(operation)));
}

// The operation is taken by value on purpose. It is a lambda coroutine that reads its captures
// from the closure object, so the closure must live in this frame until the await is over.
QCoro::Task<void> InvitePosterPage::runHeld(std::function<QCoro::Task<void>()> operation) {
    QPointer<InvitePosterPage> self(this);
    QCoro::Task<void> task = operation();
    // Turns a failure into a value, so the lines after the await still run and the buttons are
    // released after an error too.
    QCoro::Task<Settled<void>> settling = settled(std::move(task));
    const Settled<void> done = co_await std::move(settling);
    if (done.error) dialogs().showBanner(qs(errorText(done.error)), BannerLevel::error);
    // The error banner above does not use the page and appears even when it has closed; members
    // may be touched only past this check.
    if (!self) co_return;
    busy_ = false;
    syncButtons();
}

void InvitePosterPage::save() {
    QPointer<InvitePosterPage> self(this);
    run([self]() -> QCoro::Task<void> {
        if (!self) co_return;
        QCoro::Task<void> saving = self->saveImage();
        co_await std::move(saving);
    });
}

QCoro::Task<void> InvitePosterPage::saveImage() {
    // Rendered before the first suspension, while the page is known to exist. After the await no
    // member is used, so closing the page meanwhile does no harm.
    const std::optional<QByteArray> bytes = poster_->renderPng();
    if (!bytes) co_return;
    QCoro::Task<std::optional<QUrl>> saving = picker().saveFile(invitePosterFileName(overview_.code), *bytes);
    const std::optional<QUrl> saved = co_await std::move(saving);
    // No returned URL means nothing to announce.
    if (saved) dialogs().showBanner(qs(currentAppLocalizations().inviteImageSaved()), BannerLevel::success);
}

void InvitePosterPage::copyLink() {
    // Copied out first, so the operation does not depend on the page.
    const QString link = qs(overview_.link);
    run([link]() -> QCoro::Task<void> {
        // Nothing is awaited here; the co_return is what makes the lambda a coroutine of the type
        // run expects.
        copyInviteText(link);
        co_return;
    });
}

void InvitePosterPage::copyCode() {
    const QString code = qs(overview_.code);
    run([code]() -> QCoro::Task<void> {
        copyInviteText(code);
        co_return;
    });
}

void InvitePosterPage::share() {
    // No share sheet on this desktop: the text and the poster go on the clipboard as one item,
    // ready to paste into a chat.
    QPointer<InvitePosterPage> self(this);
    run([self]() -> QCoro::Task<void> {
        // One check is enough, as nothing below suspends.
        if (!self) co_return;
        const QString text = qs(inviteShareText(currentAppLocalizations(), self->overview_));
        const std::optional<QByteArray> png = self->poster_->renderPng();
        auto* data = new QMimeData;
        data->setText(text);
        // If the poster does not encode, the text is still shared alone.
        if (png) data->setData("image/png", *png);
        // The clipboard takes ownership of the data, so it must not be deleted here. Text and
        // picture share one object because a second call would replace the first content.
        QGuiApplication::clipboard()->setMimeData(data);
        dialogs().showBanner(qs(currentAppLocalizations().copySuccess()), BannerLevel::info);
        co_return;
    });
}

} // namespace orbelle
