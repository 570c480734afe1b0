#pragma once
// Tonal buttons: the quiet pill buttons of bars and sections. They are the kit's FilledButton and
// IconButton restyled by a TonalButtonTheme above them, in one of three sizes; TonalButton is one
// labelled pill and TonalButtonGroup joins several buttons into one pill with a hover mark that
// slides between them.
#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/foundation/pointer_arena.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vessa {

class ElasticPress;
class FilledButton;
class IconTheme;
class LiquidGlass;
class Spring;
class TonalGlassButtons;

enum class TonalButtonSize { bar, docked, section };

struct TonalButtonMetrics {
    double height;
    double iconSize;
};
TonalButtonMetrics tonalButtonMetrics(TonalButtonSize size);

// Restyles the FilledButtons and IconButtons below it. `contained`: an enclosing TonalButton or
// group draws the tonal surface, so the buttons stay transparent. `glass`: glass panes are wanted
// (used only when not contained and not inside a goo surface).
class TonalButtonTheme : public QWidget {
    Q_OBJECT
public:
    TonalButtonTheme(bool contained, bool glass, TonalButtonSize size, QWidget* child = nullptr,
                     QWidget* parent = nullptr);
    ~TonalButtonTheme() override;

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    bool contained() const { return contained_; }
    TonalButtonSize buttonSize() const { return size_; }
    // Whether glass is actually used here.
    bool usesGlass() const { return usesGlass_; }
    const ButtonStyle& iconStyle() const { return iconStyle_; }
    const ButtonStyle& labelStyle() const { return labelStyle_; }

    // The glass the nearest tonal theme above `context` uses; false without one.
    static bool glassOf(const QWidget* context);
    // With glass: a glass pane per state set, tinted with primary where `tinted` holds, regular
    // otherwise; without: none.
    static ButtonBackgroundBuilder paneOf(bool glass, std::function<bool(const WidgetStates&)> tinted);
    // The hover feedback of a tonal button around `builder`'s result: a slot of the group's hover mark
    // inside a group, the elastic hover swell elsewhere.
    static ButtonBackgroundBuilder feedback(ButtonBackgroundBuilder builder);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // `force`: restyle even when nothing this theme reads changed.
    void apply(bool force);

    struct AppliedKey {
        bool goo;
        bool glass;
        QRgb background, onSurface, onPrimary, primary;
        bool operator==(const AppliedKey&) const = default;
    };
    std::optional<AppliedKey> applied_;
    bool contained_;
    bool glass_;
    TonalButtonSize size_;
    QWidget* child_ = nullptr;
    bool usesGlass_ = false;
    ButtonStyle iconStyle_;
    ButtonStyle labelStyle_;
    class ButtonTheme* buttonTheme_ = nullptr;
    IconTheme* iconTheme_ = nullptr;
    TonalGlassButtons* glassScope_ = nullptr;
    bool applying_ = false;
};

// A single labelled tonal pill; without `onPressed` it is disabled and does not swell.
class TonalButton : public QWidget {
    Q_OBJECT
public:
    struct Params {
        TonalButtonSize size = TonalButtonSize::section;
        GlyphPtr glyph = nullptr;
        QString label;
        std::function<void()> onPressed = nullptr;
    };
    explicit TonalButton(const Params& params, QWidget* parent = nullptr);

    FilledButton* button() const { return button_; }
    ElasticPress* elasticPress() const { return press_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ElasticPress* press_;
    FilledButton* button_;
};

// The mark that shows behind the hovered button of a group, sliding from one to the next.
class TonalHoverMark : public QObject {
    Q_OBJECT
public:
    explicit TonalHoverMark(QWidget* stack);
    ~TonalHoverMark() override;

    // A slot (the hover region of one button) the mouse entered or left.
    void enter(QWidget* slot);
    void leave(QWidget* slot);

    QWidget* slot() const { return slot_; }
    double slideValue() const;
    double fadeValue() const;
    bool isMoving() const;
    // The rectangle painted now (stack coordinates), none while hidden.
    std::optional<QRectF> rect();
    // The slot's visible part in the stack, inset 2 left and right and 4 top and bottom.
    std::optional<QRectF> slotRect() const;
    void paint(QPainter* painter, const QColor& color);

private:
    void moved();

    QWidget* stack_;
    Spring* slide_;
    Spring* fade_;
    QPointer<QWidget> slot_;
    std::optional<QRectF> start_;
    std::optional<QRectF> last_;
};

// Several tonal buttons (FilledButtons and IconButtons) in one pill. With more than one child a hover
// mark slides between them; a glass group stays pressed while its first pointer is down.
class TonalButtonGroup : public QWidget, public PointerParticipant {
    Q_OBJECT
public:
    TonalButtonGroup(TonalButtonSize size, std::vector<QWidget*> children, QWidget* parent = nullptr);
    ~TonalButtonGroup() override;

    TonalHoverMark* hoverMark() const { return mark_; }
    ElasticPress* elasticPress() const { return press_; }
    // The glass pane of a glass group, else none.
    LiquidGlass* glassPane() const;
    std::optional<int> heldPointer() const { return held_; }

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Backing { none, pill, glass, goo };
    void applyBacking();

    ElasticPress* press_;
    TonalButtonTheme* theme_;
    TonalHoverMark* mark_ = nullptr;
    QWidget* background_ = nullptr;
    Backing backing_ = Backing::none;
    std::optional<int> held_;
};

} // namespace vessa
