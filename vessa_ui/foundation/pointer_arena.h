#pragma once
// Pointer input of the kit: Qt's mouse and touch events become pointer events that every kit widget
// on the pressed widget's parent chain sees, and gesture recognizers (presses, scroll drags, later
// swipes and sheet drags) compete for each pointer in an arena. The first recognizer to accept a
// pointer wins it and the others are rejected; when nobody has accepted by the time the pointer
// lifts, the deepest recognizer that is still in the arena wins.
//
// Taking part: a widget derives from PointerParticipant and calls `attachPointerParticipant(this)`.
// A press on it, or on any plain widget inside it that ignores the press, then reaches every attached
// widget from the deepest outwards (`handlePointerEvent`), and each may add recognizers for the
// pointer (`GestureRecognizer::addPointer`). The moves and the lift of that pointer reach the same
// widgets and the recognizers that track it. Qt widgets that accept presses themselves (buttons, line
// edits) keep them, as in plain Qt.
#include "vessa_ui/foundation/frame_clock.h"

#include <QPointF>
#include <Qt>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class QWidget;

namespace vessa {

enum class PointerDeviceKind { touch, mouse, stylus, trackpad, unknown };

enum class PointerEventType { down, move, up, cancel };

// One pointer's event. Positions are global (screen) coordinates; `timeStamp` is the frame clock's
// time when the event arrived, so velocities follow the clock a test drives.
struct PointerEvent {
    PointerEventType type = PointerEventType::down;
    // Unique per contact: every mouse press and every touch begins a new pointer.
    int pointer = 0;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    QPointF position;
    // The buttons held; touch and stylus contacts count as the left (primary) button.
    Qt::MouseButtons buttons = Qt::NoButton;
    FrameTime timeStamp{0};

    bool isDown() const { return type == PointerEventType::down; }
    bool isMove() const { return type == PointerEventType::move; }
    bool isUp() const { return type == PointerEventType::up; }
    bool isCancel() const { return type == PointerEventType::cancel; }
    // The position in `widget`'s coordinates.
    QPointF localPosition(const QWidget* widget) const;
};

// Distances a pointer may move before a tap gives up or a drag takes over.
constexpr double kTouchSlop = 18.0;
constexpr double kPrecisePointerHitSlop = 1.0;
constexpr double kPrecisePointerPanSlop = 2.0;
constexpr double kMinFlingVelocity = 50.0;
constexpr double kMaxFlingVelocity = 8000.0;
// How long a pointer must stay down before a tap shows its press when others still compete for it.
constexpr std::chrono::milliseconds kPressTimeout{100};

// Movement along one axis that turns a pointer into a drag: the device's touch slop (18 by default)
// for touch, stylus and trackpad, 1 for a mouse.
double computeHitSlop(PointerDeviceKind kind, std::optional<double> touchSlop = std::nullopt);
// Movement in any direction that turns a pointer into a pan: twice the touch slop, 2 for a mouse.
double computePanSlop(PointerDeviceKind kind, std::optional<double> touchSlop = std::nullopt);

enum class GestureDisposition { accepted, rejected };

// Something that competes for pointers in the arena.
class GestureArenaMember {
public:
    GestureArenaMember();
    GestureArenaMember(const GestureArenaMember&) = delete;
    GestureArenaMember& operator=(const GestureArenaMember&) = delete;

    // This member won `pointer`.
    virtual void acceptGesture(int pointer) = 0;
    // This member lost `pointer` (another accepted it, or this one gave up).
    virtual void rejectGesture(int pointer) = 0;

protected:
    // A destroyed member leaves its arenas silently.
    virtual ~GestureArenaMember();

private:
    friend class GestureArena;
    std::uint64_t serial_;
};

// A member's place in one pointer's arena.
class GestureArenaEntry {
public:
    GestureArenaEntry() = default;
    // Accepting wins the pointer now (or at the arena's close when it is still open); rejecting
    // leaves the arena.
    void resolve(GestureDisposition disposition) const;
    int pointer() const { return pointer_; }

private:
    friend class GestureArena;
    GestureArenaEntry(int pointer, GestureArenaMember* member) : pointer_(pointer), member_(member) {}
    int pointer_ = 0;
    GestureArenaMember* member_ = nullptr;
};

// One arena per pointer; UI thread only. The pointer router opens, closes and sweeps arenas; tests
// of a recognizer may drive them directly.
class GestureArena {
public:
    static GestureArena& instance();

    GestureArenaEntry add(int pointer, GestureArenaMember* member);
    // No more members join; a lone member wins, an eager acceptor wins.
    void close(int pointer);
    // The pointer lifted: the first remaining member wins, the rest lose.
    void sweep(int pointer);
    // The pointer was cancelled: every remaining member loses.
    void cancel(int pointer);

    bool hasArena(int pointer) const;
    std::size_t memberCount(int pointer) const;

    // Work that must wait until the current pointer event has been handled (like a microtask): run at
    // the end of the event, or at once when no event is being handled.
    void defer(std::function<void()> work);
    // Held while a pointer event is being handled; the outermost one runs the deferred work.
    class EventScope {
    public:
        EventScope();
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;
    };

private:
    friend class GestureArenaEntry;
    friend class GestureArenaMember;
    struct Member {
        GestureArenaMember* member;
        std::uint64_t serial;
        bool operator==(const Member&) const = default;
    };
    struct Arena {
        std::vector<Member> members;
        bool isOpen = true;
        std::optional<Member> eagerWinner;
    };

    void resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition);
    void tryToResolve(int pointer);
    void resolveInFavorOf(int pointer, Member winner);
    void removeMember(GestureArenaMember* member);
    static bool alive(const Member& m);

    std::unordered_map<int, Arena> arenas_;
    std::vector<std::function<void()>> deferred_;
    int eventDepth_ = 0;
};

// What the router knows about an attached widget's place on a pointer's path.
struct PointerHit {
    // A deeper widget on the path takes taps itself (an interactive surface or tap region inside).
    bool descendantClaims = false;
};

// A kit widget that sees the pointers pressed on it or inside it.
class PointerParticipant {
public:
    PointerParticipant() = default;
    PointerParticipant(const PointerParticipant&) = delete;
    PointerParticipant& operator=(const PointerParticipant&) = delete;

    // Every event of a pointer that went down on this widget or inside it, from down to up or cancel.
    virtual void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) = 0;
    // Whether this widget takes taps itself, so that enclosing surfaces leave its presses alone.
    virtual bool claimsTaps() const { return false; }
    // While true, pointers that go down inside reach this widget but none below it (a list in flight
    // stops on a touch instead of pressing the row under it).
    virtual bool absorbsPointers() const { return false; }

protected:
    virtual ~PointerParticipant();
};

// Makes `widget` (which is also `participant`, or owns it) take part; its touch events are accepted
// from now on. The participant leaves when it is destroyed.
void attachPointerParticipant(QWidget* widget, PointerParticipant* participant);

class GestureRecognizer;

// Routes pointer events from Qt to the participants and recognizers. UI thread only.
class PointerRouter {
public:
    static PointerRouter& instance();

    void addRoute(int pointer, GestureRecognizer* recognizer);
    void removeRoute(int pointer, GestureRecognizer* recognizer);
    // Pointers currently down.
    std::size_t activePointerCount() const;
    bool isTracked(int pointer) const;

    // Delivers `event` as if Qt had delivered it to `target`: a down builds the pointer's path from
    // `target` outwards. Events of a pointer that is not down are ignored. Used by the Qt event filter
    // and by tests that feed synthetic pointers.
    void dispatch(QWidget* target, const PointerEvent& event);
    // A fresh pointer id.
    int newPointer();

private:
    PointerRouter();
    friend class PointerRouterFilter;
    friend class PointerParticipant;
    friend void attachPointerParticipant(QWidget* widget, PointerParticipant* participant);
    struct Impl;
    Impl* d;
};

} // namespace vessa
