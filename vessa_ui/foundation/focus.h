#pragma once
// Keyboard use of the desktop program: whether focus last moved by key (focus highlights show only
// then), page focus scopes, a traversal policy whose arrow moves can leave the page for the nearest
// control that way, and the shortcut activator of command-key shortcuts.
#include "vessa_ui/foundation/scope.h"

#include <QKeySequence>
#include <QObject>
#include <QRectF>

#include <optional>
#include <vector>

class QKeyEvent;

namespace vessa {

// Process-wide: Tab, select keys and arrows (outside text fields) set `moved`, any pointer press
// clears it. Listens to input only while at least one adapter is attached.
class FocusMovedByKey : public QObject {
    Q_OBJECT
public:
    static FocusMovedByKey& instance();
    bool moved() const { return moved_; }
    int attachCount() const { return attached_; }
    bool isListening() const { return attached_ > 0; }

Q_SIGNALS:
    void movedChanged(bool moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class RemoteFocusAdapter;
    FocusMovedByKey() = default;
    void attach();
    void detach();
    void setMoved(bool moved);

    int attached_ = 0;
    bool moved_ = false;
};

// Keeps the tracker listening while the kit's app runs.
class RemoteFocusAdapter : public Scope {
    Q_OBJECT
public:
    explicit RemoteFocusAdapter(QWidget* host);
    ~RemoteFocusAdapter() override;
    // Select-key activation of focused controls is not enabled anywhere in this program.
    static bool isEnabledOf(const QWidget*) { return false; }
    static const void* scopeKind() { return ScopeIdentity<RemoteFocusAdapter>::kind(); }
};

enum class TraversalDirection { up, right, down, left };

// The focus scope of one page; at its edges traversal carries on in the enclosing scope.
class PageFocusScope : public Scope {
    Q_OBJECT
public:
    explicit PageFocusScope(QWidget* host) : Scope(host, scopeKind()) {}
    // A covered page: its controls are never chosen by traversal from outside.
    bool skipTraversal() const { return skip_; }
    void setSkipTraversal(bool skip) { skip_ = skip; }
    // The scope `widget` belongs to (a scope's host belongs to its own scope); none above it.
    static PageFocusScope* of(const QWidget* widget);
    static const void* scopeKind() { return ScopeIdentity<PageFocusScope>::kind(); }

private:
    bool skip_ = false;
};

// The candidate nearest to `rect` in `direction`: those whose centre lies beyond the leading edge,
// in the band of `rect` first (by gap, then by centre offset); left and right fall back to the
// closest centre across the band. Index into `candidates`, none when nothing qualifies.
std::optional<std::size_t> nearestInDirection(const QRectF& rect, const std::vector<QRectF>& candidates,
                                              TraversalDirection direction);

// `rects` in reading order: rows of vertically overlapping rectangles from the top, each row from
// the start edge.
std::vector<std::size_t> readingOrder(const std::vector<QRectF>& rects, bool rightToLeft = false);

// Arrow keys and Tab inside `host`: Tab and Shift-Tab in reading order (region by region: a column
// beside another is read whole before it) through every control of the window, coming round at its
// ends; arrows to the nearest control that way, leaving the page's scope when it has nothing there.
class PageTraversalPolicy : public QObject {
    Q_OBJECT
public:
    explicit PageTraversalPolicy(QWidget* host);
    ~PageTraversalPolicy() override;

    // Whether focus moved.
    bool inDirection(QWidget* node, TraversalDirection direction);
    // Tab (forward) or Shift-Tab within `node`'s scope, then its enclosing scopes; whether focus moved.
    bool next(QWidget* node, bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* findOutside(QWidget* scopeHost, const QRectF& rect, TraversalDirection direction) const;
    void focusAcross(QWidget* target, TraversalDirection direction);

    QWidget* host_;
};

// A single key with fixed modifiers.
struct SingleActivator {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool includeRepeats = true;

    // Matches a key press with exactly these modifiers; the keypad flag is ignored.
    bool accepts(const QKeyEvent& event) const;
    QKeySequence sequence() const { return QKeySequence(QKeyCombination(modifiers, Qt::Key(key))); }
};

// `key` with the command modifier alone, repeats included. The command key is what Qt reports as the
// control modifier (Command on macOS, Ctrl here); the physical Control of macOS is Qt's meta.
SingleActivator controlSingleActivator(Qt::Key key);

} // namespace vessa
