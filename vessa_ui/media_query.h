#pragma once
// What the platform tells the layout: text scale, safe-area padding, whether to animate.
#include "vessa_ui/scope.h"

#include <QMarginsF>

namespace vessa {

struct MediaQueryData {
    // The effective text-scale factor (the scaler applied to 1.0).
    double textScaleFactor = 1.0;
    // Safe-area padding.
    QMarginsF padding = QMarginsF();
    bool disableAnimations = false;

    bool operator==(const MediaQueryData&) const = default;
};

class MediaQuery : public Scope {
    Q_OBJECT
public:
    MediaQuery(const MediaQueryData& data, QWidget* host);
    const MediaQueryData& data() const { return data_; }
    // Notifies the widgets below when the value changes.
    void setData(const MediaQueryData& data);

    // The nearest value, or the defaults when there is none.
    static const MediaQueryData& of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<MediaQuery>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<MediaQuery>::changeEventType(); }

private:
    MediaQueryData data_;
};

} // namespace vessa
