/*
 * Builds the support section: its own rows first, then the rows it is given, all handed to the
 * caller's builder or else to the kit's. Everything is decided once in the constructor, so a
 * client configured later gets its tickets row only when a new section is built. Taps start their
 * work detached and reach the section through a QPointer, so a tap that arrives after its end does
 * nothing.
 */
#include "app/features/platform_support_section.h"

#include "app/common/async_utils.h"
#include "app/features/platform_login_page.h"
#include "app/features/platform_support_glyphs.h"
#include "app/features/platform_support_page.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/list_item.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/text/text.h"

#include <QMarginsF>
#include <QPointer>
#include <QVBoxLayout>

namespace orbelle {

namespace {

// Makes one row with a glyph, a title and a forward chevron. Without a style the title keeps the
// text widget's own, and the key becomes the row's object name.
ListItem* supportRow(const char* key, const vessa::GlyphPtr& glyph, const std::string& title,
                     const std::optional<vessa::TextStyle>& style, std::function<void()> onTap) {
    ListItemParams params;
    params.leading = new vessa::GlyphIcon(glyph);
    auto* label = new vessa::Text(QString::fromStdString(title));
    if (style) label->setStyle(*style);
    params.title = label;
    params.trailing = new vessa::GlyphIcon(listItemForwardChevron());
    params.padding = QMarginsF(16, 0, 16, 0);
    params.onTap = std::move(onTap);
    auto* row = new ListItem(std::move(params));
    row->setObjectName(key);
    return row;
}

} // namespace

PlatformSupportSection::PlatformSupportSection(const std::optional<vessa::TextStyle>& titleStyle,
                                               std::vector<QWidget*> children,
                                               PlatformSupportSectionBuilder builder, QWidget* parent)
    : QWidget(parent) {
    setObjectName("platform-support-section");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The texts are read once, here; showing them in another language takes a new section.
    const AppLocalizations& l10n = currentAppLocalizations();
    QPointer<PlatformSupportSection> self(this);
    std::vector<QWidget*> rows;
    rows.push_back(supportRow("platform-live-support", PlatformSupportGlyphs::chat(),
                              l10n.platformLiveSupport(), titleStyle, [self] {
                                  // The section itself is the context, so destroying it also ends
                                  // the wait for the chat to close.
                                  if (self) detachFor(self.data(), showPlatformSupportPage(self.data()));
                              }));
    // The ticket page lives on the API origin's website: only a configured client has one.
    const std::shared_ptr<PlatformApi> api = containerOf(parent).read(platformApiProvider);
    if (api && api->configured()) {
        rows.push_back(supportRow("platform-support-tickets", PlatformSupportGlyphs::ticket(),
                                  l10n.platformSupportTickets(), titleStyle, [self] {
                                      if (!self) return;
                                      QWidget* context = self.data();
                                      // Returns the task without being a coroutine itself: the
                                      // pointer is copied into the called coroutine's frame, so
                                      // the task does not need this function object. The ticket
                                      // page is asked for only when runPlatformLoginAction() calls
                                      // it.
                                      std::function<QCoro::Task<void>()> action = [context] {
                                          return showPlatformSupportPage(context, /*tickets=*/true);
                                      };
                                      detachFor(context, runPlatformLoginAction(context, containerOf(context),
                                                                                std::move(action)));
                                  }));
    }
    for (QWidget* child : children)
        rows.push_back(child);
    const QString title = QString::fromStdString(l10n.platformSupport());
    // An empty std::function tests false, so the default builder of nullptr leads to the kit's
    // section.
    layout->addWidget(builder ? builder(title, rows) : vessa::generateSection(rows, title));
}

} // namespace orbelle
