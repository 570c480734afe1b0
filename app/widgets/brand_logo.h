// The brand mark, decoded at the width it is shown at.
#pragma once

#include <QImage>
#include <QWidget>

namespace orbelle {

inline const QString kBrandLogoAsset = QStringLiteral("assets/images/orbelle-mark-3d.webp");

// The device pixel ratio pictures are decoded for: the nearest MediaQuery's when there is one,
// else the widget's screen's.
double pictureDevicePixelRatio(const QWidget* widget);

// A `size` × `size` box with the mark fitted inside (contain). Hidden from screen readers: the
// mark stands beside the product's name wherever it appears.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(double size, QWidget* parent = nullptr);

    double logoSize() const { return size_; }
    // The width the current picture was decoded at (0 before the first decode).
    int decodedWidth() const { return image_.width(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshPicture();

    double size_;
    QImage image_;
};

} // namespace orbelle
