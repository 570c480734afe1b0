#pragma once
// Where glass gets its backdrop: the scope that switches glass on and picks a quality, the host
// that captures once per frame what lies behind every pane below it, and two wrappers the capture
// understands: a fade that panes see through and a veil folded into the panes' look.
#include "vessa_ui/effects/source_picture_effect.h"
#include "vessa_ui/foundation/scope.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

class Animation;
class LiquidGlassHostCapture;

enum class LiquidGlassQuality { standard, ultra };

// Switches glass on below its host widget and picks the capture quality.
class LiquidGlassScope : public Scope {
    Q_OBJECT
public:
    LiquidGlassScope(bool enabled, std::optional<LiquidGlassQuality> quality, QWidget* host);
    bool enabled() const { return enabled_; }
    std::optional<LiquidGlassQuality> quality() const { return quality_; }
    // Notifies the dependents when the value differs.
    void setEnabled(bool enabled);
    void setQuality(std::optional<LiquidGlassQuality> quality);

    // The nearest scope's `enabled`, false without one; registers `context` as a dependent.
    static bool of(const QWidget* context);
    // The nearest scope's quality; ultra without a scope or when it carries none.
    static LiquidGlassQuality qualityOf(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<LiquidGlassScope>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<LiquidGlassScope>::changeEventType(); }

private:
    bool enabled_;
    std::optional<LiquidGlassQuality> quality_;
};

// Captures the backdrop of every glass pane below it, once per repaint of its window, into shared
// atlas images. Only the outermost enabled host captures; the panes of inner hosts are served by
// it. The child fills the host.
class LiquidGlassHost : public QWidget {
    Q_OBJECT
public:
    explicit LiquidGlassHost(bool enabled = true, QWidget* parent = nullptr);
    ~LiquidGlassHost() override;

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    bool glassEnabled() const { return enabled_; }
    void setGlassEnabled(bool enabled);
    // Device pixels per logical pixel of the capture; the window's own ratio unless set.
    void setDevicePixelRatioOverride(std::optional<double> ratio);
    double captureDevicePixelRatio() const;

    // Whether this host captures: enabled, and no enabled host above it.
    bool isCapturing() const;
    // The outermost enabled host above or at `widget`, or none.
    static LiquidGlassHost* of(const QWidget* widget);

    // Runs one capture now (the window's repaint does this by itself; renderers that grab the
    // window call it first). Does nothing unless this host captures.
    void capture();

    // What the captures did, for tests and benchmarks.
    int captureCount() const { return captureCount_; }
    int levelCount() const;
    QImage atlas(int level) const;
    int lastGeneration() const { return lastGeneration_; }
    LiquidGlassQuality lastQuality() const { return lastQuality_; }

    // Asks for a capture on the next frame, repainting `owner` then.
    void requestCapture(QWidget* owner);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchWindow();
    void release();
    // Forgets panes deleted since the last capture.
    void pruneDeadPanes();

    bool enabled_;
    QWidget* child_ = nullptr;
    QPointer<QWidget> watchedWindow_;
    std::optional<double> ratioOverride_;
    std::unique_ptr<LiquidGlassHostCapture> captures_;
    int captureCount_ = 0;
    int lastGeneration_ = -1;
    LiquidGlassQuality lastQuality_ = LiquidGlassQuality::ultra;
    bool requestPending_ = false;
};

// The effect behind LiquidGlassFade: an opacity the capture sees through.
class LiquidGlassFadeEffect : public SourcePictureEffect {
    Q_OBJECT
public:
    using SourcePictureEffect::SourcePictureEffect;
    int alpha() const { return alpha_; }
    void setAlpha(int alpha);

protected:
    void draw(QPainter* painter) override;

private:
    int alpha_ = 255;
};

// Paints its children at an opacity; glass panes below it still see the whole backdrop behind the
// fade (they are faded with everything else). The fade paints nothing of its own; the child fills it.
class LiquidGlassFade : public QWidget {
    Q_OBJECT
public:
    explicit LiquidGlassFade(QWidget* parent = nullptr);
    ~LiquidGlassFade() override;

    void setChild(QWidget* child);
    // A fixed opacity, or one read from `animation` on every tick (replacing the previous one).
    void setOpacity(double opacity);
    void setOpacity(Animation* animation);
    // 0..255, from the opacity clamped to 0..1.
    int alpha() const;

    // Paints `paint` at `offset` with `alpha` (0..255): for widgets that fade their own content.
    static void push(QPainter* painter, const QPointF& offset, int alpha,
                     const std::function<void(QPainter*)>& paint);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    QWidget* child_ = nullptr;
    double opacity_ = 1.0;
    QPointer<Animation> animation_;
    QMetaObject::Connection connection_;
    LiquidGlassFadeEffect* effect_;
};

// A colour scrim over what lies before it; its children are painted over the scrim. Where it lies
// evenly over a pane's whole backdrop, the capture hands the colour to the pane instead of painting it.
class LiquidGlassVeil : public QWidget {
    Q_OBJECT
public:
    explicit LiquidGlassVeil(QWidget* parent = nullptr);
    ~LiquidGlassVeil() override;

    void setChild(QWidget* child);
    // None or a fully transparent colour paints nothing.
    void setColor(const std::optional<QColor>& color);
    std::optional<QColor> color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_ = nullptr;
    std::optional<QColor> color_;
};

} // namespace vessa
