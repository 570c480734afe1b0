// A text drawn as a QR code on a white rounded square with a four-module quiet zone, optionally with
// a logo over its centre (which asks for the higher correction level). A text too long for any
// code is shown as selectable text instead.
#pragma once

#include "app/common/qr_matrix.h"
#include "vessa_ui/foundation/kit_accessible.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace orbelle {

class QrCodeView : public QWidget, public vessa::KitAccessible {
public:
    // `size`: the widest the square may be, in logical px. The view takes the logo as a child.
    QrCodeView(QString data, double size, QWidget* logo = nullptr, QWidget* parent = nullptr);

    const QString& data() const { return data_; }
    // None when the text did not fit.
    const std::optional<QrMatrix>& matrix() const { return matrix_; }
    // The square the code is drawn in, in widget coordinates.
    QRectF square() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    vessa::KitAccessibleInfo accessibleInfo() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLogo();

    QString data_;
    double size_;
    QPointer<QWidget> logo_;
    std::optional<QrMatrix> matrix_;
};

} // namespace orbelle
