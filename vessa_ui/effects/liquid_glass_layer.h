#pragma once
// Inside the kit: one glass pane as the capture and the renderer see it. Owners paint it through
// LiquidGlassPane; the host finds every live layer and hands it its captured backdrop.
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/effects/liquid_glass_style.h"
#include "vessa_ui/effects/liquid_glass_values.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <optional>

class QWidget;

namespace vessa {

// What a capture handed a pane: its atlas and where its slots are.
struct LiquidGlassPublished {
    QImage atlas;
    QRect slot;
    LiquidGlassPlacement placement;
    bool haze = false;
    QRect hazeSlot;
    LiquidGlassPlacement hazePlacement;
    QColor veil = QColor(0, 0, 0, 0);
    QPainter::CompositionMode blend = QPainter::CompositionMode_SourceOver;
    LiquidGlassStyle style; // effective, after the quality and steady-frost rules
    double devicePixelRatio = 1;
    int level = 0;
};

class LiquidGlassLayer {
public:
    explicit LiquidGlassLayer(QWidget* owner);
    ~LiquidGlassLayer();
    LiquidGlassLayer(const LiquidGlassLayer&) = delete;
    LiquidGlassLayer& operator=(const LiquidGlassLayer&) = delete;

    QWidget* owner() const { return owner_; }

    // The description the owner painted last, in the owner's coordinates.
    QRectF bounds;
    QTransform paintTransform; // painter world transform at paint: pane space -> owner space
    BorderRadius radii;
    std::optional<QPainterPath> gooPath;
    LiquidGlassGooValues gooValues{};
    LiquidGlassStyle style;
    LiquidGlassGlow glow;
    std::optional<QRectF> hold;
    std::optional<double> holdFrost;
    bool steadyFrost = false;
    std::optional<LiquidGlassRim> rim;
    const void* group = nullptr;
    quint64 paintSerial = 0;

    // Placement memories of the clear and the haze capture; kept only while held.
    std::optional<LiquidGlassPlacement> clearMemory, hazeMemory;

    int stamp = -1;
    std::optional<LiquidGlassPublished> published;

    // The pane space -> host space transform now.
    QTransform transformTo(const QWidget* host) const;
    // The 23 values for the current bounds.
    LiquidGlassCaptureValues captureValues(const QTransform& toHost) const;
    LiquidGlassFloats floats(const QTransform& toHost) const;

    // Drops the rendered picture.
    void holdPicture(std::nullptr_t) { picture_ = QImage(); }
    // Drops the picture, the last key and what the capture handed over.
    void dropCaptured();
    // Stores a capture's result and renders from it when its key changed. Returns whether it did.
    bool captureFrom(const LiquidGlassPublished& published, int generation, const QTransform& toHost);

    // The owner's paint reached this pane: on screen, while a capture replays the tree, or while
    // panes are suppressed.
    void paint(QPainter* painter);

    const QImage& picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull(); }
    QPainter::CompositionMode pictureBlend() const {
        return published ? published->blend : QPainter::CompositionMode_SourceOver;
    }
    // How many times the pane was rendered from a capture and as frost (tests count them).
    int renderCount() const { return renders_; }
    int frostRenderCount() const { return frostRenders_; }

    // Every live layer, oldest first.
    static const std::vector<LiquidGlassLayer*>& all();

private:
    bool renderPicture(const QTransform& toHost);
    void drawPicture(QPainter* painter) const;
    const QImage& frostImage(bool overCapture, double scale);
    const QImage& filteredSlot(bool haze);
    QPainterPath shapePath() const;
    const QImage& shapeMask(const QSize& size, double scale);
    bool isCurrentFor(const LiquidGlassHost* host, const QTransform& toHost) const;

    QWidget* owner_;
    QImage picture_;
    double pictureScale_ = 1;
    // The last capture key: atlas, goo path, blend mode and the float list.
    qint64 keyAtlas_ = 0;
    std::optional<QPainterPath> keyGoo_;
    QPainter::CompositionMode keyBlend_ = QPainter::CompositionMode_SourceOver;
    LiquidGlassFloats keyFloats_{};
    double keyScale_ = 0;
    bool hasKey_ = false;
    // The frost picture and its key.
    struct FrostKey {
        QSizeF size;
        BorderRadius radii;
        std::optional<QPainterPath> goo;
        LiquidGlassStyle style;
        std::optional<LiquidGlassRim> rim;
        bool overCapture = false;
        double scale = 0;
        bool operator==(const FrostKey&) const = default;
    };
    QImage frost_;
    std::optional<FrostKey> frostKey_;
    // The pane's shape as a soft-edged mask of its picture.
    struct MaskKey {
        QSize size;
        QSizeF bounds;
        BorderRadius radii;
        std::optional<QPainterPath> goo;
        double scale = 0;
        bool operator==(const MaskKey&) const = default;
    };
    QImage mask_;
    std::optional<MaskKey> maskKey_;
    // The slots of the atlas with the colour matrix applied, per capture.
    struct Filtered {
        QImage image;
        qint64 atlas = 0;
        QRect slot;
        double saturation = 0, exposure = 0;
    };
    Filtered filtered_[2];
    int renders_ = 0;
    int frostRenders_ = 0;
};

// The replay of one capture record, while it walks the widget tree.
struct LiquidGlassReplay {
    const LiquidGlassLayer* target = nullptr;
    int generation = -1;
    QImage* scratch = nullptr;
    bool stopped = false;
    QImage snapshot;
    QColor pending = QColor(0, 0, 0, 0);
    QColor veilAtStop = QColor(0, 0, 0, 0);
};
LiquidGlassReplay* liquidGlassActiveReplay();
void setLiquidGlassActiveReplay(LiquidGlassReplay* replay);

// The generation counter: +1 at every capture and whenever a host releases its layer.
int liquidGlassGeneration();
int advanceLiquidGlassGeneration();
// Raised by LiquidGlass::withoutPanes: suppressed panes add nothing.
int liquidGlassSuppression();
void raiseLiquidGlassSuppression();
void lowerLiquidGlassSuppression();

// The style the capture works with: in standard quality haze and spread give way to one blur;
// steady frost keeps its size on screen under a scale of s.
LiquidGlassStyle liquidGlassEffectiveStyle(const LiquidGlassStyle& style, LiquidGlassQuality quality,
                                           bool steadyFrost, double scale);

// Fades and veils register themselves so the capture can find them.
void registerLiquidGlassWrapper(QWidget* wrapper);
void unregisterLiquidGlassWrapper(QWidget* wrapper);
const std::vector<QWidget*>& liquidGlassWrappers();

} // namespace vessa
