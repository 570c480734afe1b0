#pragma once
// The ambient icon look (colour, size, fill, opacity) of a subtree, over the theme's icon defaults.
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/theme/theme.h"

namespace vessa {

class IconTheme : public Scope {
    Q_OBJECT
public:
    // A merging scope sets only the values `data` has and keeps the ambient ones for the rest.
    IconTheme(const IconThemeData& data, QWidget* host, bool merge = true);
    const IconThemeData& data() const { return data_; }
    void setData(const IconThemeData& data);

    // The theme's icon defaults with every icon theme from the outermost to the nearest put over them.
    static IconThemeData of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<IconTheme>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<IconTheme>::changeEventType(); }

private:
    IconThemeData data_;
    bool merge_;
};

} // namespace vessa
