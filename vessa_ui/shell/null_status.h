#pragma once
// Loading, empty, no-results and error states. NullStatus is a centred block (illustration, title,
// optional description and actions) whose items fade in with a small stagger; EmptyIllustration
// paints a tinted backdrop shape, a glyph and a few accents entering with one of three
// choreographies; NullStatusSwitcher picks loading / empty / no results / content and cross-fades
// between them, optionally holding its page's arrival until the first data is there.
#include "vessa_ui/controls/glyph.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>

namespace vessa {

class AnimationController;
class ArrivalHold;
class KitTimer;
class ScrollView;
class Text;
class Theme;
class ThemeData;

// What an illustration shows: a glyph, in the error colour when `isError`.
class Illustration {
public:
    virtual ~Illustration() = default;
    virtual GlyphPtr glyph() const = 0;
    virtual bool isError() const { return false; }
};
using IllustrationPtr = std::shared_ptr<const Illustration>;

// The magnifier of the no-results state.
IllustrationPtr searchIllustration();

// 120 on a screen lower than 560, else 160.
double emptyIllustrationDimensionOf(const QWidget* context);

enum class IllustrationEntrance { spin, morph, orbit };
enum class IllustrationAccent { dot, ring, tile, plus, dash, wave };

struct AccentPlacement {
    IllustrationAccent kind;
    double dx, dy; // from the centre, in sides
    double size;   // in sides
    double rotation;
};
// The eight accent layouts.
const std::vector<std::vector<AccentPlacement>>& illustrationAccentLayouts();

namespace illustration_rules {
// The pose at controller value t: the backdrop's morph progress, scale and rotation; the glyph's
// opacity, fill, vertical offset (in sides) and scale.
struct Pose {
    double morph, scale, rotation;
    double opacity, fill, offsetY, glyphScale;
};
Pose poseAt(IllustrationEntrance entrance, double t);
// An accent's pose: radial factor, angle offset, scale and extra rotation.
struct AccentPose {
    double radial, angle, scale, rotation;
};
AccentPose accentAt(IllustrationEntrance entrance, double t, int index, int count);
} // namespace illustration_rules

// The random generator every illustration draws its choices from; tests seed it.
std::mt19937& illustrationRandom();

class EmptyIllustration : public QWidget {
    Q_OBJECT
public:
    EmptyIllustration(IllustrationPtr illustration, double dimension, QWidget* parent = nullptr);
    ~EmptyIllustration() override;

    static double dimensionOf(const QWidget* context) { return emptyIllustrationDimensionOf(context); }

    IllustrationEntrance entrance() const { return entrance_; }
    int shapeIndex() const { return shape_; }
    int layoutIndex() const { return layout_; }
    double progress() const;
    // Whether the entrance was decided to be skipped (none until first shown).
    std::optional<bool> skipsEntrance() const { return skips_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    IllustrationPtr illustration_;
    double dimension_;
    IllustrationEntrance entrance_;
    int shape_;
    int layout_;
    AnimationController* controller_;
    std::optional<bool> skips_;
};

// One staggered item: after `delay` it fades in while rising 12 over 300 ms.
class StatusEnterItem : public QWidget {
    Q_OBJECT
public:
    StatusEnterItem(std::chrono::milliseconds delay, QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    std::chrono::milliseconds delay() const { return delay_; }
    // Progress of this item's own 300 ms, 0..1.
    double itemProgress() const;
    std::optional<bool> skipsEntrance() const { return skips_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    std::chrono::milliseconds delay_;
    QWidget* fade_;
    QWidget* child_;
    AnimationController* controller_;
    std::optional<bool> skips_;
};

struct NullStatusParams {
    QString title;
    std::optional<QString> description = std::nullopt;
    QWidget* actions = nullptr;
    IllustrationPtr illustration;
};

class NullStatus : public QWidget {
    Q_OBJECT
public:
    explicit NullStatus(const NullStatusParams& params, QWidget* parent = nullptr);

    EmptyIllustration* illustration() const { return illustration_; }
    Text* titleLabel() const { return title_; }
    Text* descriptionLabel() const { return description_; }
    // The staggered items in order (illustration, title, description, actions).
    const std::vector<StatusEnterItem*>& items() const { return items_; }
    // Where the column stands in the status view.
    QRect columnGeometry() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void relayout();

    ScrollView* scroll_;
    QWidget* column_;
    EmptyIllustration* illustration_ = nullptr;
    Text* title_ = nullptr;
    Text* description_ = nullptr;
    QWidget* actions_ = nullptr;
    Theme* actionsTheme_ = nullptr;
    std::shared_ptr<const ThemeData> actionsSource_;
    std::vector<StatusEnterItem*> items_;
};

enum class NullStatusSlot { loading, empty, noResults, content };

struct NullStatusSwitcherParams {
    bool loading = false;
    bool empty = false;
    bool searching = false;
    QWidget* loadingStatus = nullptr;
    QWidget* emptyStatus = nullptr; // required
    QWidget* child = nullptr;
    bool holdsArrival = false;
};

class NullStatusSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit NullStatusSwitcher(const NullStatusSwitcherParams& params, QWidget* parent = nullptr);
    ~NullStatusSwitcher() override;

    void setLoading(bool loading);
    void setEmpty(bool empty);
    void setSearching(bool searching);

    // None while nothing is shown (not loaded, loading status not yet due).
    std::optional<NullStatusSlot> slot() const;
    bool loaded() const { return loaded_; }
    bool showsLoadingStatus() const { return showsLoadingStatus_; }
    // The widget of the current slot, and the one fading out (if any).
    QWidget* current() const;
    QWidget* outgoing() const;
    // Opacity and scale of a slot's widget in the cross-fade.
    double opacityOf(QWidget* slotWidget) const;
    double scaleOf(QWidget* slotWidget) const;
    ArrivalHold* arrivalHold() const { return hold_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slide;
    void refresh(bool wasLoaded);
    void switchTo(std::optional<NullStatusSlot> slot);
    QWidget* widgetFor(NullStatusSlot slot);
    void placeSlides();

    NullStatusSwitcherParams params_;
    bool loaded_;
    bool showsLoadingStatus_;
    std::unique_ptr<KitTimer> timer_;
    std::optional<NullStatusSlot> slot_;
    QWidget* noResults_ = nullptr;
    ArrivalHold* hold_ = nullptr;
    QWidget* stage_ = nullptr;
    std::vector<std::unique_ptr<Slide>> slides_;
};

} // namespace vessa
