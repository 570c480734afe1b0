#pragma once
// Interaction states of a control (pressed, hovered, focused, disabled, selected) and the optional
// controller through which a control reports them so that its owner can restyle itself.
#include <QObject>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace vessa {

enum class WidgetState : std::uint8_t { hovered, focused, pressed, selected, disabled };

// A small set of states, compared by value.
class WidgetStates {
public:
    constexpr WidgetStates() = default;
    constexpr WidgetStates(std::initializer_list<WidgetState> states) {
        for (WidgetState s : states)
            bits_ |= bit(s);
    }

    constexpr bool contains(WidgetState s) const { return bits_ & bit(s); }
    constexpr bool isEmpty() const { return bits_ == 0; }
    constexpr bool containsAll(const WidgetStates& other) const {
        return (bits_ & other.bits_) == other.bits_;
    }
    // Whether the state was added (false when it was there already).
    bool add(WidgetState s) {
        const std::uint8_t before = bits_;
        bits_ |= bit(s);
        return bits_ != before;
    }
    // Whether the state was removed (false when it was not there).
    bool remove(WidgetState s) {
        const std::uint8_t before = bits_;
        bits_ &= std::uint8_t(~bit(s));
        return bits_ != before;
    }
    bool set(WidgetState s, bool on) { return on ? add(s) : remove(s); }
    constexpr bool operator==(const WidgetStates&) const = default;

private:
    static constexpr std::uint8_t bit(WidgetState s) { return std::uint8_t(1u << unsigned(s)); }
    std::uint8_t bits_ = 0;
};

// Holds the states a control reports; notifies its listeners only when the set changes.
class WidgetStatesController : public QObject {
    Q_OBJECT
public:
    explicit WidgetStatesController(WidgetStates initial = {}, QObject* parent = nullptr)
        : QObject(parent), value_(initial) {}

    const WidgetStates& value() const { return value_; }
    bool contains(WidgetState s) const { return value_.contains(s); }
    // Adds (`on`) or removes the state.
    void update(WidgetState state, bool on) {
        if (value_.set(state, on)) Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    WidgetStates value_;
};

// A value chosen by the current states, or none. An empty property is "not set" (`isSet()` false),
// which differs from one that is set but answers none for some states.
template <class T> class WidgetStateProperty {
public:
    using Resolver = std::function<std::optional<T>(const WidgetStates&)>;

    WidgetStateProperty() = default;
    explicit WidgetStateProperty(Resolver resolve) : resolve_(std::move(resolve)) {}
    // The same value in every state.
    static WidgetStateProperty all(std::optional<T> value) {
        return WidgetStateProperty([value](const WidgetStates&) { return value; });
    }
    // Rows of (states that must all be present, value); the first matching row gives the value, an
    // empty state set matches any state. No row matching gives none.
    static WidgetStateProperty firstOf(std::vector<std::pair<WidgetStates, std::optional<T>>> rows) {
        return WidgetStateProperty([rows = std::move(rows)](const WidgetStates& states) -> std::optional<T> {
            for (const auto& [required, value] : rows)
                if (states.containsAll(required)) return value;
            return std::nullopt;
        });
    }

    bool isSet() const { return bool(resolve_); }
    std::optional<T> resolve(const WidgetStates& states) const {
        return resolve_ ? resolve_(states) : std::nullopt;
    }

private:
    Resolver resolve_;
};

} // namespace vessa
