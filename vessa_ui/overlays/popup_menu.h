#pragma once
// The kit's menu inside an anchored popup: a glass (or opaque) card of rows, at most 7.5 rows tall
// with the rest scrolling; rows may carry a check mark, a detail line, a leading glyph and nested
// submenus. A submenu lifts its row into a new, wider card over the parent, which shrinks and dims.
// Rows follow a press that slides: the row under the finger highlights, resting 400 ms on a submenu
// row opens it, and releasing picks the row under the finger; the press may come from the anchor.
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/overlays/navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vessa {

class AnimationController;
class ElasticPress;
class KitTimer;
class PopupMenuCard;
class PopupRouteLink;
class ScrollView;

struct PopupMenuSection {
    std::optional<QString> title = std::nullopt;
};

struct PopupMenuItem {
    QString label;
    std::optional<QString> detail = std::nullopt;
    GlyphPtr glyph = nullptr;
    // None disables the row.
    std::function<void()> onTap = nullptr;
    // None: not checkable.
    std::optional<bool> checked = std::nullopt;
    // Toggles its check mark in place and runs `onTap` without closing the menu.
    bool keepsOpen = false;
    // This item starts a section.
    std::optional<PopupMenuSection> section = std::nullopt;
    // Non-empty: the row opens a submenu (and ignores `onTap`).
    std::vector<PopupMenuItem> children = {};
};

// The trailing chevron (mirrored in right-to-left text) and check mark, one stroked line each.
GlyphPtr popupChevronGlyph();
GlyphPtr popupCheckGlyph();

// A one-line row's extent: 24 + the subheadline's line height (20) at the text scale.
double popupMenuRowExtent(double textScale);
// The base card's tallest: 7.5 rows + 16 (346 at text scale 1).
double popupMenuMaxHeight(double textScale);
// The highlight under a pressed row.
QColor popupRowHighlight(bool dark);

// One open submenu: the opening row's index in its level, its top within the whole menu, its height
// and the width of the card it starts as (the row's width + 16).
struct PopupMenuStep {
    int index = 0;
    double top = 0;
    double height = 0;
    double width = 160;
};

struct PopupMenuLevel {
    const std::vector<PopupMenuItem>* items = nullptr;
    const PopupMenuItem* item = nullptr;
    std::optional<PopupMenuStep> step;
    double top = 0;
    double startWidth = 160;
    double minWidth = 160;
    double maxWidth = 280;
};
// The cards for `steps`: the base, then one per step whose item still has children. Each deeper card
// starts as wide as the card it rises from and widens by 12 % (at least 280 at most).
std::vector<PopupMenuLevel> resolvePopupMenuLevels(const std::vector<PopupMenuItem>& items,
                                                   const std::vector<PopupMenuStep>& steps);

// One card's look at unfold value `unfold` (may overshoot): depth 0 is the top card.
struct PopupMenuCardFrame {
    double p = 1;
    double sink = 0;
    double scale = 1;
    double strength = 1;
    double opacity = 1;
    double progress = 1;
    double dimAlpha = 0;
    // The glass and rim's share (1 without a step).
    double glassShare = 1;
};
PopupMenuCardFrame popupMenuCardFrame(int depth, bool hasStep, double unfold, bool platterShows);

class PopupMenu : public QWidget, public PointerParticipant, public PopEntry {
    Q_OBJECT
public:
    explicit PopupMenu(std::vector<PopupMenuItem> items, QWidget* parent = nullptr);
    ~PopupMenu() override;

    const std::vector<PopupMenuItem>& items() const { return items_; }
    int levelCount() const { return int(cards_.size()); }
    PopupMenuCard* card(int level) const;
    // The row widget of `index` in `level` (−1: a submenu's header), or none.
    PressRegion* row(int level, int index) const;
    ScrollView* scrollView(int level) const;
    std::optional<int> pressed() const { return pressed_; }
    bool isFolding() const { return folding_; }
    double unfoldValue() const;
    bool isChecked(const PopupMenuItem& item) const;
    ElasticPress* elasticPress() const { return elastic_; }

    // The press carried from the anchor, in global positions.
    void slideCarried(QPointF global);
    void releaseCarried(QPointF global);
    void cancelCarried();
    // Folds the top submenu (nothing without one or while folding).
    void pop();
    // The header's tap: re-opens a folding submenu, else folds it.
    void toggleTop();
    // The top submenu card's rectangle in `ancestor`'s coordinates, or none.
    std::optional<QRectF> topCardIn(const QWidget* ancestor) const;

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    bool canPop() const override { return steps_.empty(); }
    void onPopInvoked(bool didPop, const QVariant& result) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Row;
    class Recognizer;
    struct LevelView;
    friend class Recognizer;

    void rebuild();
    void buildLevel(std::size_t i);
    void updateFrame();
    void relayoutCards();
    void updateHighlights();
    QSizeF cardSizeOf(std::size_t i) const;
    Row* rowAt(QPointF global) const;
    bool startPress(QPointF global);
    void slidePress(QPointF global);
    void endPress(QPointF global);
    void cancelPress();
    void hold(Row* row);
    void select(const std::function<void()>& action);
    void toggle(const PopupMenuItem* item, const std::function<void()>& action);
    void push(int index, Row* row);
    void springTo(double target, bool fold);
    void revealChecked();
    bool platterShows() const;
    void closeMenu();
    void moveHighlight(int delta);

    std::vector<PopupMenuItem> items_;
    std::vector<PopupMenuStep> steps_;
    std::vector<PopupMenuLevel> levels_;
    std::vector<LevelView> views_;
    std::vector<PopupMenuCard*> cards_;
    AnimationController* unfold_ = nullptr;
    std::function<void()> unfoldDone_;
    bool folding_ = false;
    std::optional<int> pressed_;
    std::unique_ptr<KitTimer> holdTimer_;
    bool held_ = false;
    bool carrying_ = false;
    std::set<const PopupMenuItem*> toggled_;
    QPointer<PopupRouteLink> link_;
    ElasticPress* elastic_ = nullptr;
    QWidget* stack_ = nullptr;
    std::unique_ptr<Recognizer> recognizer_;
    QPointer<ModalRoute> registeredRoute_;
    bool revealed_ = false;
};

// A trigger's value text: a change resizes smoothly to the new width while the old text fades and
// blurs out in place.
class PopupValueText : public QWidget {
    Q_OBJECT
public:
    explicit PopupValueText(const QString& value, QWidget* parent = nullptr);
    ~PopupValueText() override;
    const QString& value() const { return value_; }
    void setValue(const QString& value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double textWidth(const QString& text) const;
    QString value_;
    QString outgoing_;
    AnimationController* controller_ = nullptr;
    double fromWidth_ = 0;
};

} // namespace vessa
