// What the scan page draws over the camera picture: everything outside the square scan window
// dimmed, a light sweeping round the window's border and a beam with a fading grid trail running
// down through it. Only the effect repaints per frame; the hint text is a widget of the page.
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace orbelle {

struct ScanEffectColors {
    QColor beam; // primary
    QColor core; // primaryFixed
    QColor glow; // inversePrimary
    QColor dim;  // scrim at 60 %
};

// Paints the dimming: the canvas minus the window, even-odd, in one fill.
void paintScannerOverlay(QPainter& painter, const QRectF& canvas, const QRectF& window, double radius,
                         const QColor& color);
// Paints the border light and the beam at effect value t.
void paintScanEffect(QPainter& painter, const QRectF& window, double radius, double t,
                     const ScanEffectColors& colors);

class ScanFrame : public QWidget {
public:
    explicit ScanFrame(QWidget* parent = nullptr);

    void setScanWindow(const QRectF& window);
    const QRectF& scanWindow() const { return window_; }
    // The effect's value, 0 to 1 per cycle.
    void setEffectValue(double t);
    double effectValue() const { return t_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF window_;
    double t_ = 0;
};

} // namespace orbelle
