#pragma once
// The desktop navigation column at the window's leading edge: a narrow rail of glyph buttons that
// widens to 220 and shows the destination labels. It starts below the room kept for the window's
// title-bar buttons, carries a toggle with the sidebar glyph, and marks the selected row with a thin
// pill that moves by stretching (its leading edge runs ahead). The app owns the expansion (`onToggle`),
// or without it the sidebar opens an expanded copy of itself over the page.
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/press_region.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vessa {

class AnimationController;
class OverlayPortal;
class Text;

struct SidebarDestination {
    GlyphPtr glyph;
    QString label;
    // Replaces the glyph (a brand logo); the sidebar takes it over.
    QWidget* icon = nullptr;
};

struct SidebarMetrics {
    double railWidth;
    double inset;
    double cell;
    double glyphPad;
    double rowExtent;
    double fullWidth;
    double labelWidth;
    bool operator==(const SidebarMetrics&) const = default;
};
SidebarMetrics sidebarMetricsOf(QSizeF controlsSize, double textScaleFactor);

// The selection pill moving from row `from` to row `to` at progress t: its top and its height.
struct SidebarIndicatorSpan {
    double top;
    double height;
};
SidebarIndicatorSpan sidebarIndicatorAt(int from, int to, double extent, double t);

// One button of the rail: a pressable row with the sidebar's colours, a tooltip and, for
// destinations, a selected state for screen readers.
class SidebarButton : public PressRegion {
    Q_OBJECT
public:
    SidebarButton(bool selected, bool toggle, std::function<void()> onPressed, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isToggle() const { return toggle_; }
    KitAccessibleInfo accessibleInfo() const override;

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();
    bool selected_;
    bool toggle_;
    std::function<void()> onPressed_;
    class IconTheme* icons_ = nullptr;
};

struct SidebarPaneParams {
    double progress = 0;
    QSizeF controlsSize;
    bool expanded = false;
    const std::vector<SidebarDestination>* destinations = nullptr;
    int selectedIndex = 0;
    std::function<void(int)> onSelected;
    std::function<void()> onToggle;
};

// The rail at one expansion progress (0 collapsed .. 1 expanded).
class SidebarPane : public QWidget {
    Q_OBJECT
public:
    explicit SidebarPane(const SidebarPaneParams& params, QWidget* parent = nullptr);
    void setProgress(double progress);
    void setSelectedIndex(int index);
    void setExpanded(bool expanded);
    double progress() const { return params_.progress; }
    SidebarMetrics metrics() const;
    double paneWidth() const;
    SidebarButton* toggle() const { return toggle_; }
    SidebarButton* row(int index) const;
    // The tooltip a row shows now; empty when none.
    QString rowTooltip(int index) const;
    QString toggleTooltip() const;
    // The selection pill: its top and height now, in the rows' coordinates.
    std::optional<SidebarIndicatorSpan> indicator() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Indicator;
    void build();
    void relayout();
    void applyTooltips();
    SidebarPaneParams params_;
    SidebarButton* toggle_ = nullptr;
    QWidget* toggleTip_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QWidget* rows_ = nullptr;
    std::vector<SidebarButton*> buttons_;
    std::vector<class Tooltip*> tips_;
    std::vector<Text*> labels_;
    std::vector<QWidget*> glyphs_;
    Indicator* indicator_ = nullptr;
    class Tooltip* toggleTooltipBox_ = nullptr;
};

struct NavigationSidebarParams {
    std::vector<SidebarDestination> destinations = {};
    int selectedIndex = 0;
    bool expanded = false;
    std::function<void(int)> onSelected = nullptr;
    // None: the toggle opens the sidebar's own expanded copy over the page.
    std::function<void()> onToggle = nullptr;
    QSizeF controlsSize = QSizeF();
};

class NavigationSidebar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationSidebar(NavigationSidebarParams params, QWidget* parent = nullptr);
    ~NavigationSidebar() override;

    void setSelectedIndex(int index);
    void setExpanded(bool expanded);
    // The app takes over (or gives back) the expansion; an open overlay copy is dropped at once.
    void setOnToggle(std::function<void()> onToggle);
    SidebarPane* pane() const { return pane_; }
    bool isOverlayShowing() const;
    SidebarPane* overlayPane() const;
    QWidget* overlayPanel() const;
    double overlayProgress() const;
    // The toggle's action.
    void toggle();
    void closeOverlay();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Overlay;
    void relayout();
    QWidget* buildOverlay();
    void hideIfDismissed();
    NavigationSidebarParams params_;
    AnimationController* expansion_;
    AnimationController* overlayExpansion_;
    double inlineFrom_ = 0, inlineTo_ = 0;
    SidebarPane* pane_;
    OverlayPortal* portal_;
    QPointer<QWidget> overlay_;
};

} // namespace vessa
