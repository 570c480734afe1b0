/*
 * Paints a panel in layers: the fill in the widget's own paint event, the content as child
 * widgets, and the shape's side in a transparent child overlay kept above them. The setters store
 * a value and derive the widget mask and the drop-shadow effect from the stored state again; a
 * theme or parent change does the same and also renews the text style. The focus ring reuses the
 * overlay, but takes its state from the application's focus changes.
 */
#include "vessa_ui/controls/surface.h"

#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

namespace vessa {

namespace {
// Paints a shape's side over the content of its parent.
class ShapeOverlay : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;
    // Presses must reach the content underneath, and the parts the painter leaves alone must stay
    // see-through, since the overlay covers its whole parent.
    ShapeOverlay(QWidget* parent, Painter painter) : QWidget(parent), painter_(std::move(painter)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painter_(p, QRectF(rect()));
    }

private:
    // Captures the owning widget, which is also the parent that deletes this overlay.
    Painter painter_;
};
} // namespace

Surface::Surface(QWidget* parent) : QWidget(parent) {
    borderOverlay_ = new ShapeOverlay(this, [this](QPainter& p, const QRectF& r) {
        if (shape_) shape_->paint(&p, r);
    });
    // Shown only while there is a side to paint: a visible overlay takes a paint event (and a
    // painter) whenever anything beneath it repaints, such as an animation inside the surface.
    borderOverlay_->hide();
    // The base constructor has already taken the parent, before this class's event() could react,
    // so the first style is applied here.
    applyTextStyle();
}

void Surface::setColor(const std::optional<QColor>& color) {
    if (color == color_) return;
    color_ = color;
    // A shadow needs a colour as well as an elevation, so setting or clearing the colour can add
    // or remove it.
    applyClipAndShadow();
    update();
}

void Surface::setShape(const std::optional<AppShape>& shape) {
    if (shape == shape_) return;
    shape_ = shape;
    applyClipAndShadow();
    update();
    // An empty shape or one without a side hides the overlay again.
    borderOverlay_->setVisible(shape_ && !shape_->side().isNone());
    borderOverlay_->update();
}

void Surface::setClipBehavior(Clip clip) {
    clip_ = clip;
    applyClipAndShadow();
}

void Surface::setElevation(double elevation) {
    elevation_ = elevation;
    applyClipAndShadow();
}

void Surface::setShadowColor(const std::optional<QColor>& color) {
    shadowColor_ = color;
    applyClipAndShadow();
}

void Surface::setAbsorbHits(bool absorb) {
    absorbHits_ = absorb;
}

bool Surface::clipsContent() const {
    // Every mode other than none gives the same mask.
    return shape_ && clip_ != Clip::none;
}
bool Surface::hasPhysicalLayer() const {
    return color_ && elevation_ > 0;
}

void Surface::applyTextStyle() {
    const TextStyle style = AppTextStyle::subheadline.of(this);
    if (!textStyle_)
        textStyle_ = new DefaultTextStyle(DefaultTextStyleData{.style = style}, this);
    else
        textStyle_->setStyle(style);
    setFont(style.toFont());
    QPalette pal = palette();
    // A style without a colour leaves the palette's present text colours in place.
    if (style.color) {
        pal.setColor(QPalette::WindowText, *style.color);
        pal.setColor(QPalette::Text, *style.color);
    }
    setPalette(pal);
}

void Surface::applyClipAndShadow() {
    // The mask is a polygon in whole pixels, built from the current size, so it has to be built
    // again after each resize.
    if (clipsContent())
        setMask(QRegion(shape_->outerPath(QRectF(rect())).toFillPolygon().toPolygon()));
    else
        clearMask();

    if (hasPhysicalLayer()) {
        auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsDropShadowEffect(this);
            setGraphicsEffect(effect);
        }
        QColor shadow = shadowColor_ ? *shadowColor_ : Theme::of(this).colorScheme().shadow;
        shadow.setAlphaF(shadow.alphaF() * 0.3f);
        effect->setColor(shadow);
        // Elevation 4 gives a blur radius of 8 and an offset of 2 downwards.
        effect->setBlurRadius(elevation_ * 2.0);
        effect->setOffset(0, elevation_ / 2.0);
    } else if (graphicsEffect()) {
        // Qt deletes the installed effect here, so no pointer to it may be kept.
        setGraphicsEffect(nullptr);
    }
}

void Surface::keepOverlayOnTop() {
    // The null check matters during construction: adding the overlay itself raises ChildAdded
    // before the member is assigned.
    if (borderOverlay_) borderOverlay_->raise();
}

bool Surface::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == Theme::changeEventType() || type == QEvent::ParentChange) {
        applyTextStyle();
        // Without its own shadow colour the surface uses the scheme's, which may just have
        // changed.
        applyClipAndShadow();
    } else if (type == QEvent::ChildAdded) {
        keepOverlayOnTop();
    }
    return QWidget::event(event);
}

void Surface::paintEvent(QPaintEvent*) {
    if (!color_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (shape_)
        p.fillPath(shape_->outerPath(QRectF(rect())), *color_);
    else
        p.fillRect(rect(), *color_);
}

void Surface::resizeEvent(QResizeEvent* event) {
    borderOverlay_->setGeometry(rect());
    keepOverlayOnTop();
    // Only the mask depends on the size; an unclipped surface has nothing to derive again.
    if (clipsContent()) applyClipAndShadow();
    QWidget::resizeEvent(event);
}

// A hit on the empty part of an absorbing surface stops here instead of reaching its parents.
void Surface::mousePressEvent(QMouseEvent* e) {
    absorbHits_ ? e->accept() : e->ignore();
}
void Surface::mouseReleaseEvent(QMouseEvent* e) {
    absorbHits_ ? e->accept() : e->ignore();
}
void Surface::mouseMoveEvent(QMouseEvent* e) {
    absorbHits_ ? e->accept() : e->ignore();
}
void Surface::mouseDoubleClickEvent(QMouseEvent* e) {
    absorbHits_ ? e->accept() : e->ignore();
}

FocusRing::FocusRing(const AppShape& shape, QWidget* parent) : QWidget(parent), shape_(shape) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    overlay_ = new ShapeOverlay(this, [this](QPainter& p, const QRectF& r) {
        // The scheme is read at paint time, so the ring takes the theme in force at each repaint.
        if (focused_) shape_.withSide(focusRingSide(Theme::of(this).colorScheme())).paint(&p, r);
    });
    connect(qApp, &QApplication::focusChanged, this, &FocusRing::onFocusChanged);
}

void FocusRing::setChild(QWidget* child) {
    layout()->addWidget(child);
    overlay_->raise();
}

void FocusRing::onFocusChanged(QWidget*, QWidget* now) {
    // A null `now` means that no widget of the application has focus, which turns the ring off.
    // Focus moving between two widgets inside changes nothing and causes no repaint.
    const bool inside = now && (now == this || isAncestorOf(now));
    if (inside == focused_) return;
    focused_ = inside;
    overlay_->update();
}

bool FocusRing::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded && overlay_) overlay_->raise();
    return QWidget::event(event);
}

void FocusRing::resizeEvent(QResizeEvent* event) {
    // The overlay is not in the layout, so its geometry is set by hand.
    overlay_->setGeometry(rect());
    overlay_->raise();
    QWidget::resizeEvent(event);
}

} // namespace vessa
