/*
 * Builds a centred column for an account with nothing to list. The account's status picks the
 * path: while it loads, the column holds a progress widget and the function returns early;
 * otherwise it gets a picture, a title, a text and, if the account is not active, an action. The
 * function subscribes to nothing itself, so the choice of widgets and texts stays as built until
 * the caller creates a new column.
 */
#include "app/pages/simple_account_empty_state.h"

#include "app/common/string_utils.h"
#include "app/features/platform_account_glyphs.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/platform_membership_action.h"
#include "app/pages/platform_membership_card.h"
#include "app/pages/simple_lines_rows.h"
#include "app/widgets/named_box.h"
#include "app/widgets/wrenly_mascot.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// A 58 x 58 tile of the raised surface with the account's glyph.
class AccountEmptyTile : public QWidget {
public:
    explicit AccountEmptyTile(const vessa::GlyphPtr& glyph) {
        setFixedSize(58, 58);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new vessa::GlyphIcon(glyph);
        icon->setIconSize(20);
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    // The colour is looked up on each paint and not stored, so a repaint after a theme change uses
    // the new surface colour.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 20, 20);
        p.fillPath(path, vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this)));
    }
};

} // namespace

QWidget* createSimpleAccountEmptyState(const SimpleAccountPresentation& account, bool showMascot,
                                       QWidget* parent, bool signInTitle, ProviderContainer* container) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [box, column] = namedBox(parent, "simple-account-empty-state", QMargins(15, 40, 15, 40), 13);
    if (account.status() == SimpleAccountStatus::loading) {
        // The sync progress cannot be built without a container, so a caller that passes none gets
        // a plain activity indicator.
        if (container)
            column->addWidget(new PlatformSyncProgress(*container, Qt::AlignCenter), 0, Qt::AlignHCenter);
        else
            column->addWidget(new vessa::ActivityIndicator(), 0, Qt::AlignHCenter);
        return box;
    }
    if (showMascot) {
        WrenlyMascotConfig config;
        config.expression = account.mascotExpression();
        config.size = 132;
        // Light or dark is decided once, from the parent's colours at the time of the call.
        config.theme =
            vessa::colorScheme(parent).isDark() ? WrenlyMascotTheme::dark : WrenlyMascotTheme::light;
        auto* mascot = new WrenlyMascot(config);
        mascot->setObjectName("lines-empty-mascot");
        column->addWidget(mascot, 0, Qt::AlignHCenter);
    } else {
        // A guest gets the person glyph and any other status the account glyph; loading cannot
        // reach this point, as it has returned above.
        column->addWidget(new AccountEmptyTile(account.status() == SimpleAccountStatus::guest
                                                   ? PlatformAccountGlyphs::person()
                                                   : PlatformAccountGlyphs::account()),
                          0, Qt::AlignHCenter);
    }
    // An active account without lines is told there are none; the others what their account lacks.
    const std::string titleText = signInTitle        ? l10n.simpleLoginWrenly()
                                  : account.active() ? l10n.simpleNoAvailableLine()
                                                     : account.linesTitle(l10n);
    // `signInTitle` wins over the status, so with it even an active account gets the sign-in
    // title.
    auto* title = linesText(qs(titleText), SimpleTextStyle::emptyTitle, box, false, true);
    title->setObjectName("simple-account-empty-title");
    title->setTextAlign(vessa::TextAlign::center);
    column->addWidget(title, 0, Qt::AlignHCenter);
    // An error replaces both usual texts but leaves the title alone. An active account that has an
    // error, without `signInTitle`, is thus shown the no-line title with the error below it.
    const std::optional<std::string> error = account.state().error();
    const std::string subtitle = error              ? *error
                                 : account.active() ? l10n.simpleLinesSyncNotice()
                                                    : account.summary(l10n);
    auto* summary = linesText(qs(subtitle), SimpleTextStyle::caption, box, true);
    summary->setObjectName("simple-account-empty-subtitle");
    summary->setTextAlign(vessa::TextAlign::center);
    // The text may be an error of any length, so it is held to three lines and cannot push the
    // action far down.
    summary->setMaxLines(3);
    column->addWidget(summary, 0, Qt::AlignHCenter);
    if (!account.active()) column->addWidget(new PlatformMembershipAction(account), 0, Qt::AlignHCenter);
    return box;
}

} // namespace orbelle
