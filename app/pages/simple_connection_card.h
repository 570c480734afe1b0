// The Connect screen's one action and its two cards. `SimpleConnectionControl` decides what the
// action is (label, busy, what a press does) and hands it to whoever shows it: the mascot toggle
// and the round button of the current-line card. `SimpleConnectionCard` shows the line in use with
// a shortcut to the Locations page and the round button; `SimpleNetworkSpeedCard` the current rates
// and the session's totals, read only while connected.
#pragma once

#include "app/common/service.h"
#include "app/common/subscription.h"
#include "app/pages/simple_connection_model.h"

#include "vessa_ui/theme/text_style.h"

#include <QObject>
#include <QWidget>

#include <array>

#include <functional>
#include <memory>
#include <vector>

namespace vessa {
struct Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
class ActivityIndicator;
class Card;
class FilledButton;
class GlyphIcon;
class PressSurface;
class Text;
class Tooltip;
} // namespace vessa

namespace orbelle {

// Glyphs the line screens share with the card.
const vessa::GlyphPtr& connectGlobeGlyph();
const vessa::GlyphPtr& connectGaugeGlyph();

class ProviderContainer;
class SimpleIcon;

// Replaces the pages the Connect screen opens (the Locations and store tabs, the sign-in page),
// for tests that record the opening; unset, the home shell's own are used.
struct ConnectionNavigation {
    std::function<void(QWidget* context)> openLines;
    std::function<void(QWidget* context)> openStore;
    std::function<void(QWidget* context)> openSignIn;
};
extern const Service<ConnectionNavigation> connectionNavigationService;
ConnectionNavigation& connectionNavigation();

// What a press of `press` runs, from `context` (none for ConnectionPress::none).
std::function<void()> connectionPressAction(ConnectionPress press, ProviderContainer& container,
                                            QWidget* context);

// Follows the decision and hands label, busy flag and press (none: nothing to press) to `apply`.
class SimpleConnectionControl : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(const QString& label, bool busy, std::function<void()> press)>;
    SimpleConnectionControl(ProviderContainer& container, QWidget* context, Apply apply);
    const ConnectionControlDecision& decision() const { return decision_; }

private:
    void show(const ConnectionControlDecision& decision);
    ProviderContainer& container_;
    QWidget* context_;
    Apply apply_;
    ConnectionControlDecision decision_;
    SubscriptionBag subscriptions_;
};

// The 64 × 64 round button: play or pause, a spinner in its own layer while busy.
class ConnectionButton : public QWidget {
    Q_OBJECT
public:
    ConnectionButton(ProviderContainer& container, QWidget* parent = nullptr);
    vessa::FilledButton* button() const { return button_; }
    bool showsSpinner() const;
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(const QString& label, bool busy, std::function<void()> press);
    ProviderContainer& container_;
    vessa::FilledButton* button_ = nullptr;
    vessa::GlyphIcon* glyph_ = nullptr;
    vessa::ActivityIndicator* spinner_ = nullptr;
    SimpleConnectionControl* control_ = nullptr;
    SubscriptionBag subscriptions_;
};

// The rounded card both connection cards sit in, as wide as the column and as high as its content
// at that width. A card fills `restyle()` while it is built and calls `followTheme()` last.
class ConnectionCardFrame : public QWidget {
    Q_OBJECT
public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    explicit ConnectionCardFrame(QWidget* parent);
    vessa::Card* card() const { return card_; }
    // Re-reads every colour from the theme around the card, when that theme changes.
    std::vector<std::function<void()>>& restyle() { return restyle_; }
    void followTheme();
    void resizeEvent(QResizeEvent* event) override;

private:
    vessa::Card* card_ = nullptr;
    std::vector<std::function<void()>> restyle_;
};

class SimpleConnectionCard : public ConnectionCardFrame {
    Q_OBJECT
public:
    explicit SimpleConnectionCard(ProviderContainer& container, QWidget* parent = nullptr);
    const CurrentLineModel& line() const { return line_; }
    QString titleText() const;
    QString subtitleText() const;
    // The current-line tile's tooltip: "Locations", or the title and subtitle in full while cut.
    QString lineTooltip() const;

private:
    void show(const CurrentLineModel& line);
    void refreshLineTip();
    ProviderContainer& container_;
    vessa::Tooltip* lineTip_ = nullptr;
    SimpleIcon* icon_ = nullptr;
    vessa::Text* title_ = nullptr;
    vessa::Text* subtitle_ = nullptr;
    CurrentLineModel line_;
    SubscriptionBag subscriptions_;
};

// One figure of the speed card: a value in one style and an optional unit in another, on one line
// of a fixed height. Changing it repaints only itself: the ticker changes it every second, and a
// label that asks for a new layout would repaint both cards.
class SpeedFigure : public QWidget {
    Q_OBJECT
public:
    SpeedFigure(double lineHeight, QWidget* parent = nullptr);
    void setFigure(const QString& value, const QString& unit, const vessa::TextStyle& valueStyle,
                   const vessa::TextStyle& unitStyle);
    QString text() const { return value_ + unit_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString value_;
    QString unit_;
    vessa::TextStyle valueStyle_;
    vessa::TextStyle unitStyle_;
};

class SimpleNetworkSpeedCard : public ConnectionCardFrame {
    Q_OBJECT
public:
    SimpleNetworkSpeedCard(ProviderContainer& container, bool connected, QWidget* parent = nullptr);
    // Connected, it follows the traffic samples and totals; otherwise it shows zeros and listens to
    // nothing.
    void setConnected(bool connected);
    bool connected() const { return connected_; }
    // "1.5 KB/s" and "Total 3 MB" of a direction (0 upload, 1 download).
    QString rateText(int direction) const;
    QString totalText(int direction) const;

private:
    void refresh();
    void showFigures(double up, double down, double totalUp, double totalDown);
    ProviderContainer& container_;
    bool connected_ = false;
    std::array<SpeedFigure*, 2> rates_{};
    std::array<SpeedFigure*, 2> totals_{};
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
