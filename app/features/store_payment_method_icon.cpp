// The icon of a payment method: its short text, one of our bundled pictures, a downloaded picture
// or the default payment glyph.
#include "app/features/store_payment_widgets.h"

#include "app/common/utf8.h"
#include "app/widgets/asset_image.h"
#include "app/widgets/target_icon.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

namespace orbelle {
namespace {

// Built on the first call and shared by the icons that fall back to it.
vessa::GlyphPtr paymentGlyph() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M3.5 6.5h17v11h-17z", "M3.5 10h17", "M7 14.5h4"});
    return glyph;
}

} // namespace

// Maps an icon path from the service to a bundled picture. The result is a PNG even for an SVG
// path: "/assets/payment-icons/paypal.svg" becomes "assets/images/payment-icons/paypal.png". A
// name outside the list gives nullopt and is later treated as a remote picture.
std::optional<QString> storeBundledPaymentIcon(const std::string& icon) {
    static const QRegularExpression pattern(
        "^/?assets/payment-icons/(alipay|bank-card|crypto|paypal|stripe|usdt|wechat)\\.(?:png|svg)$");
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(icon));
    if (!match.hasMatch()) return std::nullopt;
    return "assets/images/payment-icons/" + match.captured(1) + ".png";
}

std::string storeResolvedIconUrl(const std::string& icon, const std::string& websiteOrigin,
                                 const std::string& apiOrigin) {
    const QUrl url(QString::fromStdString(icon));
    // An absolute URL is used as it is; only a relative one needs an origin, the website's first
    // and the API's when that is empty.
    if (!url.scheme().isEmpty()) return icon;
    std::string origin = websiteOrigin.empty() ? apiOrigin : websiteOrigin;
    if (origin.empty()) return icon;
    // Without the closing slash, resolving "a.png" against an origin ending in "/shop" would
    // replace "shop" instead of looking inside it.
    const QUrl base(QString::fromStdString(origin.back() == '/' ? origin : origin + "/"));
    return base.resolved(url).toString().toStdString();
}

// Tries the forms from cheapest to dearest: glyph for an empty icon, short text, bundled picture,
// remote picture. Each result sits in a 40 by 40 holder owned by `parent`, so rows line up
// whichever form was used.
QWidget* storePaymentMethodIcon(const PlatformPaymentMethod& method, const std::string& websiteOrigin,
                                const std::string& apiOrigin, QWidget* parent) {
    const std::string icon = trim(method.icon);
    auto* holder = new QWidget(parent);
    holder->setFixedSize(40, 40);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Takes its parent as an argument because CommonTargetIcon also receives it, as its fallback.
    const auto glyphFallback = [](QWidget* p) -> QWidget* {
        auto* glyph = new vessa::GlyphIcon(paymentGlyph(), p);
        glyph->setIconSize(26);
        glyph->setObjectName("store-method-glyph");
        return glyph;
    };
    if (icon.empty()) {
        layout->addWidget(glyphFallback(holder), 0, Qt::AlignCenter);
        return holder;
    }
    // The size counts UTF-16 units, so an emoji made of two surrogate pairs still fits in 4. The
    // slash test keeps a short path such as "/p" from being shown as text.
    if (QString::fromStdString(icon).size() <= 4 && icon.find('/') == std::string::npos) {
        auto* mark = new vessa::Text(QString::fromStdString(icon), holder);
        mark->setStyle(vessa::AppTextStyle::title2.of(holder));
        mark->setObjectName("store-method-mark");
        layout->addWidget(mark, 0, Qt::AlignCenter);
        return holder;
    }
    if (std::optional<QString> bundled = storeBundledPaymentIcon(icon)) {
        const QImage image = assetImage(*bundled, 80);
        if (image.isNull()) {
            layout->addWidget(glyphFallback(holder), 0, Qt::AlignCenter);
            return holder;
        }
        auto* picture = new QWidget(holder);
        picture->setObjectName("store-method-bundled");
        picture->setProperty("asset", *bundled);
        picture->setFixedSize(40, 40);
        struct Painter : QObject {
            QImage image;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() != QEvent::Paint) return false;
                auto* w = static_cast<QWidget*>(o);
                QPainter painter(w);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // Fits the picture inside the square and centres it: an 80 by 40 image becomes 40
                // by 20 and is drawn 10 pixels down.
                const QSizeF size = QSizeF(image.size()).scaled(QSizeF(40, 40), Qt::KeepAspectRatio);
                painter.drawImage(QRectF(QPointF((40 - size.width()) / 2, (40 - size.height()) / 2), size),
                                  image);
                // Returning true ends the paint event here, so the plain widget's own handler does
                // not run.
                return true;
            }
        };
        auto* painter = new Painter;
        painter->image = image;
        // The filter is owned by the widget it paints, so the two go away together.
        painter->setParent(picture);
        picture->installEventFilter(painter);
        layout->addWidget(picture);
        return holder;
    }
    auto* remote =
        new CommonTargetIcon(storeResolvedIconUrl(icon, websiteOrigin, apiOrigin), glyphFallback, holder);
    remote->setFixedSize(40, 40);
    remote->setObjectName("store-method-remote");
    layout->addWidget(remote);
    return holder;
}

} // namespace orbelle
