/*
 * Builds a rich-text agreement paragraph that reports its link presses through a callback, and a
 * pill-shaped badge painted behind an icon and a label. The paragraph keeps its three strings
 * because its colours are written into the HTML, so a theme change means building the text again.
 */
#include "app/features/platform_auth_page_parts.h"

#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace orbelle {

AgreementText::AgreementText(QString agreement, QString terms, QString privacy,
                             std::function<void(const QString&)> open, QWidget* parent)
    : QLabel(parent), agreement_(std::move(agreement)), terms_(std::move(terms)),
      privacy_(std::move(privacy)) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label emits linkActivated only because opening external links is off. Just the two known
    // page names are passed on; another link does nothing.
    connect(this, &QLabel::linkActivated, this, [open = std::move(open)](const QString& link) {
        if (link == "protocol" || link == "privacypolicy") open(link);
    });
    restyle();
}

bool AgreementText::event(QEvent* event) {
    if (platformRestyleEvent(event)) restyle();
    return QLabel::event(event);
}

void AgreementText::restyle() {
    const vessa::TextStyle style = vessa::AppTextStyle::footnote.of(this, false);
    const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
    setFont(style.toFont());
    // The strings are escaped because the label reads them as HTML: a "&" or "<" in a translation
    // shows as typed. The several-argument arg() fills all places in one pass, so a "%1" inside a
    // string is not replaced in turn.
    const auto link = [&](const char* page, const QString& text) {
        return QStringLiteral(
                   "<a href=\"%1\" style=\"color:%2; text-decoration:none; font-weight:600\">%3</a>")
            .arg(QLatin1String(page), scheme.primary.name(), text.toHtmlEscaped());
    };
    setText(QStringLiteral("<span style=\"color:%1\">%2</span> %3 \u00b7 %4")
                .arg(scheme.onSurfaceVariant.name(), agreement_.toHtmlEscaped(), link("protocol", terms_),
                     link("privacypolicy", privacy_)));
}

AuthBadge::AuthBadge(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName("platform-invite-autofilled");
    const vessa::ColorScheme& scheme = vessa::Theme::of(parent).colorScheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    auto* icon = new vessa::GlyphIcon(PlatformAuthGlyphs::key(), this);
    icon->setIconSize(12);
    icon->setColor(scheme.onTertiaryContainer);
    row->addWidget(icon);
    auto* label = new vessa::Text(text, this);
    vessa::TextStyle style = vessa::AppTextStyle::caption2.of(this, true);
    style.color = scheme.onTertiaryContainer;
    label->setStyle(style);
    row->addWidget(label);
}

void AuthBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A radius of half the height makes the ends full half circles: 12 for a badge 24 high.
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(path, vessa::Theme::of(this).colorScheme().tertiaryContainer);
}

} // namespace orbelle
