// The pieces the sign-in, registration and Google sign-in blocks share: the two-column layout with
// its brand line, the main button's style, the text field with a glyph, the e-mail field that
// suggests remembered addresses and common domains, the busy cover, and the minimum time that
// cover stays up.
#pragma once

#include "vessa_ui/controls/button_style.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/text/text.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa {
class AppTextStyle;
class IconButton;
class PopGuard;
class Text;
class TextField;
} // namespace vessa

namespace orbelle {

class PlatformEmailSuggestionList;

// ---- rules ----

struct PlatformEmailSuggestion {
    std::string value;                // the address put into the field
    std::optional<std::string> label; // "@domain" for a completion; none for a remembered address
    bool operator==(const PlatformEmailSuggestion&) const = default;
};

// The common webmail domains offered as completions, in order (a build setting).
const std::vector<std::string>& platformEmailDomains();

// Remembered addresses matching the text (all of them when the text is the newest one), then the
// completions of the typed name with each domain that starts with what follows its "@".
std::vector<PlatformEmailSuggestion> platformEmailSuggestions(std::string_view text,
                                                              const std::vector<std::string>& history);

// How long the busy cover stays at least, counted from the end of the frame a submission began in.
inline constexpr std::chrono::milliseconds kPlatformAuthMinimumBusy{1500};
// Runs `action` and ends when both it and the minimum busy time are over; a failure of the action
// is passed on only then, so an instant refusal does not flash the cover.
QCoro::Task<void> runAuthSubmission(std::function<QCoro::Task<void>()> action);

// Two columns from this width, in logical pixels at text scale 1.
inline constexpr double kPlatformAuthWideWidth = 820;
bool platformAuthLayoutWide(double width, double textScale);

// Digits only, at most `maxDigits` of them (e-mail codes).
vessa::TextInputFormatter platformDigitsFormatter(int maxDigits);

// The main buttons' look: callout emphasised, at least 50 high, a rounded rectangle of radius 16.
vessa::ButtonStyle platformAuthButtonStyle(const QWidget* context);

// The glyphs of the sign-in screens.
namespace PlatformAuthGlyphs {
vessa::GlyphPtr envelope();
vessa::GlyphPtr lock();
vessa::GlyphPtr key();
vessa::GlyphPtr qrCode();
vessa::GlyphPtr history();
vessa::GlyphPtr desktop();
vessa::GlyphPtr device();
vessa::GlyphPtr gift();
} // namespace PlatformAuthGlyphs

// ---- widgets ----

// A label in a step of the type scale, in the theme's text colour or its muted one, read again
// whenever the label moves into another part of the tree (pages are built before they are shown).
class PlatformAuthText : public vessa::Text {
public:
    PlatformAuthText(const QString& text, const vessa::AppTextStyle& step, QWidget* parent,
                     bool strong = false, bool muted = false);

protected:
    bool event(QEvent* event) override;

private:
    void restyle();
    const vessa::AppTextStyle& step_;
    bool strong_;
    bool muted_;
};

// The brand mark beside the product name.
class PlatformAuthBrand : public QWidget {
public:
    explicit PlatformAuthBrand(QWidget* parent = nullptr);
};

// Title, subtitle and the form, beside a brand card on a wide window; scrolls when too tall.
class PlatformAuthLayout : public QWidget {
public:
    PlatformAuthLayout(const QString& title, const QString& subtitle, QWidget* child,
                       QWidget* parent = nullptr);
    bool isWide() const { return wide_; }
    void setTitle(const QString& title, const QString& subtitle);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    bool wide_ = false;
    QWidget* content_ = nullptr;
    QWidget* brandCard_ = nullptr;
    QWidget* form_ = nullptr;
    vessa::Text* title_ = nullptr;
    vessa::Text* subtitle_ = nullptr;
};

struct PlatformAuthFieldParams {
    vessa::TextEditingController* controller = nullptr;
    QString label = {};
    vessa::GlyphPtr glyph = nullptr;
    bool obscure = false;
    std::vector<QString> autofillHints = {};
    std::vector<vessa::TextInputFormatter> inputFormatters = {};
    std::function<void(const QString&)> onSubmitted = nullptr;
    std::function<void()> onEditingComplete = nullptr;
    QWidget* suffix = nullptr; // not for an obscured field, whose suffix shows and hides the text
};

// A filled text field with a floating label and a leading glyph; an obscured one never lets input
// methods learn or suggest and has an eye button.
class PlatformAuthField : public QWidget {
public:
    explicit PlatformAuthField(PlatformAuthFieldParams params, QWidget* parent = nullptr);
    vessa::TextField* field() const { return field_; }
    vessa::TextEditingController* controller() const;
    bool obscured() const { return obscured_; }
    void setObscured(bool obscured);
    vessa::IconButton* eyeButton() const { return eye_; }
    void setEnabledInput(bool enabled);
    void focusField();
    bool hasFieldFocus() const;

private:
    vessa::TextField* field_ = nullptr;
    vessa::IconButton* eye_ = nullptr;
    bool obscured_ = true;
};

struct PlatformEmailFieldParams {
    vessa::TextEditingController* controller = nullptr;
    // The remembered addresses, newest first; none: no history.
    std::function<std::vector<std::string>()> history = nullptr;
    std::function<void(const QString&)> onSelected = nullptr;
    std::function<void()> onSubmitted = nullptr;
    std::vector<QString> autofillHints = {};
};

// The e-mail field with its suggestion list under it (arrow keys move, Return takes, Escape closes).
class PlatformEmailField : public QWidget {
public:
    explicit PlatformEmailField(PlatformEmailFieldParams params, QWidget* parent = nullptr);
    ~PlatformEmailField() override;
    PlatformAuthField* authField() const { return field_; }
    // The suggestions the list shows now (empty while it is closed).
    std::vector<PlatformEmailSuggestion> shownSuggestions() const;
    bool listOpen() const;
    void refreshSuggestions();
    void choose(const PlatformEmailSuggestion& suggestion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeList();

    PlatformEmailFieldParams params_;
    PlatformAuthField* field_ = nullptr;
    QPointer<PlatformEmailSuggestionList> list_;
    bool choosing_ = false;
};

// Covers its child while busy: a scrim that does not dismiss, the mascot and the label (a live
// region), and back is refused meanwhile.
class PlatformAuthProgress : public QWidget {
public:
    PlatformAuthProgress(QWidget* child, QWidget* parent = nullptr);
    void setBusy(bool busy, const QString& label);
    bool busy() const { return busy_; }
    QString label() const;
    QWidget* cover() const { return cover_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_ = nullptr;
    QWidget* cover_ = nullptr;
    vessa::Text* label_ = nullptr;
    vessa::PopGuard* guard_ = nullptr;
    bool busy_ = false;
};

} // namespace orbelle
