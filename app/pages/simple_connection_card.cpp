/*
 * Draws two cards: the current line with a round connect button, and the upload and download
 * speeds. Provider listeners feed them: a control decision becomes the button's label, busy state
 * and press action, a line model becomes the title, tags and icon, and traffic samples become
 * painted figures. Presses go back to the container's notifiers or to navigation hooks, which have
 * built-in pages as fallback. Both cards share a frame that keeps a list of restyle steps and
 * replays it on a theme change. Widgets are built before the listener that fills them is added,
 * because its callback writes to them directly.
 */
#include "app/pages/simple_connection_card.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/features/platform_login_page.h"
#include "app/l10n/app_localizations.h"
#include "app/models/line_names.h"
#include "app/pages/home_page.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/app.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/proxies_state.h"
#include "app/widgets/app_glyphs.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/size_policy.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace orbelle {

namespace {

using vessa::Glyph;
using vessa::GlyphPtr;
using vessa::GlyphRole;

const GlyphPtr& connectSignalGlyph() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and repeated calls share one glyph.
    static const GlyphPtr g = vessa::glyphOf(
        {std::make_shared<vessa::GlyphPath>(GlyphRole::line, "M3.32 9.56 A13.5 13.5 0 0 1 20.68 9.56"),
         std::make_shared<vessa::GlyphPath>(GlyphRole::line, "M6.54 13.39 A8.5 8.5 0 0 1 17.46 13.39"),
         std::make_shared<vessa::GlyphCircle>(GlyphRole::line, 12, 18.6, 1.7, true)});
    return g;
}

const GlyphPtr& connectArrowGlyph(bool up) {
    // Both arrows share the shaft from y 5 to y 19; the head is mirrored about y 12. Up has its
    // tip at 5 and its wings at 11.5, down has its tip at 19 and its wings at 12.5.
    auto make = [](bool upward) {
        const double y = upward ? 11.5 : 12.5;
        const double tip = upward ? 5 : 19;
        return vessa::glyphOf(
            {std::make_shared<vessa::GlyphPolyline>(
                 GlyphRole::line, std::vector<vessa::GlyphVertex>{{12, 5}, {12, 19}}, false),
             std::make_shared<vessa::GlyphPolyline>(
                 GlyphRole::line, std::vector<vessa::GlyphVertex>{{5.5, y}, {12, tip, 0.4}, {18.5, y}},
                 false)});
    };
    // Both directions are built on the first call, whichever one is asked for; later calls just
    // pick one.
    static const GlyphPtr upGlyph = make(true);
    static const GlyphPtr downGlyph = make(false);
    return up ? upGlyph : downGlyph;
}

vessa::Text* connectCardLabel(const QString& text, const vessa::TextStyle& style, QWidget* parent) {
    auto* label = new vessa::Text(text, parent);
    label->setStyle(style);
    return label;
}

// A label whose style is read again from the theme around `card` whenever that theme changes.
vessa::Text* connectThemedLabel(std::vector<std::function<void()>>& restyle, QWidget* card,
                                const QString& text, SimpleTextStyle role, QWidget* parent,
                                bool muted = false, bool strong = false,
                                std::optional<int> weight = std::nullopt) {
    auto* label = connectCardLabel(text, simpleTextStyle(role, card, muted, strong, weight), parent);
    // The step stays in the card's list even if the label is deleted earlier, so the label is held
    // weakly and a dead one is skipped. The card is held as a plain pointer, so the list must not
    // be run after the card is gone.
    QPointer<vessa::Text> guard(label);
    restyle.push_back([guard, card, role, muted, strong, weight] {
        if (guard) guard->setStyle(simpleTextStyle(role, card, muted, strong, weight));
    });
    return label;
}

} // namespace

const GlyphPtr& connectGlobeGlyph() {
    static const GlyphPtr g = vessa::glyphOf(
        {std::make_shared<vessa::GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
         std::make_shared<vessa::GlyphOval>(GlyphRole::detail, 8.2, 3.2, 15.8, 20.8),
         std::make_shared<vessa::GlyphPolyline>(
             GlyphRole::detail, std::vector<vessa::GlyphVertex>{{3.2, 12}, {20.8, 12}}, false)});
    return g;
}

const GlyphPtr& connectGaugeGlyph() {
    static const GlyphPtr g = vessa::glyphOf(
        {std::make_shared<vessa::GlyphPath>(GlyphRole::body,
                                            "M6.759 19.057 Q5.259 19.057 4.396 17.83 A8.8 8.8 0 1 1 19.604 "
                                            "17.83 Q18.741 19.057 17.241 19.057 Z"),
         std::make_shared<vessa::GlyphCircle>(GlyphRole::detail, 12, 13.4, 1.4, true),
         std::make_shared<vessa::GlyphPolyline>(
             GlyphRole::detail, std::vector<vessa::GlyphVertex>{{12, 13.4}, {15.47, 9.26}}, false)});
    return g;
}

const Service<ConnectionNavigation> connectionNavigationService{"connectionNavigation",
                                                                ServiceBase::Reach::scope};

// The hooks on the returned object may be empty. Callers test each one before use and open the
// built-in page when it is not set.
ConnectionNavigation& connectionNavigation() {
    return connectionNavigationService.get();
}

// Maps a press kind to the function a button runs. Nothing happens here: notifiers and navigation
// hooks are looked up when the function is called, so it uses what is current at the press and not
// at the time it was built.
std::function<void()> connectionPressAction(ConnectionPress press, ProviderContainer& container,
                                            QWidget* context) {
    // Held as a plain pointer, so the container must outlive every function returned from here.
    ProviderContainer* c = &container;
    // The widget can be destroyed between building the action and the press, so it is held weakly
    // and the navigation actions do nothing once it is gone.
    QPointer<QWidget> where(context);
    switch (press) {
    case ConnectionPress::none:
        // An empty function, which callers pass on as the press handler; anything that calls it
        // directly must test it first.
        return nullptr;
    case ConnectionPress::toggle:
        return [c] {
            // The action is held by shared pointer and handed over together with its task, as
            // toggle() may still be running after this function returns.
            std::shared_ptr<SimpleConnectionAction> action = c->notifierPtr(simpleConnectionActionProvider);
            detachFor(action, action->toggle());
        };
    case ConnectionPress::signIn:
        return [where] {
            if (!where) return;
            if (connectionNavigation().openSignIn)
                connectionNavigation().openSignIn(where);
            else
                pushPlatformLoginPage(where);
        };
    case ConnectionPress::refresh:
        return [c] {
            std::shared_ptr<PlatformAccount> account = c->notifierPtr(platformAccountProvider);
            // The account is checked for being mounted inside the task, at the moment the refresh
            // would start, so one that has gone by then is left alone.
            detachFor(account, globalState().safeRun<void>([account]() -> QCoro::Task<void> {
                if (account->mounted()) co_await account->refresh();
            }));
        };
    case ConnectionPress::store:
        return [where, c] {
            if (!where) return;
            if (connectionNavigation().openStore)
                connectionNavigation().openStore(where);
            else
                openSimpleStore(where, *c);
        };
    }
    // Each listed kind returns above; this covers a value outside them and gives the same empty
    // function as none.
    return nullptr;
}

// ---- control ----

SimpleConnectionControl::SimpleConnectionControl(ProviderContainer& container, QWidget* context, Apply apply)
    : QObject(context), container_(container), context_(context), apply_(std::move(apply)) {
    // The callback captures this, so the subscription is kept in the object's own bag. The context
    // widget is the QObject parent and deletes this object with itself.
    subscriptions_.add(container_.listen(
        simpleConnectionControlProvider,
        [this](const ConnectionControlDecision*, const ConnectionControlDecision& next) { show(next); },
        true));
}

void SimpleConnectionControl::show(const ConnectionControlDecision& decision) {
    // Stored before the callback runs, so code called from it already finds the new decision here.
    decision_ = decision;
    // The press action is rebuilt for each decision, so label, busy state and action reach the
    // receiver as one matching set. Without a callback the decision is only stored.
    if (apply_)
        apply_(qs(decision.label), decision.busy,
               connectionPressAction(decision.press, container_, context_));
}

// ---- round button ----

ConnectionButton::ConnectionButton(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setFixedSize(64, 64);
    vessa::ButtonStyleValues values;
    values.fixedSize = QSizeF(64, 64);
    values.minimumSize = QSizeF(64, 64);
    values.padding = QMarginsF();
    values.shape = vessa::AppShape::pill();
    button_ = new vessa::FilledButton(QString(), nullptr, vessa::ButtonStyle::from(values), nullptr, this);
    button_->setObjectName("simple-connect-button");
    // A 26 by 26 box holds the glyph and the spinner on top of each other. The spinner is 24 wide,
    // so an offset of 1 on each side centres it: (26 - 24) / 2 = 1. Swapping them never changes
    // the button's size.
    auto* content = new QWidget;
    content->setFixedSize(26, 26);
    glyph_ = new vessa::GlyphIcon(nullptr, content);
    glyph_->setIconSize(26);
    glyph_->setFill(1);
    glyph_->setGeometry(0, 0, 26, 26);
    spinner_ = new vessa::ActivityIndicator({.size = 24}, content);
    spinner_->setGeometry(1, 1, 24, 24);
    spinner_->hide();
    button_->setLabel(content);
    // Created after the button, glyph and spinner, since apply() uses all three.
    control_ = new SimpleConnectionControl(
        container_, this, [this](const QString& label, bool busy, std::function<void()> press) {
            apply(label, busy, std::move(press));
        });
    // The glyph follows the running state on its own, apart from the control's decision: 1.0 is
    // passed while running and 0.0 while stopped. It is kept up to date even while the spinner
    // hides it.
    subscriptions_.add(container_.listen(
        isStartProvider,
        [this](const bool*, const bool& running) {
            glyph_->setGlyph(AppGlyphs::playPause(running ? 1.0 : 0.0));
        },
        true));
}

bool ConnectionButton::showsSpinner() const {
    // Asks for visibility relative to the button, so the answer is right even when the window
    // itself is not on screen.
    return spinner_->isVisibleTo(button_);
}

void ConnectionButton::apply(const QString& label, bool busy, std::function<void()> press) {
    // Exactly one of the two is shown, and both are driven by the same flag; keep the lines
    // together.
    glyph_->setVisible(!busy);
    spinner_->setVisible(busy);
    // Replaces the former handler, and an empty function leaves the button without one. The busy
    // flag does not block presses here; that is up to the action passed in.
    button_->setOnPressed(std::move(press));
    button_->setTooltip(label);
    button_->setAccessibleName(label);
}

void ConnectionButton::resizeEvent(QResizeEvent*) {
    // No layout manages the button, so it is fitted to the widget by hand; the same holds for the
    // card in its frame.
    button_->setGeometry(rect());
}

// ---- the cards' frame ----

ConnectionCardFrame::ConnectionCardFrame(QWidget* parent) : QWidget(parent) {
    card_ = new vessa::Card(
        {.inert = true, .childFills = true, .padding = QMarginsF(19, 19, 19, 19), .radius = 24}, this);
    // Frame and card get the same policy, so the frame, which has no layout of its own, negotiates
    // its size just as the card would.
    const QSizePolicy fill = heightForWidthPolicy(QSizePolicy::Expanding);
    setSizePolicy(fill);
    // The card is as wide as the column (its surface takes a tight width only when it expands).
    card_->setSizePolicy(fill);
}

// Runs every restyle step once the card sees another theme (a live switch, or a new parent).
void ConnectionCardFrame::followTheme() {
    // The list is read when the theme changes, so steps added after this call run as well. A step
    // must not add another step, as that would change the list while it is being walked.
    vessa::watchScope<vessa::Theme>(this, [this] {
        for (const auto& step : restyle_)
            step();
        update();
    });
}

int ConnectionCardFrame::heightForWidth(int width) const {
    // The card fills the frame exactly, so its height for a width is the frame's height too. An
    // inset added in resizeEvent would have to be counted here and in sizeHint.
    return card_->heightForWidth(width);
}

QSize ConnectionCardFrame::sizeHint() const {
    return card_->sizeHint();
}

void ConnectionCardFrame::resizeEvent(QResizeEvent*) {
    card_->setGeometry(rect());
}

// ---- current-line card ----

SimpleConnectionCard::SimpleConnectionCard(ProviderContainer& container, QWidget* parent)
    : ConnectionCardFrame(parent), container_(container) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [content, column] = layoutBox(nullptr, {}, 12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(connectThemedLabel(restyle(), this, qs(l10n.simpleCurrentLine()),
                                         SimpleTextStyle::caption, content, true),
                      1);
    auto [switchRow, switchLayout] = layoutBox<QHBoxLayout>(nullptr, {}, 4);
    auto* switchText = new vessa::Text(qs(l10n.simpleSwitchLine()), switchRow);
    switchText->setMaxLines(1);
    switchText->setOverflow(vessa::TextOverflow::ellipsis);
    switchLayout->addWidget(switchText);
    auto* chevron = new vessa::GlyphIcon(listItemForwardChevron(), switchRow);
    chevron->setIconSize(14);
    switchLayout->addWidget(chevron);
    // Reads the theme on each call, so the same function serves the first build and the later
    // restyle step. Zero padding at the sides keeps the text in line with the card's content edge.
    auto switchStyle = [this] {
        vessa::ButtonStyleValues values;
        values.textStyle = simpleTextStyle(SimpleTextStyle::caption, this);
        values.padding = QMarginsF(0, 4, 0, 4);
        values.minimumSize = QSizeF(0, 0);
        values.tapTargetSize = vessa::TapTargetSize::shrinkWrap;
        return vessa::ButtonStyle::from(values);
    };
    QPointer<QWidget> self(this);
    ProviderContainer* c = &container_;
    // Shared by the switch button and the whole line row, so both lead to the same place. The card
    // is held weakly, as in connectionPressAction.
    auto openLines = [self, c] {
        if (!self) return;
        if (connectionNavigation().openLines)
            connectionNavigation().openLines(self);
        else
            openSimpleLines(self, *c);
    };
    auto* switchButton = new vessa::TextButton(QString(), openLines, switchStyle());
    switchButton->setObjectName("simple-switch-line");
    restyle().push_back([switchButton, switchStyle] { switchButton->setButtonStyle(switchStyle()); });
    switchButton->setLabel(switchRow);
    header->addWidget(switchButton, 0, Qt::AlignRight);
    column->addLayout(header);

    auto* lineRow = new QHBoxLayout;
    lineRow->setSpacing(12);
    auto [lineBody, lineLayout] = layoutBox<QHBoxLayout>(nullptr, {}, 10);
    icon_ = new SimpleIcon(connectGlobeGlyph(), false, std::nullopt, lineBody);
    lineLayout->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = connectThemedLabel(restyle(), this, QString(), SimpleTextStyle::body, lineBody, false, true);
    title_->setObjectName("simple-current-line-title");
    title_->setMaxLines(2);
    title_->setOverflow(vessa::TextOverflow::ellipsis);
    subtitle_ = connectThemedLabel(restyle(), this, QString(), SimpleTextStyle::caption, lineBody, true);
    subtitle_->setObjectName("simple-current-line-subtitle");
    // Two lines: the account summary is a sentence, which one line cuts at every window width.
    subtitle_->setMaxLines(2);
    subtitle_->setOverflow(vessa::TextOverflow::ellipsis);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    lineLayout->addLayout(texts, 1);
    vessa::PressSurfaceParams lineParams;
    lineParams.shape = vessa::AppShape::all(16);
    lineParams.childFills = true;
    lineParams.onPressed = openLines;
    auto* linePress = new vessa::PressSurface(lineParams);
    linePress->setObjectName("simple-current-line");
    linePress->setAccessibleName(qs(l10n.simpleCurrentLine()));
    linePress->setChild(lineBody);
    lineTip_ = new vessa::Tooltip({.message = qs(l10n.simpleLines())}, linePress);
    lineTip_->setObjectName("simple-current-line-tooltip");
    // Whether a text is cut depends on the width as well as on the words, so a resize can change
    // it with no new line shown. The tooltip is therefore rebuilt on this signal too.
    connect(title_, &vessa::Text::cutChanged, this, [this] { refreshLineTip(); });
    connect(subtitle_, &vessa::Text::cutChanged, this, [this] { refreshLineTip(); });
    lineRow->addWidget(lineTip_, 1);
    // Placed beside the pressable line and not inside it, so a press on the connect button does
    // not also open the line list.
    lineRow->addWidget(new ConnectionButton(container_, content), 0, Qt::AlignVCenter);
    column->addLayout(lineRow);
    card()->setContent(content);

    // Added once the title, subtitle, icon and tooltip exist, because show() writes to all of
    // them.
    subscriptions_.add(container_.listen(
        currentLineProvider, [this](const CurrentLineModel*, const CurrentLineModel& line) { show(line); },
        true));
    followTheme();
}

QString SimpleConnectionCard::titleText() const {
    return title_->text();
}

QString SimpleConnectionCard::subtitleText() const {
    return subtitle_->text();
}

QString SimpleConnectionCard::lineTooltip() const {
    return lineTip_->params().message;
}

void SimpleConnectionCard::refreshLineTip() {
    // A cut title or subtitle is read in full from the tooltip; otherwise it names where a press goes.
    const bool cut = title_->isCut() || subtitle_->isCut();
    QString message = qs(currentAppLocalizations().simpleLines());
    // One cut text is enough to put both into the tooltip, title first and subtitle on a second
    // line; an empty subtitle adds no blank line.
    if (cut) {
        message = title_->text();
        if (!subtitle_->text().isEmpty()) message += QLatin1Char('\n') + subtitle_->text();
    }
    lineTip_->setMessage(message);
}

void SimpleConnectionCard::show(const CurrentLineModel& line) {
    line_ = line;
    const AppLocalizations& l10n = currentAppLocalizations();
    std::string title = line.title;
    // The route is optional. A title "A" with route "B" gives "A", the separator, then "B";
    // without a route the title stays as it is.
    if (line.route) title += std::string(kSimpleLineSeparator) + *line.route;
    std::string subtitle = line.subtitle;
    // Puts a separator in front only when something is already there. With an empty subtitle, a
    // relay value of false and a rate "x2", the result is the direct label, the separator, then
    // "x2", with no separator at the start.
    const auto addTag = [&](const std::string& tag) {
        if (!subtitle.empty()) subtitle += kSimpleLineSeparator;
        subtitle += tag;
    };
    // Relay has three states: true adds the relay label, false adds the direct label, and unset
    // adds nothing.
    if (line.relay) addTag(*line.relay ? l10n.simpleLineRelay() : l10n.simpleLineDirect());
    if (line.rate) addTag(*line.rate);
    title_->setText(qs(title));
    subtitle_->setText(qs(subtitle));
    // Must come after both texts are set, since it reads them back and asks whether they are cut.
    refreshLineTip();
    // The icon goes by the direct flag, not by the relay value above. A missing country code is
    // passed on as none rather than as an empty string.
    icon_->setLook(line.direct ? connectSignalGlyph() : connectGlobeGlyph(), false,
                   line.countryCode ? std::optional<QString>(qs(*line.countryCode)) : std::nullopt);
    // Title and subtitle can each take one or two lines, so new texts may change the height the
    // card needs.
    updateGeometry();
}

// ---- speed card ----

SimpleNetworkSpeedCard::SimpleNetworkSpeedCard(ProviderContainer& container, bool connected, QWidget* parent)
    : ConnectionCardFrame(parent), container_(container) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto* content = new QWidget;
    card()->setContent(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(13);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* gauge = new vessa::GlyphIcon(connectGaugeGlyph(), content);
    gauge->setIconSize(17);
    header->addWidget(gauge);
    header->addWidget(connectThemedLabel(restyle(), this, qs(l10n.networkSpeed()), SimpleTextStyle::body,
                                         content, false, true),
                      1);
    header->addWidget(connectThemedLabel(restyle(), this, qs(l10n.simpleThisSession()),
                                         SimpleTextStyle::caption, content, true));
    column->addLayout(header);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(9);
    // Index 0 is upload and 1 is download. The same index is used for the rates and totals arrays,
    // in showFigures and in the text getters, so the order must match everywhere.
    for (int direction = 0; direction < 2; ++direction) {
        auto* tile = new vessa::Surface(content);
        tile->setObjectName(direction == 0 ? "simple-speed-upload" : "simple-speed-download");
        tile->setShape(vessa::AppShape::all(20));
        auto* tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(14, 14, 14, 14);
        tileColumn->setSpacing(3);
        auto* caption = new QHBoxLayout;
        caption->setSpacing(4);
        auto* arrow = new vessa::GlyphIcon(connectArrowGlyph(direction == 0), tile);
        arrow->setIconSize(14);
        // Run once now and again from the restyle list, as the colours are copied into the tile
        // and arrow and would otherwise stay those of the old theme.
        auto paintTile = [this, tile, arrow] {
            const vessa::ColorScheme& scheme = vessa::colorScheme(this);
            // The level one above the card's.
            tile->setColor(vessa::colorOf(vessa::SurfaceLevel::block, scheme));
            arrow->setColor(scheme.onSurfaceVariant);
        };
        paintTile();
        restyle().push_back(paintTile);
        caption->addWidget(arrow);
        caption->addWidget(connectThemedLabel(restyle(), this,
                                              qs(direction == 0 ? l10n.upload() : l10n.download()),
                                              SimpleTextStyle::caption, tile, true, false, 400),
                           1);
        tileColumn->addLayout(caption);
        // The row height comes from the text style's line height, so it is fixed before there is a
        // figure to show.
        rates_[std::size_t(direction)] = new SpeedFigure(metricsOf(SimpleTextStyle::speed).lineHeight, tile);
        totals_[std::size_t(direction)] =
            new SpeedFigure(metricsOf(SimpleTextStyle::caption).lineHeight, tile);
        tileColumn->addWidget(rates_[std::size_t(direction)]);
        tileColumn->addWidget(totals_[std::size_t(direction)]);
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
    // The figures take their styles from the theme each time they are shown.
    restyle().push_back([this] { refresh(); });
    // Gives the figures their text and styles first, because setConnected() may return early and
    // draw nothing.
    showFigures(0, 0, 0, 0);
    setConnected(connected);
    followTheme();
}

void SimpleNetworkSpeedCard::setConnected(bool connected) {
    // A repeated true is dropped, which keeps the running listeners. A repeated false is dropped
    // only when no listener is left; otherwise it goes on and clears them.
    if (connected == connected_ && (connected || subscriptions_.empty())) return;
    connected_ = connected;
    // Old listeners go before new ones are added, so reconnecting leaves one pair and not two, and
    // a disconnected card gets no more updates.
    subscriptions_.clear();
    if (connected_) {
        subscriptions_.add(
            container_.listen(trafficsProvider, [this](const auto*, const auto&) { refresh(); }));
        subscriptions_.add(
            container_.listen(totalTrafficProvider, [this](const auto*, const auto&) { refresh(); }));
    }
    // Shows the present values at once, without waiting for the next sample, or zeros after a
    // disconnect.
    refresh();
}

void SimpleNetworkSpeedCard::refresh() {
    // The providers may still hold numbers from before, so they are not read while disconnected.
    // This matters because a theme change also calls refresh().
    if (!connected_) {
        showFigures(0, 0, 0, 0);
        return;
    }
    const FixedList<Traffic> samples = container_.read(trafficsProvider);
    // The newest sample is the last one. The empty check must come first, since size() - 1 is no
    // valid index in an empty list; a default Traffic is used instead.
    const Traffic now = samples.empty() ? Traffic{} : samples[samples.size() - 1];
    const Traffic total = container_.read(totalTrafficProvider);
    showFigures(now.up, now.down, total.up, total.down);
}

void SimpleNetworkSpeedCard::showFigures(double up, double down, double totalUp, double totalDown) {
    const AppLocalizations& l10n = currentAppLocalizations();
    const double rates[2] = {up, down};
    const double totals[2] = {totalUp, totalDown};
    // Read from the theme on each call, which is why calling refresh() is enough as a restyle
    // step.
    const vessa::TextStyle valueStyle = simpleTextStyle(SimpleTextStyle::speed, this, false, false, 600);
    const vessa::TextStyle smallStyle = simpleTextStyle(SimpleTextStyle::caption, this, true, false, 400);
    for (int d = 0; d < 2; ++d) {
        const TrafficShow rate = speedValue(rates[d]);
        // Number and unit are separate runs so that they can differ in size. A value "1.5" with
        // unit "MB" is drawn as "1.5" followed by " MB/s", where the leading space forms the gap.
        rates_[std::size_t(d)]->setFigure(qs(rate.value), " " + qs(rate.unit) + "/s", valueStyle, smallStyle);
        const TrafficShow total = speedValue(totals[d]);
        // The total is one translated phrase, so it goes into the value run whole and the unit
        // stays empty; both styles are the small one.
        totals_[std::size_t(d)]->setFigure(qs(l10n.trafficTotal(total.value + " " + total.unit)), QString(),
                                           smallStyle, smallStyle);
    }
}

SpeedFigure::SpeedFigure(double lineHeight, QWidget* parent) : QWidget(parent) {
    // Rounded up so that a fractional line height is not clipped: 33.6 becomes 34.
    setFixedHeight(int(std::ceil(lineHeight)));
    // The width hint is ignored, so the figure takes the width its tile gives it and changing
    // digits do not move the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void SpeedFigure::setFigure(const QString& value, const QString& unit, const vessa::TextStyle& valueStyle,
                            const vessa::TextStyle& unitStyle) {
    // The styles are compared along with the texts: a theme change with equal numbers still
    // repaints, while an unchanged sample costs nothing.
    if (value == value_ && unit == unit_ && valueStyle == valueStyle_ && unitStyle == unitStyle_) return;
    value_ = value;
    unit_ = unit;
    valueStyle_ = valueStyle;
    unitStyle_ = unitStyle;
    // A repaint is enough; the size does not depend on the text, so no new layout is needed.
    update();
}

QSize SpeedFigure::sizeHint() const {
    return QSize(0, height());
}

void SpeedFigure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont valueFont = valueStyle_.toFont();
    const QFont unitFont = unitStyle_.toFont();
    const QFontMetricsF valueMetrics(valueFont);
    const QFontMetricsF unitMetrics(unitFont);
    // Both runs on one baseline, the line's height split as the value's line needs it.
    const double baseline = (height() + valueMetrics.ascent() - valueMetrics.descent()) / 2;
    painter.setFont(valueFont);
    painter.setPen(valueStyle_.color.value_or(palette().color(QPalette::WindowText)));
    // The value gets the full width first and the unit has to make do with the rest, so the unit
    // is shortened before the number is.
    const QString shownValue = valueMetrics.elidedText(value_, Qt::ElideRight, width());
    painter.drawText(QPointF(0, baseline), shownValue);
    if (unit_.isEmpty()) return;
    // Measured on the shortened text as drawn, so the unit follows it directly. With width 80 and
    // a value 60 wide, the unit starts at 60 and has 20 left; the lower limit of 0 below covers a
    // value that fills the width.
    const double x = valueMetrics.horizontalAdvance(shownValue);
    painter.setFont(unitFont);
    painter.setPen(unitStyle_.color.value_or(palette().color(QPalette::WindowText)));
    painter.drawText(QPointF(x, baseline),
                     unitMetrics.elidedText(unit_, Qt::ElideRight, std::max(0.0, width() - x)));
}

QString SimpleNetworkSpeedCard::rateText(int direction) const {
    // The direction must be 0 or 1, as in the constructor's loop; it is used as an index without a
    // check, here and in totalText.
    return rates_[std::size_t(direction)]->text();
}

QString SimpleNetworkSpeedCard::totalText(int direction) const {
    return totals_[std::size_t(direction)]->text();
}

} // namespace orbelle
