/*
 * Encodes the text once on construction, and whether that gave a matrix settles what the widget is
 * from then on. With a matrix it paints a white rounded square, the dark modules and a pad for the
 * optional logo, a child widget. Without one it shows the text through a layout, and painting and
 * logo placement return early. Painting and logo placement both start from square(), so the pad
 * and the logo stay aligned.
 */
#include "app/widgets/qr_code_view.h"

#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbelle {

namespace {

constexpr double kCornerRadius = 16;
// Share of the square's side: a side of 200 gives a pad of 32, and the padding leaves 24 for the
// logo.
constexpr double kLogoShare = 0.16;
constexpr double kLogoPadRadius = 8;
constexpr double kLogoPadding = 4;
// Counted in modules on each side, so it scales with the code.
constexpr int kQuietZone = 4;

} // namespace

QrCodeView::QrCodeView(QString data, double size, QWidget* logo, QWidget* parent)
    : QWidget(parent), data_(std::move(data)), size_(size), logo_(logo) {
    matrix_ = QrMatrix::encode(data_.toStdString(), logo != nullptr);
    vessa::installKitAccessibility();
    setAccessibleName(data_);
    if (!matrix_) {
        // Too long for a code: the text itself, so it can still be copied.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        const QWidget* context = parent ? parent : this;
        auto* text = new vessa::SelectableText(
            {.data = data_,
             .style = vessa::AppTextStyle::body.of(context).withColor(vessa::colorScheme(context).onSurface),
             .textAlign = vessa::TextAlign::center},
            this);
        text->setObjectName(QStringLiteral("qr-code-text"));
        layout->addWidget(text);
        if (logo) {
            logo->setParent(this); // owned either way
            logo->hide();
        }
        return;
    }
    setObjectName(QStringLiteral("qr-code"));
    if (logo) {
        logo->setParent(this);
        // Mouse events over the logo go to this view instead.
        logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        logo->show();
    }
}

// The largest centred square that fits, no larger than size_: a size of 200 in a 300 by 180 widget
// gives a side of 180 at (60, 0).
QRectF QrCodeView::square() const {
    const double side = std::max(0.0, std::min({size_, double(width()), double(height())}));
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

QSize QrCodeView::sizeHint() const {
    if (!matrix_) return QWidget::sizeHint();
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

int QrCodeView::heightForWidth(int width) const {
    if (!matrix_) return QWidget::heightForWidth(width);
    return static_cast<int>(std::ceil(std::min(size_, double(width))));
}

vessa::KitAccessibleInfo QrCodeView::accessibleInfo() const {
    return {.role = matrix_ ? QAccessible::Graphic : QAccessible::StaticText};
}

void QrCodeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The logo has no layout to place it, so it has to follow each resize here.
    placeLogo();
}

void QrCodeView::placeLogo() {
    if (!logo_ || !matrix_) return;
    const QRectF sq = square();
    const double box = sq.width() * kLogoShare;
    const QRectF inner = QRectF(sq.center().x() - box / 2, sq.center().y() - box / 2, box, box)
                             .adjusted(kLogoPadding, kLogoPadding, -kLogoPadding, -kLogoPadding);
    // Contained: the logo keeps its own proportions inside the padded box.
    QSizeF wanted = logo_->sizeHint().isValid() ? QSizeF(logo_->sizeHint()) : inner.size();
    // A side under 50 makes the pad smaller than its padding, so the negative size is raised to
    // zero before scaling.
    wanted.scale(inner.size().expandedTo({0, 0}), Qt::KeepAspectRatio);
    const QRectF at(inner.center().x() - wanted.width() / 2, inner.center().y() - wanted.height() / 2,
                    wanted.width(), wanted.height());
    logo_->setGeometry(at.toRect());
}

void QrCodeView::paintEvent(QPaintEvent*) {
    if (!matrix_) return;
    const QRectF sq = square();
    if (sq.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(vessa::roundedSuperellipsePath(sq, vessa::AppRadius::all(kCornerRadius)), Qt::white);

    // A 21-module code spans 29 with both margins, so a side of 290 gives modules of 10.
    const double edge = sq.width() / (matrix_->size() + 2 * kQuietZone);
    QPainterPath dark;
    dark.setFillRule(Qt::WindingFill);
    for (int y = 0; y < matrix_->size(); ++y)
        for (int x = 0; x < matrix_->size(); ++x)
            if (matrix_->isDark(x, y))
                dark.addRect(QRectF(sq.left() + (x + kQuietZone) * edge, sq.top() + (y + kQuietZone) * edge,
                                    edge, edge));
    // Squares that touch would show hairline seams when antialiased one by one.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(dark, QColor(0xFF000000u));
    painter.setRenderHint(QPainter::Antialiasing);

    // The pad is painted over the modules, and the child logo appears above it. Its box must match
    // the one in placeLogo().
    if (logo_) {
        const double box = sq.width() * kLogoShare;
        const QRectF pad(sq.center().x() - box / 2, sq.center().y() - box / 2, box, box);
        painter.fillPath(vessa::roundedSuperellipsePath(pad, vessa::AppRadius::all(kLogoPadRadius)),
                         Qt::white);
    }
}

} // namespace orbelle
