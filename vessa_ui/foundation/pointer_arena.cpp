/*
 * Turns Qt mouse and touch events into pointer events and decides which gesture recognizer gets
 * each pointer. The event filter gives every contact its own id and calls `dispatch`, which
 * records the widget path at the down, then hands each event to the participants on that path,
 * then to the routed recognizers, and last closes, sweeps or cancels the pointer's arena.
 * Callbacks may destroy widgets, recognizers or members, so lists are copied or moved out before
 * they are walked and serials are checked before each call. An event scope around every dispatch
 * holds back deferred wins until the event is through.
 */
#include "vessa_ui/foundation/pointer_arena.h"

#include "vessa_ui/foundation/gesture_recognizers.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <map>
#include <unordered_set>

namespace vessa {

QPointF PointerEvent::localPosition(const QWidget* widget) const {
    return widget ? widget->mapFromGlobal(position) : position;
}

// A `touchSlop` passed for a mouse is ignored. All other kinds, unknown included, use it or fall
// back to 18, so the matching pan slop is 36.
double computeHitSlop(PointerDeviceKind kind, std::optional<double> touchSlop) {
    if (kind == PointerDeviceKind::mouse) return kPrecisePointerHitSlop;
    return touchSlop.value_or(kTouchSlop);
}

double computePanSlop(PointerDeviceKind kind, std::optional<double> touchSlop) {
    if (kind == PointerDeviceKind::mouse) return kPrecisePointerPanSlop;
    return 2.0 * touchSlop.value_or(kTouchSlop);
}

// ---- arena ----

namespace {
// Members alive right now, with the serial they were born with: a member destroyed while an arena
// is being resolved is skipped, even when a new one took its address.
std::unordered_map<const GestureArenaMember*, std::uint64_t>& liveArenaMembers() {
    static std::unordered_map<const GestureArenaMember*, std::uint64_t> members;
    return members;
}
std::uint64_t nextArenaMemberSerial() {
    static std::uint64_t serial = 0;
    // Incremented before use, so the first serial is 1 and no two members of a run share one.
    return ++serial;
}
} // namespace

GestureArenaMember::GestureArenaMember() : serial_(nextArenaMemberSerial()) {
    liveArenaMembers()[this] = serial_;
}

GestureArenaMember::~GestureArenaMember() {
    // Leaving the live map first makes `alive` fail for this member, so a loop that has already
    // moved its member list out skips it. `removeMember` then clears the arenas still in the map.
    liveArenaMembers().erase(this);
    GestureArena::instance().removeMember(this);
}

void GestureArenaEntry::resolve(GestureDisposition disposition) const {
    // A default-constructed entry has no member and does nothing. The entry doesn't own its
    // member, and the arena reads the member's serial, so an entry must not be resolved after its
    // member is gone.
    if (member_) GestureArena::instance().resolve(pointer_, member_, disposition);
}

GestureArena& GestureArena::instance() {
    static GestureArena arena;
    return arena;
}

bool GestureArena::alive(const Member& m) {
    // The pointer serves only as a key here and is not dereferenced, so asking about a destroyed
    // member is allowed.
    auto it = liveArenaMembers().find(m.member);
    return it != liveArenaMembers().end() && it->second == m.serial;
}

GestureArenaEntry GestureArena::add(int pointer, GestureArenaMember* member) {
    // The first member creates the arena, which starts open. Members stay in the order they were
    // added, and `sweep` relies on that order to pick its winner.
    Arena& arena = arenas_[pointer];
    const Member m{member, member->serial_};
    // Adding a member twice keeps its first place, so it is never told twice about one outcome.
    if (std::find(arena.members.begin(), arena.members.end(), m) == arena.members.end())
        arena.members.push_back(m);
    return GestureArenaEntry(pointer, member);
}

bool GestureArena::hasArena(int pointer) const {
    return arenas_.contains(pointer);
}

std::size_t GestureArena::memberCount(int pointer) const {
    auto it = arenas_.find(pointer);
    return it == arenas_.end() ? 0 : it->second.members.size();
}

void GestureArena::close(int pointer) {
    auto it = arenas_.find(pointer);
    // A pointer nobody competes for has no arena, so there is nothing to close.
    if (it == arenas_.end()) return;
    // Cleared before resolving: from here on an accept wins at once, and a rejection can leave a
    // lone winner.
    it->second.isOpen = false;
    tryToResolve(pointer);
}

void GestureArena::sweep(int pointer) {
    auto it = arenas_.find(pointer);
    if (it == arenas_.end()) return;
    // The list is moved out and the arena erased before any callback, so a member that calls
    // `resolve` from inside one finds no arena and can't settle the pointer a second time.
    const std::vector<Member> members = std::move(it->second.members);
    arenas_.erase(it);
    bool first = true;
    for (const Member& m : members) {
        // An earlier callback in this loop may have destroyed this member. With A, B and C in the
        // list A accepts and B and C are rejected; if A is dead, B accepts instead.
        if (!alive(m)) continue;
        if (first) {
            first = false;
            m.member->acceptGesture(pointer);
        } else {
            m.member->rejectGesture(pointer);
        }
    }
}

void GestureArena::cancel(int pointer) {
    auto it = arenas_.find(pointer);
    if (it == arenas_.end()) return;
    // Same order as in `sweep`: the arena is gone before the members hear about it.
    const std::vector<Member> members = std::move(it->second.members);
    arenas_.erase(it);
    for (const Member& m : members)
        if (alive(m)) m.member->rejectGesture(pointer);
}

void GestureArena::resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition) {
    auto it = arenas_.find(pointer);
    if (it == arenas_.end()) return; // resolved already
    Arena& arena = it->second;
    const Member m{member, member->serial_};
    auto pos = std::find(arena.members.begin(), arena.members.end(), m);
    // The member has already given up or never joined this arena, so its verdict changes nothing.
    if (pos == arena.members.end()) return;
    if (disposition == GestureDisposition::rejected) {
        // Erased before it is told, so a nested `resolve` from `rejectGesture` finds it gone.
        arena.members.erase(pos);
        member->rejectGesture(pointer);
        // Looked up again because `rejectGesture` may have removed the arena, which would leave
        // `arena` and `it` dangling. An arena that is still open waits for `close`, since more
        // members may join.
        auto again = arenas_.find(pointer);
        if (again != arenas_.end() && !again->second.isOpen) tryToResolve(pointer);
        return;
    }
    if (arena.isOpen) {
        // The first member to accept during the open phase keeps the claim, and later accepts are
        // ignored. The win itself waits for `close`, so members that join after it are still
        // rejected properly.
        if (!arena.eagerWinner) arena.eagerWinner = m;
        return;
    }
    resolveInFavorOf(pointer, m);
}

// Called whenever a closed arena may have become decidable. With two or more members and no eager
// winner it does nothing, and the pointer waits for an accept, more rejections or the sweep.
void GestureArena::tryToResolve(int pointer) {
    auto it = arenas_.find(pointer);
    if (it == arenas_.end()) return;
    Arena& arena = it->second;
    if (arena.members.empty()) {
        arenas_.erase(it);
    } else if (arena.eagerWinner) {
        resolveInFavorOf(pointer, *arena.eagerWinner);
    } else if (arena.members.size() == 1) {
        // A lone member wins once the current event is through, unless the arena changed by then.
        defer([this, pointer] {
            // Looked up by id again because the arena may have been swept, cancelled or resolved
            // since this was queued; any reference kept from then could be dangling.
            auto at = arenas_.find(pointer);
            if (at == arenas_.end() || at->second.members.empty()) return;
            const Member winner = at->second.members.front();
            // Erased before the win is announced, as in the other ways of resolving.
            arenas_.erase(at);
            if (alive(winner)) winner.member->acceptGesture(pointer);
        });
    }
}

// The winner is taken by value because the caller may pass the arena's own `eagerWinner`, which is
// destroyed when the arena is erased below.
void GestureArena::resolveInFavorOf(int pointer, Member winner) {
    auto it = arenas_.find(pointer);
    if (it == arenas_.end()) return;
    const std::vector<Member> members = std::move(it->second.members);
    arenas_.erase(it);
    for (const Member& m : members)
        if (!(m == winner) && alive(m)) m.member->rejectGesture(pointer);
    // The winner hears last, after every loser has been told to let go. It is checked too, since a
    // loser's callback may have destroyed it.
    if (alive(winner)) winner.member->acceptGesture(pointer);
}

void GestureArena::removeMember(GestureArenaMember* member) {
    // The pointers are collected first because `tryToResolve` can erase arenas and run callbacks,
    // which must not happen while `arenas_` is being iterated.
    std::vector<int> touched;
    for (auto& [pointer, arena] : arenas_) {
        const auto before = arena.members.size();
        // The address is enough here: the dying object still occupies it, so no other member can
        // have it.
        std::erase_if(arena.members, [member](const Member& m) { return m.member == member; });
        if (arena.eagerWinner && arena.eagerWinner->member == member) arena.eagerWinner.reset();
        if (arena.members.size() != before) touched.push_back(pointer);
    }
    for (int pointer : touched) {
        // Resolving an earlier pointer in this loop may have removed this arena. If one of two
        // members in a closed arena is destroyed, the other becomes the lone member and wins
        // through here.
        auto it = arenas_.find(pointer);
        if (it != arenas_.end() && !it->second.isOpen) tryToResolve(pointer);
    }
}

void GestureArena::defer(std::function<void()> work) {
    if (eventDepth_ == 0) {
        work();
        return;
    }
    deferred_.push_back(std::move(work));
}

GestureArena::EventScope::EventScope() {
    // Scopes nest when a handler dispatches another pointer event, so this counts depth instead of
    // setting a flag.
    ++GestureArena::instance().eventDepth_;
}

GestureArena::EventScope::~EventScope() {
    GestureArena& arena = GestureArena::instance();
    if (arena.eventDepth_ > 1) {
        --arena.eventDepth_;
        return;
    }
    // Deferred work may defer more; it all runs before the event counts as handled.
    while (!arena.deferred_.empty()) {
        // Moved out because running work may push into `deferred_`, which would invalidate a loop
        // over it. The outer loop picks up whatever was added.
        std::vector<std::function<void()>> due = std::move(arena.deferred_);
        arena.deferred_.clear();
        for (auto& work : due)
            work();
    }
    // The depth stays at 1 while the queue drains, so work deferred by deferred work is queued
    // behind it and doesn't run nested inside it.
    --arena.eventDepth_;
}

// ---- router ----

class PointerRouterFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mouse(QWidget* widget, QMouseEvent* event);
    bool touch(QWidget* widget, QTouchEvent* event);
};

// The router's state. Participants and recognizers draw serials from one counter that starts at 1,
// so 0 in a map marks an entry that was only just created.
struct PointerRouter::Impl {
    struct Attached {
        QWidget* widget;
        PointerParticipant* participant;
        std::uint64_t serial;
    };
    // One participant on a pointer's path, fixed at the down. Its serial tells whether the same
    // participant is still there when a later event arrives.
    struct PathEntry {
        PointerParticipant* participant;
        std::uint64_t serial;
        PointerHit hit;
    };
    struct Pointer {
        std::vector<PathEntry> path;
        PointerDeviceKind kind;
    };
    struct Route {
        GestureRecognizer* recognizer;
        std::uint64_t serial;
        bool operator==(const Route&) const = default;
    };

    std::unordered_map<const QWidget*, Attached> byWidget;
    std::unordered_map<const PointerParticipant*, std::uint64_t> participants;
    std::unordered_map<int, Pointer> pointers;
    std::unordered_map<int, std::vector<Route>> routes;
    // Holds a serial for as long as a recognizer has at least one route.
    std::unordered_map<const GestureRecognizer*, std::uint64_t> recognizerSerials;
    std::uint64_t serial = 0;
    int lastPointer = 0;
    // The mouse's pointer while a button is held (0 when none).
    int mousePointer = 0;
    // (device, touch point id) -> pointer.
    std::map<std::pair<const QObject*, int>, int> touchPointers;
    PointerRouterFilter filter;

    bool participantAlive(const PathEntry& e) const {
        auto it = participants.find(e.participant);
        return it != participants.end() && it->second == e.serial;
    }
    // Compares addresses and serials without touching the recognizer, so one that removed its
    // route earlier in the same event is skipped even if it has been deleted.
    bool routeAlive(int pointer, const Route& r) const {
        auto it = routes.find(pointer);
        return it != routes.end() && std::find(it->second.begin(), it->second.end(), r) != it->second.end();
    }
    std::vector<PathEntry> pathFrom(QWidget* target) const {
        std::vector<PathEntry> path;
        for (QWidget* w = target; w; w = w->parentWidget()) {
            // Widgets that were never attached are stepped over, so plain containers between
            // participants don't break the path.
            if (auto it = byWidget.find(w); it != byWidget.end())
                path.push_back({it->second.participant, it->second.serial, {}});
            // Checked after the lookup, so the window itself can take part while the parent window
            // of a dialog or popup can't.
            if (w->isWindow()) break;
        }
        // Below the outermost absorbing participant nobody sees the pointer.
        for (std::size_t i = path.size(); i-- > 0;) {
            // Searched from the outermost entry inwards. With the path row, list, page and an
            // absorbing list, the row is dropped and list, page remain.
            if (path[i].participant->absorbsPointers()) {
                path.erase(path.begin(), path.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        // Goes from the deepest entry outwards and tells each whether anything deeper claims taps:
        // if a row claims them, the row gets false and its list and page get true. Absorbed
        // entries are already gone and don't count.
        bool claims = false;
        for (PathEntry& e : path) {
            e.hit.descendantClaims = claims;
            claims = claims || e.participant->claimsTaps();
        }
        return path;
    }
};

PointerRouter& PointerRouter::instance() {
    // Never deleted, so a participant destroyed late in shutdown still finds a router to leave.
    static PointerRouter* router = new PointerRouter;
    return *router;
}

PointerRouter::PointerRouter() : d(new Impl) {}

int PointerRouter::newPointer() {
    // Ids start at 1, which leaves 0 free to mean that no mouse pointer is down.
    return ++d->lastPointer;
}

std::size_t PointerRouter::activePointerCount() const {
    return d->pointers.size();
}

bool PointerRouter::isTracked(int pointer) const {
    return d->pointers.contains(pointer);
}

void PointerRouter::addRoute(int pointer, GestureRecognizer* recognizer) {
    auto& serial = d->recognizerSerials[recognizer];
    if (serial == 0) serial = ++d->serial;
    auto& list = d->routes[pointer];
    const Impl::Route route{recognizer, serial};
    if (std::find(list.begin(), list.end(), route) == list.end()) list.push_back(route);
}

void PointerRouter::removeRoute(int pointer, GestureRecognizer* recognizer) {
    auto it = d->routes.find(pointer);
    if (it == d->routes.end()) return;
    std::erase_if(it->second, [recognizer](const Impl::Route& r) { return r.recognizer == recognizer; });
    if (it->second.empty()) d->routes.erase(it);
    // The serial may go only with the recognizer's last route. Dropping it while another pointer
    // is still routed would give the next `addRoute` a new serial that no longer matches the
    // listed routes.
    bool stillRouted = false;
    for (const auto& [p, list] : d->routes)
        for (const Impl::Route& r : list)
            stillRouted = stillRouted || r.recognizer == recognizer;
    if (!stillRouted) d->recognizerSerials.erase(recognizer);
}

void PointerRouter::dispatch(QWidget* target, const PointerEvent& event) {
    GestureArena::EventScope scope;
    const int id = event.pointer;
    if (event.isDown()) {
        // A second down for an id that is still tracked is ignored, so the path recorded first
        // stays in force.
        if (d->pointers.contains(id)) return;
        d->pointers[id] = {d->pathFrom(target), event.kind};
    } else if (!d->pointers.contains(id)) {
        return;
    }
    // Copied because a handler may dispatch again or end this pointer, changing `pointers` during
    // the loop.
    const std::vector<Impl::PathEntry> path = d->pointers[id].path;
    for (const Impl::PathEntry& entry : path)
        if (d->participantAlive(entry)) entry.participant->handlePointerEvent(event, entry.hit);
    // Looked up only after the participants have run, so a recognizer routed by one of them during
    // the down receives that same down.
    if (auto it = d->routes.find(id); it != d->routes.end()) {
        const std::vector<Impl::Route> routes = it->second;
        for (const Impl::Route& r : routes)
            if (d->routeAlive(id, r)) r.recognizer->handleEvent(event);
    }
    GestureArena& arena = GestureArena::instance();
    switch (event.type) {
    case PointerEventType::down:
        // Closing comes after all participants and recognizers have seen the down, which is their
        // chance to join the arena.
        arena.close(id);
        break;
    case PointerEventType::up:
        // The recognizers have seen the up by now, so one of them can still accept before the
        // sweep hands the pointer to the first member. `isTracked` stays true during the sweep's
        // callbacks.
        arena.sweep(id);
        d->pointers.erase(id);
        break;
    case PointerEventType::cancel:
        arena.cancel(id);
        d->pointers.erase(id);
        break;
    case PointerEventType::move:
        break;
    }
}

PointerParticipant::~PointerParticipant() {
    PointerRouter::Impl* d = PointerRouter::instance().d;
    // Removed first, so paths recorded for pointers still down skip this participant from now on.
    d->participants.erase(this);
    for (auto it = d->byWidget.begin(); it != d->byWidget.end();) {
        if (it->second.participant == this) {
            // The widget is still valid here: one that was destroyed earlier has already been
            // taken out of `byWidget` by its `destroyed` signal.
            it->second.widget->removeEventFilter(&d->filter);
            it = d->byWidget.erase(it);
        } else {
            ++it;
        }
    }
}

void attachPointerParticipant(QWidget* widget, PointerParticipant* participant) {
    PointerRouter::Impl* d = PointerRouter::instance().d;
    // A widget keeps the first participant it was attached with. One participant may serve several
    // widgets and keeps a single serial for all of them.
    if (d->byWidget.contains(widget)) return;
    auto& serial = d->participants[participant];
    if (serial == 0) serial = ++d->serial;
    d->byWidget[widget] = {widget, participant, serial};
    // Without this attribute Qt sends the widget mouse events synthesized from touches instead of
    // the touches themselves.
    widget->setAttribute(Qt::WA_AcceptTouchEvents);
    widget->installEventFilter(&d->filter);
    QObject::connect(widget, &QObject::destroyed, &d->filter, [d, widget] { d->byWidget.erase(widget); });
}

namespace {
PointerDeviceKind kindOfDevice(const QPointingDevice* device) {
    // `touch` tests for a missing device itself, because there it has to mean a touch.
    if (!device) return PointerDeviceKind::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::Mouse:
        return PointerDeviceKind::mouse;
    case QInputDevice::DeviceType::TouchScreen:
        return PointerDeviceKind::touch;
    case QInputDevice::DeviceType::TouchPad:
        return PointerDeviceKind::trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
        return PointerDeviceKind::stylus;
    default:
        return PointerDeviceKind::unknown;
    }
}
} // namespace

bool PointerRouterFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double-click event in place of the second press, so leaving it out would lose
    // every second quick press.
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return mouse(widget, static_cast<QMouseEvent*>(event));
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touch(widget, static_cast<QTouchEvent*>(event));
    default:
        return false;
    }
}

bool PointerRouterFilter::mouse(QWidget* widget, QMouseEvent* me) {
    PointerRouter& router = PointerRouter::instance();
    PointerRouter::Impl* d = router.d;
    // Mouse events Qt made from a touch we handle already.
    if (me->source() != Qt::MouseEventNotSynthesized && !d->touchPointers.empty()) {
        me->accept();
        return true;
    }
    PointerEvent pe;
    pe.kind = kindOfDevice(me->pointingDevice());
    if (pe.kind == PointerDeviceKind::touch && me->source() == Qt::MouseEventNotSynthesized)
        pe.kind = PointerDeviceKind::mouse;
    pe.position = me->globalPosition();
    pe.buttons = me->buttons();
    pe.timeStamp = FrameClock::instance().now();
    const QEvent::Type type = me->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // If left went down as pointer 3 and its release was lost, the next left press reports
        // left alone: 3 is cancelled and a new pointer begins. With left really held, a right
        // press reports both buttons and is no new contact.
        if (d->mousePointer && me->buttons() == me->button()) {
            // Only this button is held: the lift of the last press never reached us.
            PointerEvent lost = pe;
            lost.type = PointerEventType::cancel;
            lost.pointer = d->mousePointer;
            d->mousePointer = 0;
            // The target matters only for a down; the cancel follows the path recorded for the old
            // pointer.
            router.dispatch(widget, lost);
        }
        // A further button pressed during a contact is passed on as a move with the new button
        // set.
        if (d->mousePointer) {
            pe.type = PointerEventType::move;
            pe.pointer = d->mousePointer;
        } else {
            pe.type = PointerEventType::down;
            pe.pointer = d->mousePointer = router.newPointer();
        }
    } else if (type == QEvent::MouseMove) {
        if (!d->mousePointer) return false; // hovering
        pe.type = PointerEventType::move;
        pe.pointer = d->mousePointer;
    } else {
        if (!d->mousePointer) return false;
        pe.pointer = d->mousePointer;
        // The contact ends only when the last button is released; letting go of one of several is
        // a move.
        if (me->buttons() == Qt::NoButton) {
            pe.type = PointerEventType::up;
            // Cleared before the dispatch, so a handler that starts a nested event loop can
            // already receive a new press.
            d->mousePointer = 0;
        } else {
            pe.type = PointerEventType::move;
        }
    }
    router.dispatch(widget, pe);
    // Qt offers a mouse event to the parent widget unless it was both handled and accepted.
    // Without both, an attached parent's filter would dispatch the same event again.
    me->accept();
    return true;
}

bool PointerRouterFilter::touch(QWidget* widget, QTouchEvent* te) {
    PointerRouter& router = PointerRouter::instance();
    PointerRouter::Impl* d = router.d;
    const QObject* device = te->pointingDevice();
    const FrameTime now = FrameClock::instance().now();
    const PointerDeviceKind kind =
        te->pointingDevice() ? kindOfDevice(te->pointingDevice()) : PointerDeviceKind::touch;
    if (te->type() == QEvent::TouchCancel) {
        for (auto it = d->touchPointers.begin(); it != d->touchPointers.end();) {
            // Only this device's contacts are cancelled; those of another touch device go on.
            if (it->first.first != device) {
                ++it;
                continue;
            }
            // The cancel carries the position (0, 0), so handlers can't take a location from it.
            PointerEvent pe{PointerEventType::cancel, it->second, kind, QPointF(), Qt::NoButton, now};
            it = d->touchPointers.erase(it);
            router.dispatch(widget, pe);
        }
        te->accept();
        return true;
    }
    for (const QEventPoint& point : te->points()) {
        // Touch point ids are unique only within one device, hence the pair as key.
        const std::pair<const QObject*, int> key{device, point.id()};
        PointerEvent pe;
        pe.kind = kind;
        pe.position = point.globalPosition();
        pe.buttons = Qt::LeftButton;
        pe.timeStamp = now;
        switch (point.state()) {
        case QEventPoint::Pressed:
            if (d->touchPointers.contains(key)) continue;
            pe.type = PointerEventType::down;
            pe.pointer = d->touchPointers[key] = router.newPointer();
            break;
        case QEventPoint::Updated: {
            auto it = d->touchPointers.find(key);
            if (it == d->touchPointers.end()) continue;
            pe.type = PointerEventType::move;
            pe.pointer = it->second;
            break;
        }
        case QEventPoint::Released: {
            auto it = d->touchPointers.find(key);
            if (it == d->touchPointers.end()) continue;
            pe.type = PointerEventType::up;
            pe.buttons = Qt::NoButton;
            pe.pointer = it->second;
            d->touchPointers.erase(it);
            break;
        }
        default:
            continue;
        }
        // Each point is dispatched on its own, so when two fingers land together the first one's
        // arena is closed before the second one's down is delivered.
        router.dispatch(widget, pe);
    }
    // Qt sends the updates and the end of a touch only if its begin was accepted, so this happens
    // even when every point was skipped.
    te->accept();
    return true;
}

} // namespace vessa
