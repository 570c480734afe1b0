#pragma once
// The kit's app bar: a toolbar of leading button, title and actions; the scaffold's bar slot around
// it (floating background, loading strip, clearance of the window's title-bar buttons); and the small
// rules the bars share (compact bars, the leading slot, the actions row, the status-bar style).
#include "vessa_ui/controls/button.h"
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/text_style.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vessa {

class LoadingBar;

// Mobile views and sheets that are not pages get the compact bar.
bool isCompactBar(const QWidget* context, bool isMobile);
// The bar tonal button (44) plus twice the edge space: 76 compact, 84 otherwise.
double appBarLeadingWidth(bool compact);

enum class AppBarActionEdge { container };
// The gap between the last action and the bar's end: 16 compact, 20 otherwise.
double actionEdgeSpaceOf(AppBarActionEdge edge, const QWidget* context, bool isMobile);

// A blank as wide as the edge space at its place.
class ActionEdgeGap : public QWidget {
    Q_OBJECT
public:
    explicit ActionEdgeGap(AppBarActionEdge edge = AppBarActionEdge::container, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    double gapWidth() const;

protected:
    bool event(QEvent* event) override;

private:
    AppBarActionEdge edge_;
};

// The items with a fresh separator between each two; nothing for no items.
template <class T, class Make> std::vector<T> separatedBy(const std::vector<T>& items, Make separator) {
    std::vector<T> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.push_back(separator());
        out.push_back(items[i]);
    }
    return out;
}

// The actions 8 apart, then the container edge gap.
std::vector<QWidget*> genActions(const std::vector<QWidget*>& actions);

// What the status bar shows over a surface; applying it does nothing on Linux.
struct SystemOverlayStyle {
    QColor statusBarColor = Qt::transparent;
    Brightness statusBarBrightness = Brightness::light;
    Brightness statusBarIconBrightness = Brightness::dark;
    bool operator==(const SystemOverlayStyle&) const = default;
};
// Dark icons over a light background ((L + 0.05)² > 0.15), light icons otherwise.
SystemOverlayStyle overlayStyleOn(const QColor& background);

// The title slot: a heading for screen readers that centres a title taller than the bar instead of
// squeezing it.
class AppBarTitleBox : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit AppBarTitleBox(QWidget* title, QWidget* parent = nullptr);
    QWidget* title() const { return title_; }
    KitAccessibleInfo accessibleInfo() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> title_;
};

struct AppBarParams {
    QWidget* leading = nullptr;
    // A kit Text gets the title style; any other widget is shown as it is.
    QWidget* title = nullptr;
    std::vector<QWidget*> actions = {};
    bool centerTitle = false;
    std::optional<double> titleSpacing = std::nullopt;
    std::optional<double> toolbarHeight = std::nullopt;
    std::optional<TextStyle> titleTextStyle = std::nullopt;
    std::optional<SystemOverlayStyle> systemOverlayStyle = std::nullopt;
    bool clip = false;
};

// Leading, title and actions on a toolbar of 72 (or the given height) at the bottom of the bar; the
// top safe area lies above it.
class AppBar : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit AppBar(const AppBarParams& params, QWidget* parent = nullptr);
    double toolbarHeight() const { return params_.toolbarHeight.value_or(72); }
    bool isCompact() const;
    QWidget* leadingBox() const { return leadingBox_; }
    AppBarTitleBox* titleBox() const { return titleBox_; }
    QWidget* actionsRow() const { return actions_; }
    // The style the status bar is given over this bar.
    SystemOverlayStyle overlayStyle() const;
    KitAccessibleInfo accessibleInfo() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    AppBarParams params_;
    QWidget* leadingBox_ = nullptr;
    AppBarTitleBox* titleBox_ = nullptr;
    QWidget* actions_ = nullptr;
};

// An icon action of the bar: a spinner while loading (and no press), else the glyph marked for the
// hand-over between pages.
class AppBarActionButton : public IconButton {
    Q_OBJECT
public:
    explicit AppBarActionButton(const IconButtonData& data, QWidget* icon = nullptr,
                                QWidget* parent = nullptr);
    const IconButtonData& data() const { return data_; }

private:
    IconButtonData data_;
};

// The bar slot of the scaffold: 48 compact or 72 high below the top safe area, a floating
// background (when not compact) and a 3-px loading strip hanging below.
class ScaffoldBar : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;
    ScaffoldBar(bool compact, Builder builder, BoolNotifier* loading = nullptr, QWidget* parent = nullptr);
    bool isCompact() const { return compact_; }
    double preferredHeight() const { return compact_ ? 48 : 72; }
    // Builds the bar's content anew.
    void rebuild();
    QWidget* content() const { return content_; }
    LoadingBar* loadingStrip() const { return strip_; }
    // How far content has scrolled under the bar, 0 to 1: the floating background turns opaque
    // beneath the title as it does. Kept across rebuilds.
    void setScrolledUnder(double fraction);
    double scrolledUnder() const { return scrolledUnder_; }
    // The width the window's own buttons take at the bar's leading or trailing end, which the bar's
    // content keeps clear: what the view scope says, on a page (not in a sheet, dialog or pop-up).
    double controlsClearance(bool trailing) const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    void applyClearance();
    bool compact_;
    Builder builder_;
    QPointer<BoolNotifier> loading_;
    QWidget* frame_ = nullptr;
    QPointer<QWidget> content_;
    LoadingBar* strip_ = nullptr;
    class MediaQuery* clearance_ = nullptr;
    double scrolledUnder_ = 0;
};

} // namespace vessa
