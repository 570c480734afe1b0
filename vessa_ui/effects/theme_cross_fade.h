#pragma once
// Cross-fades a theme switch: the last frame in the old theme is grabbed just before the new theme
// takes effect and faded out over the subtree, already drawn in the new theme, so the switch never
// flashes.
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <chrono>

class QWidget;

namespace vessa {

class AnimationController;
class Theme;

class ThemeCrossFade : public QObject {
    Q_OBJECT
public:
    // Follows the theme that `host` sees (the nearest one at construction).
    explicit ThemeCrossFade(QWidget* host,
                            std::chrono::milliseconds duration = std::chrono::milliseconds(200));
    ~ThemeCrossFade() override;

    bool hasSnapshot() const { return !snapshot_.isNull(); }
    const QPixmap& snapshot() const { return snapshot_; }
    // Share of the old frame still shown (0 when none is).
    double oldFrameOpacity() const;
    AnimationController* controller() const { return controller_; }

private:
    void capture();
    void release();

    QWidget* host_;
    QPointer<Theme> theme_;
    QWidget* overlay_;
    AnimationController* controller_;
    std::chrono::milliseconds duration_;
    QPixmap snapshot_;
    QSize snapshotSize_;
    friend class CrossFadeOverlay;
};

} // namespace vessa
