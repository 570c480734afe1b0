#include "runner/main_window.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace orbelle {

namespace {

constexpr int kGripThickness = 5;
constexpr int kButtonDiameter = 12;
constexpr int kButtonPitch = 20;
constexpr int kFirstButtonCentre = 19;

// The buttons' fills: close, minimise, zoom; the outline of each is a darker shade.
const QColor kCloseColor(0xFF, 0x5F, 0x57);
const QColor kMinimizeColor(0xFE, 0xBC, 0x2E);
const QColor kZoomColor(0x28, 0xC8, 0x40);
const QColor kInactiveButtonColor(0xC8, 0xC8, 0xC8);

} // namespace

// The close, minimise and zoom buttons of the frameless window; their glyphs show while the
// pointer is over the group.
class WindowButtons : public QWidget {
public:
    explicit WindowButtons(QWidget* parent) : QWidget(parent) {
        setObjectName("window-buttons");
        setFixedSize(MainWindow::kButtonsWidth, MainWindow::kButtonsHeight);
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

    // The button under `point`: 0 close, 1 minimise, 2 zoom, -1 none.
    static int buttonAt(QPoint point) {
        for (int i = 0; i < 3; ++i) {
            const QPoint centre(kFirstButtonCentre + i * kButtonPitch, MainWindow::kButtonsHeight / 2);
            const QPoint d = point - centre;
            if (d.x() * d.x() + d.y() * d.y() <= (kButtonDiameter / 2 + 2) * (kButtonDiameter / 2 + 2))
                return i;
        }
        return -1;
    }

    void press(int button) {
        QWidget* w = window();
        switch (button) {
        case 0:
            w->close();
            break;
        case 1:
            w->showMinimized();
            break;
        case 2:
            if (w->isMaximized())
                w->showNormal();
            else
                w->showMaximized();
            break;
        default:
            break;
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            hovered_ = event->type() == QEvent::HoverEnter;
            update();
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : -1;
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const int button = buttonAt(event->position().toPoint());
        const int pressed = pressed_;
        pressed_ = -1;
        event->accept();
        if (event->button() == Qt::LeftButton && button >= 0 && button == pressed) press(button);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool active = window()->isActiveWindow() || hovered_;
        const QColor fills[3] = {kCloseColor, kMinimizeColor, kZoomColor};
        for (int i = 0; i < 3; ++i) {
            const QPointF centre(kFirstButtonCentre + i * kButtonPitch, MainWindow::kButtonsHeight / 2.0);
            const QColor fill = active ? fills[i] : kInactiveButtonColor;
            painter.setPen(QPen(fill.darker(125), 0.5));
            painter.setBrush(fill);
            painter.drawEllipse(centre, kButtonDiameter / 2.0, kButtonDiameter / 2.0);
            if (!hovered_) continue;
            painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
            const double r = 3.0;
            if (i == 0) {
                painter.drawLine(centre + QPointF(-r, -r), centre + QPointF(r, r));
                painter.drawLine(centre + QPointF(-r, r), centre + QPointF(r, -r));
            } else if (i == 1) {
                painter.drawLine(centre + QPointF(-r - 0.5, 0), centre + QPointF(r + 0.5, 0));
            } else {
                painter.drawLine(centre + QPointF(-r - 0.5, 0), centre + QPointF(r + 0.5, 0));
                painter.drawLine(centre + QPointF(0, -r - 0.5), centre + QPointF(0, r + 0.5));
            }
        }
    }

private:
    bool hovered_ = false;
    int pressed_ = -1;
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
        if (event->button() == Qt::LeftButton)
            if (QWindow* handle = window()->windowHandle()) handle->startSystemResize(edges_);
        event->accept();
    }
    void paintEvent(QPaintEvent*) override {}

private:
    Qt::Edges edges_;
};

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("main-window");
    setWindowTitle(QStringLiteral("Orbelle VPN"));
    buttons_ = new WindowButtons(this);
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
    updateChrome();
}

MainWindow::~MainWindow() = default;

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
        content_->show();
        if (!content_->windowTitle().isEmpty()) setWindowTitle(content_->windowTitle());
    }
    setMinimumSize(minimum);
    setGeometry(geometry);
    layoutChildren();
}

bool MainWindow::windowButtonsShown() const {
    return !buttons_->isHidden();
}

void MainWindow::changeWindowFlag(Qt::WindowType flag, bool on) {
    if (windowFlags().testFlag(flag) == on) return;
    const bool visible = isVisible();
    const QRect geometry = this->geometry();
    setWindowFlag(flag, on);
    setGeometry(geometry);
    if (visible) show();
}

void MainWindow::setTitleBarHidden(bool hidden, bool buttonsVisible) {
    titleBarHidden_ = hidden;
    buttonsVisible_ = buttonsVisible;
    changeWindowFlag(Qt::FramelessWindowHint, hidden);
    updateChrome();
}

void MainWindow::updateChrome() {
    const bool edgesLive = titleBarHidden_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    buttons_->setVisible(titleBarHidden_ && buttonsVisible_ && !(windowState() & Qt::WindowFullScreen));
    for (WindowEdgeGrip* grip : grips_)
        grip->setVisible(edgesLive);
    layoutChildren();
}

void MainWindow::layoutChildren() {
    if (content_) content_->setGeometry(rect());
    buttons_->move(0, 0);
    buttons_->raise();
    const int w = width();
    const int h = height();
    const int t = kGripThickness;
    for (WindowEdgeGrip* grip : grips_) {
        const Qt::Edges e = grip->edges();
        const int x = e.testFlag(Qt::LeftEdge) ? 0 : e.testFlag(Qt::RightEdge) ? w - t : t;
        const int y = e.testFlag(Qt::TopEdge) ? 0 : e.testFlag(Qt::BottomEdge) ? h - t : t;
        const bool horizontalOnly = !e.testFlag(Qt::TopEdge) && !e.testFlag(Qt::BottomEdge);
        const bool verticalOnly = !e.testFlag(Qt::LeftEdge) && !e.testFlag(Qt::RightEdge);
        grip->setGeometry(x, y, verticalOnly ? w - 2 * t : t, horizontalOnly ? h - 2 * t : t);
        grip->raise();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) updateChrome();
    if (event->type() == QEvent::ActivationChange) buttons_->update();
}

} // namespace orbelle
