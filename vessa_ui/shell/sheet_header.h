#pragma once
// The pieces a page lays itself out with inside a sheet: a header floating over the scrolling body on
// a fading scrim, the body frame that stacks body, header and an optional bottom bar, the sheet's
// tool bar with its drag handle, and the lift that keeps a bottom bar in place while a snap sheet
// slides in.
#include <QColor>
#include <QGradientStops>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace vessa {

class DoubleNotifier;

// The scrim of a box `height` tall whose lowest `extent` lies below the header: `color` at 0.9
// alpha over the solid share, fading out along the ease-in-out curve to transparent at the bottom.
QGradientStops floatingHeaderScrimStops(const QColor& color, double solidFraction, double extent,
                                        double height);

struct FloatingHeaderArgs {
    QColor color;
    double solidFraction = 0.5;
    // How far the scrim reaches below the header.
    double extent = 0;
    QWidget* child = nullptr;
};

// A header over scrolling content. Its scrim is a sibling below it reaching `extent` further down
// and taking no pointer hits; the header itself takes hits only where its content does.
class FloatingHeader : public QWidget {
    Q_OBJECT
public:
    explicit FloatingHeader(FloatingHeaderArgs args, QWidget* parent = nullptr);
    ~FloatingHeader() override;

    QWidget* child() const { return child_; }
    void setColor(const QColor& color);
    void setSolidFraction(double fraction);
    void setExtent(double extent);
    double extent() const { return args_.extent; }
    QColor color() const { return args_.color; }
    double solidFraction() const { return args_.solidFraction; }
    // How opaque the header's own box is beneath its content, 0 to 1, over the scrim: content
    // scrolled under a title must not read through it.
    void setCover(double cover);
    double cover() const { return cover_; }
    // The scrim's widget (in the header's parent), none while the header has no parent.
    QWidget* scrim() const { return scrim_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    class Scrim;
    void placeScrim();
    void updateHitRegion();

    FloatingHeaderArgs args_;
    QPointer<QWidget> child_;
    QPointer<QWidget> scrim_;
    double cover_ = 0;
};

// The region of `widget` (in its own coordinates) that takes pointer hits: a tool bar without a
// handle lets its gaps through.
QRegion kitHitRegion(const QWidget* widget);

// The sheet's drag handle: 6 from the top, a 28 × 4 pill in `onSurfaceVariant`.
class SheetDragHandle : public QWidget {
    Q_OBJECT
public:
    explicit SheetDragHandle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 10}; }
    // The pill in the handle's coordinates.
    QRectF pillRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A column of the handle (or 10 of space), the child and 10 of space. With the handle the whole bar
// reaches the sheet's drag; without it the gaps take no hits.
class SheetToolBar : public QWidget {
    Q_OBJECT
public:
    SheetToolBar(QWidget* child, bool showsHandle, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    bool showsHandle() const { return handle_ != nullptr; }
    SheetDragHandle* handle() const { return handle_; }
    QRegion hitRegion() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
    QPointer<QWidget> child_;
    SheetDragHandle* handle_ = nullptr;
};

// Moves itself up by the snap sheet's lift (none outside a snap sheet: no move), from the place its
// parent laid it out at.
class SheetOverhangLift : public QWidget {
    Q_OBJECT
public:
    explicit SheetOverhangLift(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // Where the parent lays it out; the lift then moves it.
    void setLaidOutGeometry(const QRect& rect);
    double translation() const;
    DoubleNotifier* overhang() const { return overhang_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void sync();

    QPointer<QWidget> child_;
    QPointer<DoubleNotifier> overhang_;
    QMetaObject::Connection connection_;
    QRect laidOut_;
    bool placed_ = false;
};

// Body, floating header and optional bottom bar stacked: the body fills (vertical views in it show the
// scrollbar), the header floats over its top, the bottom bar sits at the bottom under the lift.
class FloatingHeaderBody : public QWidget {
    Q_OBJECT
public:
    FloatingHeaderBody(QColor color, QWidget* header, QWidget* body, QWidget* bottom = nullptr,
                       QWidget* parent = nullptr);
    FloatingHeader* header() const { return header_; }
    QWidget* body() const { return body_; }
    SheetOverhangLift* bottom() const { return bottom_; }
    // The height the header takes at the current width.
    int headerHeight() const;
    int bottomHeight() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
    QWidget* bodyHost_ = nullptr;
    QPointer<QWidget> body_;
    FloatingHeader* header_ = nullptr;
    SheetOverhangLift* bottom_ = nullptr;
};

} // namespace vessa
