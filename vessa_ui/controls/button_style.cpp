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
    if (!enabled && !disabled) return {};
    return WidgetStateProperty<QColor>::firstOf({{{WidgetState::disabled}, disabled}, {{}, enabled}});
}

template <class T> std::optional<T> buttonStyleFirst(const std::optional<T>& a, const std::optional<T>& b) {
    return a ? a : b;
}

template <class T>
WidgetStateProperty<T> buttonStyleFirst(const WidgetStateProperty<T>& a, const WidgetStateProperty<T>& b) {
    return a.isSet() ? a : b;
}

} // namespace

ButtonStyle ButtonStyle::from(const ButtonStyleValues& v) {
    ButtonStyle s;
    s.foregroundColor = buttonStyleByEnabled(v.foregroundColor, v.disabledForegroundColor);
    s.backgroundColor = buttonStyleByEnabled(v.backgroundColor, v.disabledBackgroundColor);
    s.textStyle = v.textStyle;
    s.shape = v.shape;
    s.padding = v.padding;
    s.minimumSize = v.minimumSize;
    s.fixedSize = v.fixedSize;
    s.iconSize = v.iconSize;
    s.visualDensity = v.visualDensity;
    s.tapTargetSize = v.tapTargetSize;
    s.backgroundBuilder = v.backgroundBuilder;
    s.pressLook = v.pressLook;
    s.ringStandsOff = v.ringStandsOff;
    return s;
}

ButtonStyle ButtonStyle::merge(const ButtonStyle* other) const {
    if (!other) return *this;
    ButtonStyle s;
    s.foregroundColor = buttonStyleFirst(foregroundColor, other->foregroundColor);
    s.backgroundColor = buttonStyleFirst(backgroundColor, other->backgroundColor);
    s.overlayColor = buttonStyleFirst(overlayColor, other->overlayColor);
    s.textStyle = buttonStyleFirst(textStyle, other->textStyle);
    s.side = buttonStyleFirst(side, other->side);
    s.shape = buttonStyleFirst(shape, other->shape);
    s.padding = buttonStyleFirst(padding, other->padding);
    s.minimumSize = buttonStyleFirst(minimumSize, other->minimumSize);
    s.fixedSize = buttonStyleFirst(fixedSize, other->fixedSize);
    s.maximumSize = buttonStyleFirst(maximumSize, other->maximumSize);
    s.iconSize = buttonStyleFirst(iconSize, other->iconSize);
    s.visualDensity = buttonStyleFirst(visualDensity, other->visualDensity);
    s.tapTargetSize = buttonStyleFirst(tapTargetSize, other->tapTargetSize);
    s.backgroundBuilder = backgroundBuilder ? backgroundBuilder : other->backgroundBuilder;
    s.pressLook = buttonStyleFirst(pressLook, other->pressLook);
    s.ringStandsOff = buttonStyleFirst(ringStandsOff, other->ringStandsOff);
    return s;
}

ResolvedButtonStyle resolveButtonStyle(const ButtonStyle* own, const ButtonStyle* theme,
                                       const ButtonStyle& defaults, const WidgetStates& states) {
    const ButtonStyle* levels[] = {own, theme, &defaults};
    // The first level whose value is set.
    auto plain = [&](auto ButtonStyle::*field) {
        for (const ButtonStyle* level : levels)
            if (level && level->*field) return level->*field;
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
    r.foregroundColor = stated(&ButtonStyle::foregroundColor);
    r.backgroundColor = stated(&ButtonStyle::backgroundColor);
    r.overlayColor = stated(&ButtonStyle::overlayColor);
    r.side = stated(&ButtonStyle::side);
    r.textStyle = plain(&ButtonStyle::textStyle);
    r.fixedSize = plain(&ButtonStyle::fixedSize);
    r.iconSize = plain(&ButtonStyle::iconSize);
    r.backgroundBuilder = plain(&ButtonStyle::backgroundBuilder);

    const auto shape = plain(&ButtonStyle::shape);
    const auto padding = plain(&ButtonStyle::padding);
    const auto minimumSize = plain(&ButtonStyle::minimumSize);
    const auto maximumSize = plain(&ButtonStyle::maximumSize);
    const auto density = plain(&ButtonStyle::visualDensity);
    const auto tapTarget = plain(&ButtonStyle::tapTargetSize);
    const auto pressLook = plain(&ButtonStyle::pressLook);
    const auto ringStandsOff = plain(&ButtonStyle::ringStandsOff);
    Q_ASSERT_X(shape && padding && minimumSize && maximumSize && density && tapTarget && pressLook &&
                   ringStandsOff,
               "resolveButtonStyle", "a button kind's defaults must set every required value");
    r.shape = shape.value_or(AppShape());
    r.padding = padding.value_or(QMarginsF());
    r.minimumSize = minimumSize.value_or(QSizeF());
    r.maximumSize = maximumSize.value_or(QSizeF(qInf(), qInf()));
    r.visualDensity = density.value_or(VisualDensity());
    r.tapTargetSize = tapTarget.value_or(TapTargetSize::padded);
    r.pressLook = pressLook.value_or(PressLook::ink);
    r.ringStandsOff = ringStandsOff.value_or(false);
    return r;
}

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

ButtonTheme::ButtonTheme(ButtonThemeDataPtr data, QWidget* host, bool merges)
    : Scope(host, scopeKind()), data_(data ? std::move(data) : std::make_shared<const ButtonThemeData>()),
      merges_(merges) {}

ButtonTheme* ButtonTheme::merge(ButtonThemeDataPtr data, QWidget* host) {
    return new ButtonTheme(std::move(data), host, true);
}

void ButtonTheme::setData(ButtonThemeDataPtr data) {
    if (!data) data = std::make_shared<const ButtonThemeData>();
    if (data == data_) return;
    data_ = std::move(data);
    notifyDependents(changeEventType());
}

void ButtonTheme::ancestorChanged() {
    // What a merging theme hands down is built on the enclosing theme.
    if (merges_) notifyDependents(changeEventType());
}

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
