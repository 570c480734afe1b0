/*
 * Checks how a button's look is put together from several partial styles, and how button themes
 * pass such styles down a widget tree. Each ButtonStyle may leave values unset, and a lookup asks
 * the button's own style, then the theme, then the defaults. State-dependent values are asked for
 * the current states, so one level can answer for an enabled button and leave a disabled one to
 * the next. Themes attached to widgets combine in the same way from the innermost outwards, and
 * tell the widgets below them when their data changes.
 */
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/theme/media_query.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtNumeric>
#include <gtest/gtest.h>

using namespace vessa;

namespace {

// There is no state for enabled: a button is enabled when its set lacks disabled.
const WidgetStates buttonStyleEnabled{};
const WidgetStates buttonStyleDisabled{WidgetState::disabled};

// Every value a button needs, as a kind's defaults give them.
ButtonStyle buttonStyleDefaults() {
    // Designated initialisers must follow the order in which the fields are declared, so a new
    // value has to be put in its proper place.
    ButtonStyle d = ButtonStyle::from({.backgroundColor = Qt::blue,
                                       .disabledBackgroundColor = Qt::gray,
                                       .disabledForegroundColor = Qt::darkGray,
                                       .foregroundColor = Qt::white,
                                       .minimumSize = QSizeF(64, 40),
                                       .padding = QMarginsF(16, 0, 16, 0),
                                       .pressLook = PressLook::ink,
                                       .ringStandsOff = false,
                                       .shape = AppShape::pill(),
                                       .tapTargetSize = TapTargetSize::padded,
                                       .visualDensity = VisualDensity{}});
    // Infinity in both directions puts no upper limit on the size.
    d.maximumSize = QSizeF(qInf(), qInf());
    return d;
}

// Counts the theme-change events a widget receives.
class ButtonThemeListener : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == ButtonTheme::changeEventType()) ++changes;
        return QWidget::event(e);
    }
};

} // namespace

TEST(ButtonStyleTest, FromMakesDisabledColoursWinAndLeavesUnsetPairsUnset) {
    const ButtonStyle none = ButtonStyle::from({});
    EXPECT_FALSE(none.foregroundColor.isSet());
    EXPECT_FALSE(none.backgroundColor.isSet());
    EXPECT_FALSE(none.overlayColor.isSet());
    EXPECT_FALSE(none.side.isSet());
    EXPECT_FALSE(none.maximumSize);

    const ButtonStyle both =
        ButtonStyle::from({.disabledForegroundColor = Qt::gray, .foregroundColor = Qt::red});
    EXPECT_EQ(both.foregroundColor.resolve(buttonStyleEnabled), QColor(Qt::red));
    // The enabled colour also serves hovered and pressed, while disabled wins whatever other state
    // is set beside it.
    EXPECT_EQ(both.foregroundColor.resolve({WidgetState::hovered, WidgetState::pressed}), QColor(Qt::red));
    EXPECT_EQ(both.foregroundColor.resolve({WidgetState::disabled, WidgetState::selected}), QColor(Qt::gray));

    // Only an enabled colour: a disabled button gets none here, even with the pair "set".
    const ButtonStyle enabledOnly = ButtonStyle::from({.foregroundColor = Qt::red});
    // So isSet() does not promise a colour for each state. Callers have to handle an empty result
    // from resolve().
    EXPECT_TRUE(enabledOnly.foregroundColor.isSet());
    EXPECT_EQ(enabledOnly.foregroundColor.resolve(buttonStyleDisabled), std::nullopt);
}

TEST(ButtonStyleTest, ResolutionTakesOwnThenThemeThenDefaultsPerState) {
    const ButtonStyle defaults = buttonStyleDefaults();
    // One row of the table: own and theme are left empty where that level is absent, and the two
    // colours are what must come out for the given states.
    struct Case {
        const char* name;
        std::optional<ButtonStyle> own;
        std::optional<ButtonStyle> theme;
        WidgetStates states;
        QColor foreground;
        QColor background;
    };
    const Case cases[] = {
        {"defaults alone", std::nullopt, std::nullopt, buttonStyleEnabled, Qt::white, Qt::blue},
        {"defaults alone, disabled", std::nullopt, std::nullopt, buttonStyleDisabled, Qt::darkGray, Qt::gray},
        {"own enabled colour while enabled", ButtonStyle::from({.foregroundColor = Qt::red}), std::nullopt,
         buttonStyleEnabled, Qt::red, Qt::blue},
        // The own style answers none when disabled: the defaults' disabled colour shows.
        {"own enabled colour while disabled", ButtonStyle::from({.foregroundColor = Qt::red}), std::nullopt,
         buttonStyleDisabled, Qt::darkGray, Qt::gray},
        {"own disabled colour only, enabled", ButtonStyle::from({.disabledForegroundColor = Qt::green}),
         ButtonStyle::from({.foregroundColor = Qt::yellow}), buttonStyleEnabled, Qt::yellow, Qt::blue},
        {"own disabled colour only, disabled", ButtonStyle::from({.disabledForegroundColor = Qt::green}),
         ButtonStyle::from({.foregroundColor = Qt::yellow}), buttonStyleDisabled, Qt::green, Qt::gray},
        {"theme over defaults", std::nullopt, ButtonStyle::from({.backgroundColor = Qt::cyan}),
         buttonStyleEnabled, Qt::white, Qt::cyan},
        {"own over theme", ButtonStyle::from({.backgroundColor = Qt::magenta}),
         ButtonStyle::from({.backgroundColor = Qt::cyan}), buttonStyleEnabled, Qt::white, Qt::magenta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An absent level is passed as nullptr. The pointers reach into c's optionals, which
        // outlive the call.
        const ResolvedButtonStyle r =
            resolveButtonStyle(c.own ? &*c.own : nullptr, c.theme ? &*c.theme : nullptr, defaults, c.states);
        EXPECT_EQ(r.foregroundColor, c.foreground);
        EXPECT_EQ(r.backgroundColor, c.background);
    }

    // Plain values: the first level that sets one.
    ButtonStyle own;
    own.padding = QMarginsF(4, 0, 4, 0);
    ButtonStyle theme;
    theme.padding = QMarginsF(8, 8, 8, 8);
    theme.pressLook = PressLook::tint;
    theme.iconSize = 18;
    const ResolvedButtonStyle r = resolveButtonStyle(&own, &theme, defaults, buttonStyleEnabled);
    // Padding comes from the own style, although the theme sets it too. The theme's tint beats the
    // ink of the defaults, and the minimum size, set by neither, falls through to them.
    EXPECT_EQ(r.padding, QMarginsF(4, 0, 4, 0));
    EXPECT_EQ(r.pressLook, PressLook::tint);
    EXPECT_EQ(r.iconSize, 18.0);
    EXPECT_EQ(r.minimumSize, QSizeF(64, 40));
    // No level sets these two, so they stay empty in the result and the user of the style must
    // cope with that.
    EXPECT_FALSE(r.fixedSize);
    EXPECT_FALSE(r.overlayColor);
}

TEST(ButtonStyleTest, MergeKeepsTheReceiversValues) {
    ButtonStyle a = ButtonStyle::from({.foregroundColor = Qt::red, .iconSize = 18});
    a.side = WidgetStateProperty<BorderSide>::all(BorderSide{.color = Qt::black, .width = 1});
    const ButtonStyle b = ButtonStyle::from({.backgroundColor = Qt::blue,
                                             .foregroundColor = Qt::green,
                                             .iconSize = 24,
                                             .pressLook = PressLook::none});

    // Merging with nothing returns the receiver's values and adds none.
    const ButtonStyle same = a.merge(nullptr);
    EXPECT_EQ(same.foregroundColor.resolve({}), QColor(Qt::red));
    EXPECT_EQ(same.iconSize, 18.0);
    EXPECT_FALSE(same.backgroundColor.isSet());
    EXPECT_FALSE(same.pressLook);

    // The argument only fills gaps: red, 18 and the side stay with a, while the blue background
    // and the press look, unset in a, come from b.
    const ButtonStyle m = a.merge(&b);
    EXPECT_EQ(m.foregroundColor.resolve({}), QColor(Qt::red));
    EXPECT_EQ(m.iconSize, 18.0);
    EXPECT_EQ(m.side.resolve({})->width, 1.0);
    EXPECT_EQ(m.backgroundColor.resolve({}), QColor(Qt::blue));
    EXPECT_EQ(m.pressLook, PressLook::none);
}

TEST(ButtonThemeDataTest, CopyWithLeavesOutlinedAloneAndMergeGoesByKind) {
    const ButtonThemeData data{.icon = ButtonStyle::from({.iconSize = 20}),
                               .outlined = ButtonStyle::from({.iconSize = 30})};
    const ButtonThemeData copy = data.copyWith(
        {.filled = ButtonStyle::from({.iconSize = 40}), .text = ButtonStyle::from({.iconSize = 50})});
    // Only filled and text are replaced. Icon keeps 20 and outlined keeps 30 from the original.
    EXPECT_EQ(copy.icon->iconSize, 20.0);
    EXPECT_EQ(copy.filled->iconSize, 40.0);
    EXPECT_EQ(copy.text->iconSize, 50.0);
    EXPECT_EQ(copy.outlined->iconSize, 30.0);

    const ButtonThemeData over{.icon = ButtonStyle::from({.padding = QMarginsF(1, 1, 1, 1)}),
                               .filled = ButtonStyle::from({.iconSize = 10})};
    const ButtonThemeData merged = over.merge(data);
    // Where both sides have a style for a kind, the two are merged value by value: the padding is
    // from over and the size from data.
    EXPECT_EQ(merged.icon->iconSize, 20.0);
    EXPECT_EQ(merged.icon->padding, QMarginsF(1, 1, 1, 1));
    // Outlined exists only in data and is taken whole. Text is in neither and stays unset.
    EXPECT_EQ(merged.filled->iconSize, 10.0);
    EXPECT_EQ(merged.outlined->iconSize, 30.0);
    EXPECT_FALSE(merged.text);
}

TEST(ButtonThemeTest, OutsideAnyThemeEveryKindIsUnset) {
    QWidget w;
    // Without a theme above it the lookup still returns usable data, only with nothing set.
    const ButtonThemeData data = ButtonTheme::of(&w);
    EXPECT_FALSE(data.icon);
    EXPECT_FALSE(data.text);
    EXPECT_FALSE(data.filled);
    EXPECT_FALSE(data.outlined);
}

TEST(ButtonThemeTest, NestedMergesCombineAndTheInnerOneWins) {
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* inner = new QWidget(middle);
    auto* leaf = new ButtonThemeListener(inner);
    // The themes are children of the widgets they are attached to, and serve that widget as well
    // as those below it. Qt's parent ownership deletes them.
    auto* outer = new ButtonTheme(
        std::make_shared<const ButtonThemeData>(ButtonThemeData{.icon = ButtonStyle::from({.iconSize = 24})}),
        &root);
    ButtonTheme::merge(
        std::make_shared<const ButtonThemeData>(ButtonThemeData{
            .icon = ButtonStyle::from({.padding = QMarginsF(2, 2, 2, 2), .pressLook = PressLook::tint})}),
        middle);
    ButtonTheme::merge(std::make_shared<const ButtonThemeData>(
                           ButtonThemeData{.icon = ButtonStyle::from({.pressLook = PressLook::none})}),
                       inner);

    const ButtonThemeData data = ButtonTheme::of(leaf);
    // Each value comes from another level: the size from root, the padding from middle, and the
    // press look from inner, which overrides the tint of middle.
    EXPECT_EQ(data.icon->iconSize, 24.0);
    EXPECT_EQ(data.icon->padding, QMarginsF(2, 2, 2, 2));
    EXPECT_EQ(data.icon->pressLook, PressLook::none);
    EXPECT_EQ(ButtonTheme::of(middle).icon->pressLook, PressLook::tint);

    // The outer theme's new data reaches through the merging ones; an equal but new object counts.
    const int before = leaf->changes;
    outer->setData(std::make_shared<const ButtonThemeData>(
        ButtonThemeData{.icon = ButtonStyle::from({.iconSize = 24})}));
    // Exactly one event arrives, although two merging themes lie between the outer one and the
    // leaf.
    EXPECT_EQ(leaf->changes, before + 1);
    // Change is judged by the identity of the data object, not by its contents, so setting the
    // same pointer again sends nothing.
    const ButtonThemeDataPtr same = outer->ownData();
    outer->setData(same);
    EXPECT_EQ(leaf->changes, before + 1); // the same object: nothing to tell
    // A plain theme in between cuts the chain.
    new ButtonTheme(std::make_shared<const ButtonThemeData>(), middle);
    // middle now carries two themes, and the plain one attached last answers. The theme at inner
    // merges onto that, so its own press look remains while the size of 24 from root is lost.
    EXPECT_FALSE(ButtonTheme::of(middle).icon);
    EXPECT_EQ(ButtonTheme::of(leaf).icon->pressLook, PressLook::none);
    EXPECT_FALSE(ButtonTheme::of(leaf).icon->iconSize);
}

TEST(ButtonThemeTest, MinIconButtonThemeFollowsTheTextScale) {
    QWidget root;
    auto* media = new MediaQuery(MediaQueryData{.textScaleFactor = 1.0}, &root);
    auto* host = new QWidget(&root);
    auto* leaf = new ButtonThemeListener(host);
    new ButtonTheme(std::make_shared<const ButtonThemeData>(ButtonThemeData{
                        .icon = ButtonStyle::from({.foregroundColor = Qt::red, .shape = AppShape::all(8)})}),
                    &root);
    // Attached to host, below both the text scale and the enclosing theme at root, since it draws
    // on both.
    new MinIconButtonTheme(host);

    ButtonThemeData data = ButtonTheme::of(leaf);
    // These are the values at text scale 1.0.
    EXPECT_EQ(data.icon->padding, QMarginsF(4, 0, 4, 0));
    EXPECT_EQ(data.icon->iconSize, 20.0);
    EXPECT_EQ(data.icon->visualDensity, (VisualDensity{-2, -2}));
    EXPECT_EQ(data.icon->tapTargetSize, TapTargetSize::shrinkWrap);
    // What it does not set comes from the enclosing theme.
    EXPECT_EQ(data.icon->foregroundColor.resolve({}), QColor(Qt::red));
    EXPECT_TRUE(data.icon->shape);
    EXPECT_FALSE(data.filled);

    const int before = leaf->changes;
    media->setData(MediaQueryData{.textScaleFactor = 2.0});
    // Twice the text size enlarges the icon by half only: 20 * 1.5 = 30.
    EXPECT_EQ(ButtonTheme::of(leaf).icon->iconSize, 30.0); // s = 1.5
    // The change of the media data reaches the leaf as one button theme change, so a button needs
    // no watch of its own on the text scale for this.
    EXPECT_EQ(leaf->changes, before + 1);
}
