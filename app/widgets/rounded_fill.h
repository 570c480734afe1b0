// A rounded rectangle in one colour behind whatever the widget holds. The colour is asked for at
// paint time, so a fill made before it joins its screen takes that screen's theme.
//
//   auto* card = new RoundedFill(16, [](const QWidget* w) { return vessa::colorScheme(w).surface; });
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace orbelle {

// Paints the widget's whole rectangle as an ellipse in `color`: a disc when it is square. For a widget
// whose paint is that disc under its children.
void paintDisc(QWidget* widget, const QColor& color);

class RoundedFill : public QWidget {
public:
    using Color = std::function<QColor(const QWidget*)>;
    // A negative radius rounds the shorter side fully: a pill, or a circle when square.
    RoundedFill(double radius, Color color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    Color color_;
};

} // namespace orbelle
