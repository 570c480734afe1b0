#pragma once
// The touch edit bar for selected text: a pill 44 high just above or below the selection holding as
// many commands as fit; when they do not all fit, a chevron at its end unfolds the pill into a card
// listing every command. The layout is a pure function; `EditMenuRoute` shows it in its own popup
// route, which a press, pan or wheel outside closes and commands never close.
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/popup_menu.h"

#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vessa {

class AnimationController;
class CurvedAnimation;
class EditMenuRoute;

// What the bar shows and where the selection is, in the navigator's coordinates; both may change
// while the route is open.
class EditMenuModel : public QObject {
    Q_OBJECT
public:
    const std::vector<PopupMenuItem>& items() const { return items_; }
    void setItems(std::vector<PopupMenuItem> items);
    const QRectF& anchor() const { return anchor_; }
    void setAnchor(const QRectF& anchor);

Q_SIGNALS:
    void itemsChanged();
    void anchorChanged();

private:
    std::vector<PopupMenuItem> items_;
    QRectF anchor_;
};

struct EditMenuLayout {
    QRectF area;
    double maxWidth = 0;
    bool allFit = true;
    int fittingCells = 0;
    QRectF bar;
    bool below = true;
    QRectF card;
    QRectF hold;
};

// Cells that fit in `maxWidth` (at least one): all when 8 + the sum fits, else as many as fit
// beside the 36-wide overflow cell.
int editMenuFittingCells(const std::vector<double>& widths, double maxWidth, bool* allFit = nullptr);
// The bar, card and their area for a screen of `size`, its padding and insets (the keyboard), the
// selection `anchor` and each command's cell width.
EditMenuLayout editMenuLayout(QSizeF size, const QMarginsF& viewPadding, const QMarginsF& viewInsets,
                              const QRectF& anchor, const std::vector<double>& cellWidths);
// A label's cell: its laid-out width rounded up, plus 32.
double editMenuCellWidth(double labelWidth);

// The pane at open value `opened` and unfold value `unfolded` (both may overshoot).
struct EditMenuPaneFrame {
    QRectF rect;
    double scale = 1;
    QPointF pivot;
    double radius = 22;
    double barOpacity = 1;
    double cardOpacity = 0;
};
EditMenuPaneFrame editMenuPaneFrame(const EditMenuLayout& layout, double opened, double unfolded);

CurvePtr editMenuOpenCurve();
CurvePtr editMenuUnfoldCurve();

// The bar and card, painted; the page of the route.
class EditMenu : public QWidget {
    Q_OBJECT
public:
    EditMenu(EditMenuRoute* route, QWidget* parent = nullptr);
    ~EditMenu() override;

    EditMenuLayout currentLayout() const;
    double unfoldValue() const;
    double openValue() const;
    // The command or overflow cell at a point of this widget: index, -1 for the overflow, none.
    std::optional<int> cellAt(QPointF point) const;
    // The rectangle of command `index` (or the overflow, -1) in this widget, when it shows.
    std::optional<QRectF> cellRect(int index) const;
    void unfold();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void foldOnNewItems();
    std::vector<double> cellWidths() const;
    QRectF paneRectOnScreen() const;
    QWidget* widgetBelow(QPointF global) const;
    void forward(QMouseEvent* event);
    void run(int cell);

    QPointer<EditMenuRoute> route_;
    AnimationController* unfold_;
    std::optional<int> pressed_;
    QPointer<QWidget> passTarget_;
};

class EditMenuRoute : public PopupRoute {
    Q_OBJECT
public:
    EditMenuRoute(std::shared_ptr<EditMenuModel> model, bool elevated);
    ~EditMenuRoute() override;

    std::chrono::milliseconds transitionDuration() const override { return std::chrono::milliseconds(405); }
    std::chrono::milliseconds reverseTransitionDuration() const override {
        return std::chrono::milliseconds(150);
    }
    bool modalBarrier() const override { return false; }
    const std::shared_ptr<EditMenuModel>& model() const { return model_; }
    bool elevated() const { return elevated_; }
    EditMenu* menu() const { return menu_; }
    CurvedAnimation* opened() const { return opened_; }
    // Pops the route when it is current.
    void dismiss();

protected:
    QWidget* buildPage(QWidget* parent) override;
    void didPush() override;
    // The bar never takes the focus from the text it serves.
    void offstageChanged() override {}

private:
    std::shared_ptr<EditMenuModel> model_;
    bool elevated_;
    QPointer<EditMenu> menu_;
    CurvedAnimation* opened_ = nullptr;
};

} // namespace vessa
