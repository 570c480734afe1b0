#pragma once
// The kit's rule: a line of `thickness` centred in a box of `height`, in the hairline colour.
#include "vessa_ui/theme/app_shape.h"

#include <QWidget>

namespace vessa {

class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(double height = 16, double thickness = 1, QWidget* parent = nullptr);

    double lineHeight() const { return height_; }
    double thickness() const { return thickness_; }
    void setLineHeight(double height);
    void setThickness(double thickness);

    // onSurface at alpha 0.14.
    static QColor colorOf(const QWidget* context);
    // A solid hairline (width 0) of that colour, drawn inside the edge.
    static BorderSide createBorderSide(const QWidget* context);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
    double thickness_;
};

} // namespace vessa
