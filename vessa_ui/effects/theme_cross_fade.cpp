/*
 * Theme::aboutToChange runs capture(), which grabs the host, lays the overlay over it and starts
 * the controller from 0. Value changes repaint the overlay, and completion runs release(). The
 * overlay keeps no picture itself: it reads the snapshot and its opacity from the fade at each
 * paint. When the host sees no theme, nothing triggers a capture.
 */
#include "vessa_ui/effects/theme_cross_fade.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

namespace vessa {

// Paints the old frame over the host's children with the remaining opacity.
class CrossFadeOverlay : public QWidget {
public:
    CrossFadeOverlay(ThemeCrossFade* fade, QWidget* host) : QWidget(host), fade_(fade) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double a = fade_->oldFrameOpacity();
        if (a <= 0) return;
        QPainter p(this);
        p.setOpacity(a);
        p.drawPixmap(rect(), fade_->snapshot_);
    }

private:
    ThemeCrossFade* fade_;
};

ThemeCrossFade::ThemeCrossFade(QWidget* host, std::chrono::milliseconds duration)
    : QObject(host), host_(host), duration_(duration) {
    overlay_ = new CrossFadeOverlay(this, host);
    controller_ = new AnimationController(duration, this);
    connect(controller_, &Animation::valueChanged, overlay_, qOverload<>(&QWidget::update));
    connect(controller_, &Animation::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::completed) release();
    });
    theme_ = nearestScope<Theme>(host);
    if (theme_) connect(theme_, &Theme::aboutToChange, this, &ThemeCrossFade::capture);
}

ThemeCrossFade::~ThemeCrossFade() = default;

double ThemeCrossFade::oldFrameOpacity() const {
    // A host resized during the fade would show the old frame stretched, so the frame counts as
    // gone. Otherwise the controller at 0.25 leaves 0.75.
    if (snapshot_.isNull() || host_->size() != snapshotSize_) return 0.0;
    const double p = controller_->value();
    return p < 1.0 ? 1.0 - p : 0.0;
}

void ThemeCrossFade::capture() {
    if (motionDuration(host_, duration_).count() == 0) return;
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) return;
    // Nothing painted yet: switch without a fade.
    if (!host_->isVisible() || host_->size().isEmpty()) return;
    // Taken while the old theme still holds, with any running fade in it.
    QPixmap frame = host_->grab();
    if (frame.isNull()) return;
    snapshot_ = std::move(frame);
    snapshotSize_ = host_->size();
    overlay_->setGeometry(host_->rect());
    overlay_->raise();
    overlay_->show();
    // Starting at 0 shows the grabbed frame at full opacity. As that frame includes a fade still
    // running, a second switch midway carries on from what was on screen.
    controller_->forward(0.0);
}

void ThemeCrossFade::release() {
    // Frees the pixmap between switches and makes hasSnapshot() false again.
    snapshot_ = QPixmap();
    overlay_->hide();
}

} // namespace vessa
