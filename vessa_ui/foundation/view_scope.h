#pragma once
// Facts about the window only the application knows, and the small inherited values sheets,
// scaffolds and lists hand to their descendants.
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/values/item_position.h"
#include "vessa_ui/values/sheet_type.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vessa {

struct ViewScopeData {
    QSizeF size;
    bool isMobile = false;
    // The clearance the window's own title-bar buttons need at the leading edge; zero when none.
    QSizeF windowControls;
    // The same at the trailing edge (desktops that put the buttons at the right).
    QSizeF trailingWindowControls;
    bool operator==(const ViewScopeData&) const = default;
};

enum class ViewScopeAspect : ScopeAspects { isMobile = 1, windowControls = 2 };

// Dependents on one aspect hear only of that aspect's changes; others of any change.
class ViewScope : public Scope {
    Q_OBJECT
public:
    ViewScope(const ViewScopeData& data, QWidget* host);
    const ViewScopeData& data() const { return data_; }
    void setData(const ViewScopeData& data);

    // A context without a view scope is a programming error (std::logic_error). Without `listen`
    // no dependency is registered.
    static bool isMobileOf(const QWidget* context, bool listen = true);
    // Zero without a scope.
    static QSizeF windowControlsOf(const QWidget* context);
    static QSizeF trailingWindowControlsOf(const QWidget* context);
    // The whole value, depending on every part of it; none without a scope.
    static const ViewScopeData* of(const QWidget* context);

    static const void* scopeKind() { return ScopeIdentity<ViewScope>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<ViewScope>::changeEventType(); }

private:
    ViewScopeData data_;
};

// isMobileOf without registering a dependency.
inline bool isMobileView(const QWidget* context) {
    return ViewScope::isMobileOf(context, false);
}

class BottomInsetScope : public ValueScope<BottomInsetScope, double> {
public:
    using ValueScope::ValueScope;
    // 0 without a scope.
    static double of(const QWidget* context);
};

class TopInsetScope : public ValueScope<TopInsetScope, std::optional<double>> {
public:
    using ValueScope::ValueScope;
    static std::optional<double> of(const QWidget* context);
};

// The floating app bar's inset.
class FloatingBarScope : public ValueScope<FloatingBarScope, double> {
public:
    using ValueScope::ValueScope;
    static std::optional<double> of(const QWidget* context);
};

// The type of the sheet a subtree is shown in.
class SheetProvider : public ValueScope<SheetProvider, SheetType> {
public:
    using ValueScope::ValueScope;
    SheetType type() const { return value(); }
    static SheetProvider* of(const QWidget* context) { return nearest(context); }
};

// A double that tells its listeners when it changes.
class DoubleNotifier : public QObject {
    Q_OBJECT
public:
    explicit DoubleNotifier(double value = 0.0, QObject* parent = nullptr) : QObject(parent), value_(value) {}
    double value() const { return value_; }
    void setValue(double value) {
        if (value == value_) return;
        value_ = value;
        Q_EMIT valueChanged(value);
    }

Q_SIGNALS:
    void valueChanged(double value);

private:
    double value_;
};

// A flag that tells its listeners when it changes.
class BoolNotifier : public QObject {
    Q_OBJECT
public:
    explicit BoolNotifier(bool value = false, QObject* parent = nullptr) : QObject(parent), value_(value) {}
    bool value() const { return value_; }
    void setValue(bool value) {
        if (value == value_) return;
        value_ = value;
        Q_EMIT valueChanged(value);
    }

Q_SIGNALS:
    void valueChanged(bool value);

private:
    bool value_;
};

struct SheetOverhang {
    // How far the sheet is still below its first stop while presented.
    QPointer<DoubleNotifier> overhang;
    // The sheet hands its own scroll controller to the content as the primary one.
    bool scrollingContent = false;
    bool operator==(const SheetOverhang& o) const {
        return overhang.data() == o.overhang.data() && scrollingContent == o.scrollingContent;
    }
};

class SheetOverhangScope : public ValueScope<SheetOverhangScope, SheetOverhang> {
public:
    using ValueScope::ValueScope;
    // The nearest overhang amount, none outside a sheet.
    static DoubleNotifier* of(const QWidget* context);
    // Whether the content fills the sheet's detent: not when the sheet scrolls it; false outside one.
    static bool fillsDetentOf(const QWidget* context);
};

class PageActivityScope : public ValueScope<PageActivityScope, bool> {
public:
    using ValueScope::ValueScope;
    // True outside any scope.
    static bool isActiveOf(const QWidget* context);
};

class ItemPositionProvider : public ValueScope<ItemPositionProvider, ItemPosition> {
public:
    using ValueScope::ValueScope;
    ItemPosition position() const { return value(); }
    static ItemPositionProvider* of(const QWidget* context) { return nearest(context); }
};

// Builds a widget once and hands back the same one until built with dependencies that differ
// element-wise, or until invalidated; a replaced widget is deleted.
class MemoBuilder {
public:
    using Builder = std::function<QWidget*()>;
    QWidget* build(const QVariantList& dependencies, const Builder& builder);
    // An inherited value the built widget depends on changed.
    void invalidate() { built_ = false; }

private:
    QPointer<QWidget> child_;
    QVariantList dependencies_;
    bool built_ = false;
};

// Marks a widget that lazy lists and page views keep alive when it scrolls out of view.
namespace KeepScope {
QWidget* keep(QWidget* child);
bool wantsKeepAlive(const QWidget* child);
} // namespace KeepScope

} // namespace vessa
