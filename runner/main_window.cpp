/*
 * Draws and runs the main window's frame when the system title bar is hidden: its own buttons at
 * the two top corners, eight resize grips along the border, and a header strip that drags the
 * window. The button layout, the title bar setting and window state changes all meet in
 * updateChrome(), which decides what is shown and then has layoutChildren() place it. The content
 * fills the whole window underneath, so the buttons and grips must be raised again whenever it is
 * replaced. Colours come from the theme found inside the content, through chromeScheme().
 */
#include "runner/main_window.h"

#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>

namespace orbelle {

namespace {

// Width of the resize border in Qt's device-independent pixels; the corner grips are squares of
// this side.
constexpr int kGripThickness = 5;
constexpr int kButtonDiameter = kWindowButtonDiameter;
constexpr int kButtonGap = kWindowButtonGap;
constexpr int kButtonMargin = kWindowButtonMargin;

} // namespace

// One of the window's own buttons, drawn as the kit draws its icon buttons: a round plate that
// darkens with hover and press, the glyph in the text colour, the kit's focus ring when reached by
// keyboard.
class WindowControlButton : public QAbstractButton {
public:
    WindowControlButton(WindowButton kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
        setFixedSize(kButtonDiameter, kButtonDiameter);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::ArrowCursor);
        refreshName();
        // clicked covers the keyboard as well as the mouse, so both go through press().
        connect(this, &QAbstractButton::clicked, this, [this] { press(); });
        // The focus ring depends on whether focus last moved by key, so each change of that
        // repaints the button.
        connect(&vessa::FocusMovedByKey::instance(), &vessa::FocusMovedByKey::movedChanged, this,
                [this] { update(); });
    }

    WindowButton kind() const { return kind_; }

    // Also the repaint hook: WindowButtons::refresh() calls it after state, activation and theme
    // changes. The accessible name follows the window state, so a maximized window offers Restore
    // instead of Maximize.
    void refreshName() {
        // Indexed by the enum's value, so the order must match WindowButton: close, minimize,
        // maximize.
        const char* names[] = {"window-close", "window-minimize", "window-maximize"};
        setObjectName(names[int(kind_)]);
        const bool maximized = window()->isMaximized();
        switch (kind_) {
        case WindowButton::close:
            setAccessibleName(QStringLiteral("Close"));
            break;
        case WindowButton::minimize:
            setAccessibleName(QStringLiteral("Minimize"));
            break;
        case WindowButton::maximize:
            setAccessibleName(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
            break;
        }
        setToolTip(QString());
        update();
    }

protected:
    void press() {
        QWidget* w = window();
        switch (kind_) {
        case WindowButton::close:
            w->close();
            break;
        case WindowButton::minimize:
            w->showMinimized();
            break;
        case WindowButton::maximize:
            if (w->isMaximized())
                w->showNormal();
            else
                w->showMaximized();
            break;
        }
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The cast relies on the button living in a MainWindow; under another top-level window it
        // would be invalid.
        const vessa::ColorScheme scheme = static_cast<MainWindow*>(window())->chromeScheme();
        const bool active = window()->isActiveWindow();
        QColor plate = scheme.onSurface;
        // Pressed wins over hovered: 0.24, then 0.16, then 0.08 at rest.
        plate.setAlphaF(isDown() ? 0.24f : underMouse() ? 0.16f : 0.08f);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawEllipse(box);
        if (hasFocus() && vessa::FocusMovedByKey::instance().moved()) {
            const vessa::BorderSide ring = vessa::focusRingSide(scheme);
            // A pen is centred on its path, so the ellipse is inset by half the ring's width to
            // keep the ring within the plate.
            p.setPen(QPen(ring.color, ring.width));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(ring.width / 2, ring.width / 2, -ring.width / 2, -ring.width / 2));
        }
        // In an inactive window the glyph takes the quieter colour until the pointer is over the
        // button.
        QColor ink = active || underMouse() ? scheme.onSurface : scheme.onSurfaceVariant;
        p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF c = box.center();
        const double r = 4.0;
        switch (kind_) {
        case WindowButton::close:
            p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
            break;
        case WindowButton::minimize:
            p.drawLine(c + QPointF(-r, r - 0.5), c + QPointF(r, r - 0.5));
            break;
        case WindowButton::maximize:
            if (window()->isMaximized()) {
                // Restore glyph: with r = 4 the front square is 6 by 6, from (-4, -2) to (2, 4)
                // around the centre, and the polyline adds the visible top and right sides of a
                // square 2 up and 2 to the right.
                p.drawRect(QRectF(c + QPointF(-r, -r + 2), QSizeF(2 * r - 2, 2 * r - 2)));
                p.drawPolyline(
                    QPolygonF({c + QPointF(-r + 2, -r), c + QPointF(r, -r), c + QPointF(r, r - 2)}));
            } else {
                p.drawRect(QRectF(c - QPointF(r, r), QSizeF(2 * r, 2 * r)));
            }
            break;
        }
    }

private:
    WindowButton kind_;
};

// The buttons of one side of the frameless window, in the desktop's order.
class WindowButtons : public QWidget {
public:
    explicit WindowButtons(Qt::Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {
        setObjectName(edge == Qt::LeftEdge ? "window-buttons-left" : "window-buttons-right");
        setAttribute(Qt::WA_NoSystemBackground);
    }

    Qt::Edge edge() const { return edge_; }
    const std::vector<WindowControlButton*>& buttons() const { return buttons_; }

    // Rebuilds the strip from scratch, so pointers from an earlier buttons() call are dangling
    // afterwards.
    void setButtons(const std::vector<WindowButton>& kinds) {
        for (WindowControlButton* b : buttons_)
            delete b;
        buttons_.clear();
        int x = kButtonMargin;
        for (WindowButton kind : kinds) {
            auto* b = new WindowControlButton(kind, this);
            b->move(x, (MainWindow::kButtonsHeight - kButtonDiameter) / 2);
            // A child added to a parent that is already visible stays hidden until it is shown.
            b->show();
            buttons_.push_back(b);
            x += kButtonDiameter + kButtonGap;
        }
        // The width comes from a shared helper, not from x, so a change to the spacing here must
        // be matched there.
        setFixedSize(MainWindow::buttonsWidth(int(kinds.size())), MainWindow::kButtonsHeight);
    }

    void refresh() {
        for (WindowControlButton* b : buttons_)
            b->refreshName();
    }

private:
    Qt::Edge edge_;
    std::vector<WindowControlButton*> buttons_;
};

// One edge or corner of the frameless window: it shows the resize cursor and hands a press to the
// system's interactive resize.
class WindowEdgeGrip : public QWidget {
public:
    WindowEdgeGrip(Qt::Edges edges, QWidget* parent) : QWidget(parent), edges_(edges) {
        setObjectName("window-edge");
        setAttribute(Qt::WA_NoSystemBackground);
        const bool horizontal = edges.testFlag(Qt::LeftEdge) || edges.testFlag(Qt::RightEdge);
        const bool vertical = edges.testFlag(Qt::TopEdge) || edges.testFlag(Qt::BottomEdge);
        if (horizontal && vertical) {
            // Top left and bottom right share the falling diagonal cursor; the other two corners
            // take the rising one.
            const bool falling =
                edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }

    Qt::Edges edges() const { return edges_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The window system takes over the drag from here. There is no handle until the native
        // window exists, and then the press does nothing.
        if (event->button() == Qt::LeftButton)
            if (QWindow* handle = window()->windowHandle()) handle->startSystemResize(edges_);
        // Keeps the press from going on to MainWindow, where the top grips lie within the header
        // strip and would start a move.
        event->accept();
    }
    void paintEvent(QPaintEvent*) override {}

private:
    Qt::Edges edges_;
};

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("main-window");
    setWindowTitle(QStringLiteral("Orbelle VPN"));
    buttons_ = {new WindowButtons(Qt::LeftEdge, this), new WindowButtons(Qt::RightEdge, this)};
    const Qt::Edges edges[8] = {Qt::LeftEdge,
                                Qt::RightEdge,
                                Qt::TopEdge,
                                Qt::BottomEdge,
                                Qt::TopEdge | Qt::LeftEdge,
                                Qt::TopEdge | Qt::RightEdge,
                                Qt::BottomEdge | Qt::LeftEdge,
                                Qt::BottomEdge | Qt::RightEdge};
    for (int i = 0; i < 8; ++i)
        grips_[i] = new WindowEdgeGrip(edges[i], this);
    // Tab and Shift+Tab walk the whole window in reading order, its own buttons included.
    new vessa::PageTraversalPolicy(this);
    // Must follow the creation of the buttons and grips, as it reaches both through updateChrome()
    // and layoutChildren().
    setButtonLayout(windowButtonLayoutSource().layout());
    connect(&windowButtonLayoutSource(), &WindowButtonLayoutSource::changed, this,
            [this] { setButtonLayout(windowButtonLayoutSource().layout()); });
}

MainWindow::~MainWindow() = default;

// Takes ownership of the new content and schedules the old one for deletion; null leaves the
// window empty. Setting the same widget again does nothing, which also keeps it from being deleted
// while still in use.
void MainWindow::setContent(QWidget* content) {
    if (content == content_) return;
    // Reparenting can let a window adjust itself; the geometry is put back as it was.
    const QRect geometry = this->geometry();
    const QSize minimum = minimumSize();
    if (content_) content_->deleteLater();
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        // setParent() hides a widget, so it has to be shown again.
        content_->show();
        if (!content_->windowTitle().isEmpty()) setWindowTitle(content_->windowTitle());
    }
    // The cached theme may belong to the old content; clearing it makes chromeScheme() search
    // again.
    theme_ = nullptr;
    setMinimumSize(minimum);
    setGeometry(geometry);
    // A newly parented child lies on top of its siblings, so this also brings the buttons and
    // grips back above it.
    layoutChildren();
}

bool MainWindow::windowButtonsShown() const {
    // isHidden() asks about the strip itself. isVisible() would be false for as long as the window
    // has not been shown.
    return std::any_of(buttons_.begin(), buttons_.end(),
                       [](const WindowButtons* b) { return !b->isHidden(); });
}

int MainWindow::buttonsWidth(int count) {
    return windowButtonsWidth(count);
}

void MainWindow::setButtonLayout(const WindowButtonLayout& layout) {
    layout_ = layout;
    buttons_[0]->setButtons(layout.left);
    buttons_[1]->setButtons(layout.right);
    updateChrome();
}

std::vector<QWidget*> MainWindow::windowButtons() const {
    std::vector<QWidget*> out;
    for (const WindowButtons* side : buttons_)
        if (!side->isHidden())
            for (WindowControlButton* b : side->buttons())
                out.push_back(b);
    return out;
}

// Changing a window flag hides a visible window and may move it, so visibility and geometry are
// read first and restored afterwards. The early return spares an unchanged flag that round trip.
void MainWindow::changeWindowFlag(Qt::WindowType flag, bool on) {
    if (windowFlags().testFlag(flag) == on) return;
    const bool visible = isVisible();
    const QRect geometry = this->geometry();
    setWindowFlag(flag, on);
    setGeometry(geometry);
    if (visible) show();
}

// buttonsVisible only matters while hidden is true: with the system's title bar in place,
// updateChrome() shows neither buttons nor grips.
void MainWindow::setTitleBarHidden(bool hidden, bool buttonsVisible) {
    titleBarHidden_ = hidden;
    buttonsVisible_ = buttonsVisible;
    changeWindowFlag(Qt::FramelessWindowHint, hidden);
    updateChrome();
}

void MainWindow::updateChrome() {
    // A maximized window keeps its buttons, so it can be restored, but has no edges to drag; a
    // full-screen window has neither.
    const bool edgesLive = titleBarHidden_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const bool shown = titleBarHidden_ && buttonsVisible_ && !(windowState() & Qt::WindowFullScreen);
    buttons_[0]->setVisible(shown && !layout_.left.empty());
    buttons_[1]->setVisible(shown && !layout_.right.empty());
    for (WindowButtons* side : buttons_)
        side->refresh();
    for (WindowEdgeGrip* grip : grips_)
        grip->setVisible(edgesLive);
    layoutChildren();
}

// The order of the raise() calls sets the stacking: content lowest, then the buttons, then the
// grips, so the outermost pixels resize even where a button strip reaches the edge.
void MainWindow::layoutChildren() {
    if (content_) content_->setGeometry(rect());
    buttons_[0]->move(0, 0);
    buttons_[1]->move(width() - buttons_[1]->width(), 0);
    for (WindowButtons* side : buttons_)
        side->raise();
    const int w = width();
    const int h = height();
    const int t = kGripThickness;
    for (WindowEdgeGrip* grip : grips_) {
        const Qt::Edges e = grip->edges();
        // Edge grips stop short of the corners, so no two overlap. In an 800 by 600 window with t
        // = 5, the top grip is 790 by 5 at (5, 0), the right one 5 by 590 at (795, 5) and the
        // bottom right corner 5 by 5 at (795, 595).
        const int x = e.testFlag(Qt::LeftEdge) ? 0 : e.testFlag(Qt::RightEdge) ? w - t : t;
        const int y = e.testFlag(Qt::TopEdge) ? 0 : e.testFlag(Qt::BottomEdge) ? h - t : t;
        const bool horizontalOnly = !e.testFlag(Qt::TopEdge) && !e.testFlag(Qt::BottomEdge);
        const bool verticalOnly = !e.testFlag(Qt::LeftEdge) && !e.testFlag(Qt::RightEdge);
        grip->setGeometry(x, y, verticalOnly ? w - 2 * t : t, horizontalOnly ? h - 2 * t : t);
        grip->raise();
    }
}

vessa::ColorScheme MainWindow::chromeScheme() {
    // Looked up on demand, since the content may arrive after the window; while none is found,
    // each call searches again.
    if (!theme_) {
        // The application's outermost theme; its changes repaint the buttons, which sit outside it.
        theme_ = findChild<vessa::Theme*>();
        if (theme_)
            connect(theme_, &vessa::Theme::changed, this, [this] {
                for (WindowButtons* side : buttons_)
                    side->refresh();
            });
    }
    // Until the content's theme has data, the colours come from the theme that applies to the
    // window itself.
    if (theme_ && theme_->data()) return theme_->data()->colorScheme();
    return vessa::Theme::of(this).colorScheme();
}

// True in the top kButtonsHeight rows across the full width, and only while the window stands in
// for the title bar.
bool MainWindow::inHeaderStrip(QPoint local) const {
    return titleBarHidden_ && !isFullScreen() && local.y() >= 0 && local.y() < kButtonsHeight &&
           rect().contains(local);
}

// A press gets here when no child accepted it, so controls in the strip keep working and the empty
// space between them drags the window.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && inHeaderStrip(event->position().toPoint())) {
        event->accept();
        if (QWindow* handle = windowHandle()) handle->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Matches the usual title bar gesture: a double click in the strip switches between maximized and
// normal.
void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && inHeaderStrip(event->position().toPoint())) {
        event->accept();
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool MainWindow::event(QEvent* event) {
    // On its first activation the window takes the focus itself, so that Qt does not hand it to the
    // first control it knows of (a window button, created first); the first Tab reaches the first
    // control in reading order.
    if (event->type() == QEvent::WindowActivate && !focusWidget()) setFocus(Qt::OtherFocusReason);
    return QWidget::event(event);
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Catches state changes made by the window manager as well as by the window's own buttons.
    if (event->type() == QEvent::WindowStateChange) updateChrome();
    // The glyph colour depends on activation, so both strips repaint.
    if (event->type() == QEvent::ActivationChange)
        for (WindowButtons* side : buttons_)
            side->refresh();
}

} // namespace orbelle
