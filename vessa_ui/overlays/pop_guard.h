#pragma once
// Back navigation that pages take part in: a guard that decides asynchronously whether back may pop
// its page, inner layers (an open search) that back closes before the page, and a hold that keeps a
// page from taking up a keyboard inset that belongs to a page above it.
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/theme/media_query.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vessa {

// Registered on the route of `context` (a page widget; the guard is its child). Without `onPop`
// back pops as usual; with it, back asks `onPop` and pops the guarded route, when the answer is yes
// and that route is still on top.
class PopGuard : public QObject, public PopEntry {
    Q_OBJECT
public:
    using OnPop = std::function<QCoro::Task<bool>(QWidget* context)>;
    PopGuard(QWidget* context, OnPop onPop = nullptr);
    ~PopGuard() override;

    bool canPop() const override;
    void onPopInvoked(bool didPop, const QVariant& result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    QCoro::Task<> ask();

    QPointer<QWidget> context_;
    OnPop onPop_;
    QPointer<ModalRoute> route_;
};

// An inner layer of a page: while the page is active the layer holds one local history entry on its
// route, so back closes the layer (`onExit`) first; leaving the page closes it after the frame.
class BackLayerScope : public QObject {
    Q_OBJECT
public:
    BackLayerScope(QWidget* context, std::function<void()> onExit);
    ~BackLayerScope() override;
    bool hasEntry() const { return entry_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dependenciesChanged();
    void detach();
    void handleRemove();

    QPointer<QWidget> context_;
    std::function<void()> onExit_;
    QPointer<ModalRoute> route_;
    std::unique_ptr<LocalHistoryEntry> entry_;
    bool removing_ = false;
    bool pageActive_ = true;
    bool seen_ = false;
    int generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// (bottom padding, bottom view inset) of a media query.
struct BottomInsets {
    double padding = 0;
    double viewInset = 0;
    bool operator==(const BottomInsets&) const = default;
};
// The rule of the hold: what the page is given instead of `current`, or none (the real insets).
// `held` is the pair held now, `last` the pair last provided.
std::optional<BottomInsets> nextInsetHold(BottomInsets current, std::optional<BottomInsets> held,
                                          std::optional<BottomInsets> last, bool active, bool focusInside);

// Keeps its page at the insets it had while a keyboard rises for something outside it; the page gets
// the real insets again once it is the active current page and the keyboard is no higher, or once
// focus moves inside it.
class KeyboardInsetHold : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardInsetHold(QWidget* parent = nullptr);
    ~KeyboardInsetHold() override;
    void setChild(QWidget* child);
    std::optional<BottomInsets> held() const { return held_; }
    // Re-reads the enclosing insets, the route and focus.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Provided;
    bool focusInside() const;
    bool isActive() const;

    QPointer<QWidget> child_;
    Provided* provided_ = nullptr;
    std::optional<BottomInsets> held_, last_;
    QPointer<Navigator> navigator_;
    QMetaObject::Connection navigatorConnection_;
};

} // namespace vessa
