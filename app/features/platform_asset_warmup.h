// Shows its child unchanged and decodes the brand mark and the connecting mascot at the pixel widths
// the shell shows them at, once per device pixel ratio, so they appear without a decode delay.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace orbelle {

class PlatformAssetWarmup : public QWidget {
    Q_OBJECT
public:
    // The logical widths decoded: the mark at 26, 28 and 88, the mascot at 118.56.
    static constexpr double kMarkWidths[] = {26, 28, 88};
    static constexpr double kMascotWidth = 118.56;

    explicit PlatformAssetWarmup(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // The ratio last decoded for; none before the first warm-up.
    std::optional<double> warmedRatio() const { return ratio_; }

protected:
    bool event(QEvent* event) override;

private:
    void warmUp();
    QPointer<QWidget> child_;
    std::optional<double> ratio_;
};

} // namespace orbelle
