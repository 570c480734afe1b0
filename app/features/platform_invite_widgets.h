// What every invitation screen shares: the wording of reward durations, copying with its banner,
// the tag, duration and number widgets, the card frame and glyphs; and the two entries of the Me
// page, the dismissible banner and the list row, which open the invitation page behind sign-in.
#pragma once

#include "app/models/platform_invite.h"

#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/theme/text_style.h"

#include <qcoro/qcorotask.h>

#include <QMarginsF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vessa {
class Card;
class IconButton;
class Text;
class TextButton;
} // namespace vessa

namespace orbelle {

class AppLocalizations;
class ProviderContainer;

// "1 month", "3 months" for whole multiples of 30 days, else "45 days", "1 day".
std::string inviteDuration(const AppLocalizations& l10n, std::int64_t days);
// Only the unit word of the same split ("month", "days").
std::string inviteDurationUnit(const AppLocalizations& l10n, std::int64_t days);
// The number shown before the unit: months for whole multiples of 30, else days.
std::int64_t inviteDurationCount(std::int64_t days);

// Puts the text on the clipboard and shows the "Copied successfully" banner.
void copyInviteText(const QString& text);

// A wrapping label in `style`; past `maxLines` it ends in an ellipsis.
vessa::Text* inviteText(const QString& text, const vessa::TextStyle& style, QWidget* parent = nullptr,
                        std::optional<int> maxLines = std::nullopt);

// The gift is the sign-in screens' (PlatformAuthGlyphs).
namespace InviteGlyphs {
vessa::GlyphPtr link();
vessa::GlyphPtr copy();
vessa::GlyphPtr save();
vessa::GlyphPtr share();
} // namespace InviteGlyphs

// "assets/images/wrenly-expressions/wave.webp": the mascot waving.
extern const char* const kInviteWaveAsset;

// A picture of the assets at a fixed logical size, decoded for the screen's pixel ratio and kept
// out of what screen readers hear.
class InviteArt : public QWidget {
    Q_OBJECT
public:
    InviteArt(QString asset, QSize size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString asset_;
    QSize size_;
};

// A pill (padding 8 by 2) with a one-line strong badge label; accent or neutral colours.
class InviteTag : public QWidget {
    Q_OBJECT
public:
    InviteTag(const QString& label, bool accent, QWidget* parent = nullptr);
    QString label() const;
    bool accent() const { return accent_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool accent_;
    vessa::Text* text_;
};

// "45 days" as one line: the count in `valueStyle`, a space, the unit in `unitStyle`; screen
// readers hear the whole duration.
class InviteDurationText : public QWidget {
    Q_OBJECT
public:
    InviteDurationText(std::int64_t days, const vessa::TextStyle& valueStyle,
                       const vessa::TextStyle& unitStyle, QWidget* parent = nullptr);
    QString text() const;
    vessa::Text* label() const { return text_; }

private:
    vessa::Text* text_;
};

// A circle of the raised surface colour with the number in the muted, strong caption style.
class InviteNumberMark : public QWidget {
    Q_OBJECT
public:
    InviteNumberMark(int number, double diameter, QWidget* parent = nullptr);
    int number() const { return number_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
    double diameter_;
};

// A text button with a forward chevron after its label.
vessa::TextButton* inviteChevronButton(const QString& label, std::function<void()> onPressed);

// The display-only card the invitation screens stack (radius 24 unless given).
vessa::Card* inviteCard(QWidget* content, const QMarginsF& padding, double radius = 24,
                        QWidget* parent = nullptr);

// Signs in first when nobody is, then pushes the invitation page.
QCoro::Task<void> openInvitePage(QWidget* context, ProviderContainer& container);

// The Me page's banner: the waving mascot, the title, the headline reward, Invite and a close button
// that dismisses it for good.
class InviteBanner : public QWidget {
    Q_OBJECT
public:
    explicit InviteBanner(const PlatformInviteOverview& overview, QWidget* parent = nullptr);
    vessa::IconButton* closeButton() const { return close_; }
    QString subtitle() const;

private:
    vessa::IconButton* close_ = nullptr;
    vessa::Text* subtitle_ = nullptr;
};

// The Me page's row: the gift glyph, "Invite friends", the "Free time" tag and a chevron.
class InviteEntry : public QWidget {
    Q_OBJECT
public:
    explicit InviteEntry(const vessa::TextStyle& style, QWidget* parent = nullptr);
};

} // namespace orbelle
