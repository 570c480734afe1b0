#pragma once
// Transient banners at the top of the window. One BannerHost wraps the app's content; any widget
// below it reaches it with BannerHost::maybeOf and calls show(). The host queues messages (errors
// first, at most 8 waiting), merges repeats into what is shown or waiting, shows up to three stacked
// (or one), hides each after its level's time and pauses every timer while a banner is dragged.
// Banners drop in on a spring, leave over 170 ms and can be tapped (when they carry an action) or
// swiped up.
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vessa {

class AnimationController;
class BannerHost;
class DragGestureRecognizer;
class KitTimer;
class LiquidGlassPane;
class TapGestureRecognizer;
class TextPainter;

enum class BannerLevel { info, success, warning, error };

// How long a banner of `level` stays: 3 s for info and success, 5 s for warnings, 6 s for errors.
std::chrono::milliseconds bannerDisplayTime(BannerLevel level);
// The banner's fill: none for info (the surface's own colour), else the level's container colour.
std::optional<QColor> bannerFillOf(BannerLevel level, const ColorScheme& scheme);
// The text colour on that fill.
QColor bannerContentOf(BannerLevel level, const ColorScheme& scheme);

struct BannerMessage {
    int id = 0;
    QString text;
    BannerLevel level = BannerLevel::info;
    std::function<void()> onTap;

    // The level's time, at least 6 s when the banner carries an action.
    std::chrono::milliseconds duration() const;
    // Same text at the same level.
    bool repeats(const BannerMessage& other) const { return text == other.text && level == other.level; }
};

struct BannerEntry {
    BannerMessage message;
    // False once the banner is leaving.
    bool visible = true;
};

// The geometry and drag rules of the banner layer, as pure functions.
namespace banner_rules {
// The layer's top edge: the top safe area plus the host's inset, at least 8.
double layerTop(double safeAreaTop, double topInset);
// A banner's width in a layer `availableWidth` wide: 16 less, at most 556.
double bannerWidth(double availableWidth);
// Where a banner dragged by `distance` stands: upwards one to one, downwards on a rubber band that
// never reaches 40.
double dragOffset(double distance);
// Whether a drag released at `velocity` (px/s, negative up) with the banner at `offset` dismisses it:
// a fling up at 700 px/s or more, or dragged up by half of (top + height).
bool dismisses(double velocity, double offset, double top, double height);
} // namespace banner_rules

// One banner on screen. The host creates, places and deletes it.
class Banner : public QWidget, public PointerParticipant, public KitAccessible {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onExited;
        std::function<void()> onDismiss;
        std::function<void()> onTap; // unset when the message has no action
        std::function<void(bool)> onDragging;
    };

    Banner(const BannerMessage& message, bool stacked, Callbacks callbacks, QWidget* parent);
    ~Banner() override;

    int id() const { return id_; }
    // The message shown: a repeat refreshes it in place.
    void setMessage(const BannerMessage& message, Callbacks callbacks);
    // False starts the exit.
    void setShowing(bool showing);
    bool isShowing() const { return showing_; }
    bool isDragging() const { return dragging_; }
    // The layer's top edge, which the dismiss threshold uses.
    void setLayerTop(double top) { layerTop_ = top; }

    // 0 above its place, 1 in place; the vertical drag offset; the stacked fade.
    double drop() const;
    double dragValue() const;
    double fade() const;
    // The surface's height at `width` (at least 52).
    double surfaceHeight(double width) const;
    // Margin around the surface left for its shadow.
    static constexpr int shadowMargin = 12;
    QRectF surfaceRect() const;
    QString text() const;
    bool usesGlass() const { return glass_; }

    // Drag steps as the gesture gives them; public for the host's tests and for a pointer-less caller.
    void dragStart();
    void dragUpdate(double primaryDelta);
    void dragEnd(double velocity);

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    KitAccessibleInfo accessibleInfo() const override;
    void accessiblePress() override;

Q_SIGNALS:
    void motionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void settle(AnimationController* controller, double from, double to, double velocity = 0);
    void exit();

    int id_;
    BannerLevel level_;
    bool stacked_;
    Callbacks callbacks_;
    bool showing_ = true;
    bool exiting_ = false;
    bool exited_ = false;
    QMetaObject::Connection exitValue_, exitStatus_;
    bool dragging_ = false;
    double dragDistance_ = 0;
    double layerTop_ = 8;
    bool glass_ = false;
    AnimationController* drop_ = nullptr;
    AnimationController* drag_ = nullptr;
    AnimationController* fade_ = nullptr;
    std::map<AnimationController*, double> settleTargets_;
    QString text_;
    std::unique_ptr<TextPainter> label_;
    std::unique_ptr<LiquidGlassPane> pane_;
    std::unique_ptr<DragGestureRecognizer> dragRecognizer_;
    std::unique_ptr<TapGestureRecognizer> tapRecognizer_;
};

class BannerHost : public QWidget {
    Q_OBJECT
public:
    explicit BannerHost(QWidget* parent = nullptr);
    ~BannerHost() override;

    // The app content; the host takes it and lays it over its whole area.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // Up to three banners at once in a column (true) or one at a time.
    void setStacked(bool stacked);
    bool stacked() const { return stacked_; }
    // Added to the top safe area (the overlay's top offset).
    void setTopInset(double inset);

    // The nearest host at or above `context`, or none.
    static BannerHost* maybeOf(const QWidget* context);

    using QWidget::show;
    // Queues `message` (empty text is ignored); a repeat of a shown or waiting banner merges into it.
    void show(const QString& message, BannerLevel level = BannerLevel::info,
              std::function<void()> onTap = {});

    // Newest first, leaving banners included.
    const std::vector<BannerEntry>& entries() const { return entries_; }
    std::vector<BannerEntry> visibleEntries() const;
    const std::deque<BannerMessage>& queue() const { return queue_; }
    std::optional<int> draggingId() const { return draggingId_; }
    bool isSettled(int id) const { return settled_.contains(id); }
    bool hasTimers(int id) const;
    Banner* bannerOf(int id) const;
    double layerTop() const;

Q_SIGNALS:
    void entriesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool merge(const BannerMessage& message);
    void trimBuffer();
    void processQueue();
    void startTimers(const BannerMessage& message);
    void cancelTimersOf(int id);
    void cancelTimers();
    void resumeTimers();
    void hide(int id);
    void remove(int id);
    void dismiss(int id);
    void setDragging(int id, bool dragging);
    void setEntries(std::vector<BannerEntry> entries);
    Banner::Callbacks callbacksFor(const BannerMessage& message);
    void syncBanners();
    void layoutBanners();

    QWidget* child_ = nullptr;
    bool stacked_ = false;
    double topInset_ = 0;
    bool disposing_ = false;
    std::vector<BannerEntry> entries_;
    std::deque<BannerMessage> queue_;
    std::map<int, std::unique_ptr<KitTimer>> hideTimers_, settleTimers_;
    std::set<int> settled_;
    int nextId_ = 0;
    std::optional<int> draggingId_;
    std::map<int, QPointer<Banner>> banners_;
};

} // namespace vessa
