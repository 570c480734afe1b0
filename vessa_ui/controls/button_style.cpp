/*
 * Builds button styles from plain values, layers them over one another and resolves them for a set
 * of states. The header's field list is expanded once per operation, so copying, merging and
 * resolving cover the same fields. Button themes attached to widgets are collected by a walk up
 * the parents and merged into one set of data, which can supply the theme level when a look is
 * resolved. Theme data is shared and immutable: it is replaced as a whole, and dependents are then
 * notified.
 */
#include "vessa_ui/controls/button_style.h"

#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/metrics.h"

#include <QWidget>
#include <QtNumeric>

#include <vector>

namespace vessa {

namespace {

// "Disabled: the disabled colour, otherwise the colour"; unset when neither is given.
WidgetStateProperty<QColor> buttonStyleByEnabled(const std::optional<QColor>& enabled,
                                                 const std::optional<QColor>& disabled) {
    // Stays unset rather than holding two empty entries, since a property that counts as set would
    // keep merge from taking the other style's colour.
    if (!enabled && !disabled) return {};
    // The entry without required states comes last because it fits a disabled button as well and
    // would otherwise win over the disabled colour.
    return WidgetStateProperty<QColor>::firstOf({{{WidgetState::disabled}, disabled}, {{}, enabled}});
}

// A level's value is set: an optional with a value, a builder, a state property with a resolver.
template <class V> bool buttonStyleIsSet(const V& value) {
    // For an optional this asks whether a value is present, not what it is: a ringStandsOff of
    // false counts as set and wins over a lower level's true.
    return bool(value);
}
template <class T> bool buttonStyleIsSet(const WidgetStateProperty<T>& value) {
    return value.isSet();
}

} // namespace

#define VESSA_BUTTON_SKIP(...)

ButtonStyle ButtonStyle::from(const ButtonStyleValues& v) {
    ButtonStyle s;
#define VESSA_BUTTON_COPY(T, name, ...) s.name = v.name;
#define VESSA_BUTTON_PAIR(T, name, disabled, ...) s.name = buttonStyleByEnabled(v.name, v.disabled);
    VESSA_BUTTON_STYLE_FIELDS(VESSA_BUTTON_COPY, VESSA_BUTTON_COPY, VESSA_BUTTON_PAIR, VESSA_BUTTON_SKIP,
                              VESSA_BUTTON_SKIP, VESSA_BUTTON_SKIP)
#undef VESSA_BUTTON_COPY
#undef VESSA_BUTTON_PAIR
    return s;
}

// Takes a state property whole. If this foregroundColor answers only for enabled buttons and the
// other one has a disabled colour, the merged property still answers none when disabled;
// resolveButtonStyle, which asks each level in turn, would go on to the next.
ButtonStyle ButtonStyle::merge(const ButtonStyle* other) const {
    if (!other) return *this;
    ButtonStyle s;
#define VESSA_BUTTON_FIRST(T, name, ...) s.name = buttonStyleIsSet(name) ? name : other->name;
    VESSA_BUTTON_STYLE_FIELDS(VESSA_BUTTON_FIRST, VESSA_BUTTON_FIRST, VESSA_BUTTON_FIRST, VESSA_BUTTON_SKIP,
                              VESSA_BUTTON_FIRST, VESSA_BUTTON_FIRST)
#undef VESSA_BUTTON_FIRST
    return s;
}

ResolvedButtonStyle resolveButtonStyle(const ButtonStyle* own, const ButtonStyle* theme,
                                       const ButtonStyle& defaults, const WidgetStates& states) {
    const ButtonStyle* levels[] = {own, theme, &defaults};
    // The first level whose value is set.
    auto plain = [&](auto ButtonStyle::*field) {
        for (const ButtonStyle* level : levels)
            if (level && buttonStyleIsSet(level->*field)) return level->*field;
        return defaults.*field;
    };
    // The first level whose property answers for these states.
    auto stated = [&](auto ButtonStyle::*field) {
        for (const ButtonStyle* level : levels)
            if (level)
                if (auto value = (level->*field).resolve(states)) return value;
        return decltype((defaults.*field).resolve(states))();
    };

    ResolvedButtonStyle r;
#define VESSA_BUTTON_PLAIN(T, name, ...) r.name = plain(&ButtonStyle::name);
#define VESSA_BUTTON_STATED(T, name, ...) r.name = stated(&ButtonStyle::name);
// The assertion acts only in builds with Qt assertions enabled; elsewhere an unset required field
// takes its fallback from the list, such as PressLook::ink for pressLook.
#define VESSA_BUTTON_REQUIRED(T, name, fallback, ...)                                                        \
    {                                                                                                        \
        const auto value = plain(&ButtonStyle::name);                                                        \
        Q_ASSERT_X(value, "resolveButtonStyle", "a button kind's defaults must set " #name);                 \
        r.name = value.value_or(fallback);                                                                   \
    }
    VESSA_BUTTON_STYLE_FIELDS(VESSA_BUTTON_PLAIN, VESSA_BUTTON_REQUIRED, VESSA_BUTTON_STATED,
                              VESSA_BUTTON_SKIP, VESSA_BUTTON_STATED, VESSA_BUTTON_REQUIRED)
#undef VESSA_BUTTON_PLAIN
#undef VESSA_BUTTON_STATED
#undef VESSA_BUTTON_REQUIRED
    return r;
}

#undef VESSA_BUTTON_SKIP

// An unset change keeps the current style, so a kind can be replaced here but not cleared.
ButtonThemeData ButtonThemeData::copyWith(const Changes& changes) const {
    ButtonThemeData d = *this;
    if (changes.filled) d.filled = changes.filled;
    if (changes.icon) d.icon = changes.icon;
    if (changes.text) d.text = changes.text;
    return d;
}

ButtonThemeData ButtonThemeData::merge(const ButtonThemeData& other) const {
    auto kind = [](const std::optional<ButtonStyle>& mine, const std::optional<ButtonStyle>& theirs) {
        return mine ? std::optional<ButtonStyle>(mine->merge(theirs)) : theirs;
    };
    return {kind(icon, other.icon), kind(text, other.text), kind(filled, other.filled),
            kind(outlined, other.outlined)};
}

// ---- theme scope ----

ButtonTheme::ButtonTheme(ButtonThemeDataPtr data, QWidget* host)
    : ButtonTheme(std::move(data), host, false) {}

// Null data becomes an empty object, which keeps data_ non-null for the dereference in of.
ButtonTheme::ButtonTheme(ButtonThemeDataPtr data, QWidget* host, bool merges)
    : Scope(host, scopeKind()), data_(data ? std::move(data) : std::make_shared<const ButtonThemeData>()),
      merges_(merges) {}

ButtonTheme* ButtonTheme::merge(ButtonThemeDataPtr data, QWidget* host) {
    return new ButtonTheme(std::move(data), host, true);
}

void ButtonTheme::setData(ButtonThemeDataPtr data) {
    // Null turns into a fresh object, so it passes the identity check below and notifies even if
    // the current data is already empty.
    if (!data) data = std::make_shared<const ButtonThemeData>();
    if (data == data_) return;
    data_ = std::move(data);
    notifyDependents(changeEventType());
}

void ButtonTheme::ancestorChanged() {
    // What a merging theme hands down is built on the enclosing theme.
    if (merges_) notifyDependents(changeEventType());
}

// Gathers themes from the context widget outwards, up to and including the first that does not
// merge, then folds them from the outermost in so that the nearest wins. An enclosing icon size of
// 24 with padding 8, under a merging theme of padding 4, gives size 24 and padding 4.
ButtonThemeData ButtonTheme::of(const QWidget* context) {
    std::vector<const ButtonTheme*> chain;
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* scope = static_cast<const ButtonTheme*>(Scope::attachedTo(w, scopeKind()))) {
            chain.push_back(scope);
            if (!scope->merges_) break;
        }
    }
    ButtonThemeData data;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        data = (*it)->data_->merge(data);
    return data;
}

MinIconButtonTheme::MinIconButtonTheme(QWidget* host)
    : ButtonTheme(dataFor(MediaQuery::of(host).textScaleFactor), host, true) {
    watchScope<MediaQuery>(host, [this, scale = MediaQuery::of(host).textScaleFactor]() mutable {
        const double next = MediaQuery::of(this->host()).textScaleFactor;
        // Other media changes stop here: dataFor makes a new object each time, which setData would
        // take for a change and announce to the dependents.
        if (next == scale) return;
        scale = next;
        setData(dataFor(next));
    });
}

ButtonThemeDataPtr MinIconButtonTheme::dataFor(double textScaleFactor) {
    ButtonStyle icon;
    icon.padding = QMarginsF(4, 0, 4, 0);
    icon.iconSize = 20 * adaptiveScaleFor(textScaleFactor);
    icon.visualDensity = VisualDensity{-2, -2};
    icon.tapTargetSize = TapTargetSize::shrinkWrap;
    return std::make_shared<const ButtonThemeData>(ButtonThemeData{.icon = icon});
}

} // namespace vessa
