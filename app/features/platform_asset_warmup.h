// Pre-decodes the brand pictures for the window's pixel ratio before the shell needs them. Until the
// account screens arrive it shows its child unchanged and decodes nothing.
#pragma once

#include <QPointer>
#include <QWidget>

namespace orbelle {

class PlatformAssetWarmup : public QWidget {
    Q_OBJECT
public:
    explicit PlatformAssetWarmup(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

private:
    QPointer<QWidget> child_;
};

} // namespace orbelle
