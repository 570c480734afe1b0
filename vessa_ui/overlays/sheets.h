#pragma once
// How the application shows sheets: `showSheet`, `showFormSheet` and `showExtend` pick the
// presentation from the view (a bottom snap sheet on mobile views; a side sheet, a centred form sheet
// or a page on the desktop). The side sheet and the form sheet routes live here too.
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/sheet_cover.h"
#include "vessa_ui/overlays/swipe_back.h"

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace vessa {

class Animation;

using SheetBuilder = std::function<QWidget*(QWidget* parent)>;

struct ExtendProps {
    // A page on desktop views too.
    bool alwaysPage = false;
    // The swipe-back permission of the page or side sheet.
    bool allowDragBack = false;
};

RouteFuture showSheet(QWidget* context, SheetBuilder builder);
RouteFuture showFormSheet(QWidget* context, SheetBuilder builder);
RouteFuture showExtend(QWidget* context, SheetBuilder builder, ExtendProps props = {});
RouteFuture showModalSideSheet(QWidget* context, SheetBuilder builder, QColor barrierColor,
                               bool allowDragBack = true);

// ---- side sheet ----

// clamp(0.4 W, 360, 560).
double sideSheetWidthFor(double windowWidth);

// A full-height panel sliding in from the right edge over a tinted barrier; swipe back takes it out.
class ModalSideSheetRoute : public DragBackRouteMixin<SheetCoverRouteMixin<PopupRoute>> {
    Q_OBJECT
public:
    ModalSideSheetRoute(SheetBuilder builder, QColor barrierColor, QString barrierLabel,
                        QString barrierOnTapHint, bool allowDragBack);
    std::chrono::milliseconds transitionDuration() const override { return std::chrono::milliseconds(300); }
    std::chrono::milliseconds reverseTransitionDuration() const override {
        return std::chrono::milliseconds(200);
    }
    bool barrierDismissible() const override { return true; }
    bool modalBarrier() const override { return false; }
    bool allowDragBack() const override { return allowDragBack_; }
    QColor barrierColor() const { return barrierColor_; }
    const QString& barrierLabel() const { return barrierLabel_; }
    const QString& barrierOnTapHint() const { return barrierOnTapHint_; }
    // The part of the barrier the sheet covers (its strip at the right), for the barrier's semantics.
    QMarginsF clipDetails() const { return clipDetails_; }
    // True when the insets changed.
    bool setClipDetails(QMarginsF insets);
    // The sheet frame: its progress, width and the sheet's surface.
    class SideSheetFrame* frame() const {
        return frame_;
    }

protected:
    QWidget* buildPage(QWidget* parent) override;
    QWidget* buildTransitions(QWidget* view, QWidget* page) override;

private:
    SheetBuilder builder_;
    QColor barrierColor_;
    QString barrierLabel_;
    QString barrierOnTapHint_;
    bool allowDragBack_;
    QMarginsF clipDetails_;
    QPointer<class SideSheetFrame> frame_;
};

// Lays the sheet out at the right edge at `progress` (the route's animation along its curve) and
// names the route a dialog.
class SideSheetFrame : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    SideSheetFrame(ModalSideSheetRoute* route, QWidget* sheet, QWidget* parent = nullptr);
    double progress() const;
    double sheetWidth() const;
    QWidget* sheet() const { return sheet_; }
    KitAccessibleInfo accessibleInfo() const override;
    // "Dialog" on Linux, Windows, Android and Fuchsia; empty on Apple platforms.
    QString routeLabel() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QPointer<ModalSideSheetRoute> route_;
    QPointer<QWidget> sheet_;
    QSize reported_;
};

// ---- form sheet ----

// The card of a form sheet in an area of `size` with the safe-area `padding` and the `keyboard` inset:
// 40 from every edge (and above the keyboard), centred, at most 440 wide and 720 tall, as tall as
// its content.
QRectF formSheetRect(QSizeF size, QMarginsF padding, double keyboard, double contentHeight);

class FormSheetRoute : public AlertMotionRouteMixin<SheetCoverRouteMixin<PopupRoute>>, public AlertHostRoute {
    Q_OBJECT
public:
    FormSheetRoute(SheetBuilder builder, QColor barrierColor, QString barrierLabel);
    bool barrierDismissible() const override { return true; }
    class FormSheetFrame* frame() const {
        return frame_;
    }

protected:
    QWidget* buildPage(QWidget* parent) override;
    QColor alertBarrierColor() const override { return barrierColor_; }
    QString alertBarrierLabel() const override { return barrierLabel_; }

private:
    SheetBuilder builder_;
    QColor barrierColor_;
    QString barrierLabel_;
    QPointer<class FormSheetFrame> frame_;
};

class FormSheetFrame : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    FormSheetFrame(QWidget* content, QWidget* parent = nullptr);
    class Surface* card() const {
        return card_;
    }
    QWidget* content() const { return content_; }
    KitAccessibleInfo accessibleInfo() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    class Surface* card_;
    class MediaQuery* media_;
    QPointer<QWidget> content_;
};

} // namespace vessa
