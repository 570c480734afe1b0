/*
 * Draws the channel list held by platformAboutChannelsProvider as one of the four looks. The
 * constructor shows the provider's current value and then listens, so later values also go through
 * show(), which deletes the old content and builds the new one. Retry builds nothing itself: it
 * invalidates the provider, and the widget changes when the listener is given the next value. A
 * tap on a row passes that channel's link to the dialogs service.
 */
#include "app/pages/simple_about_channels.h"

#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_me_glyphs.h"
#include "app/providers/platform_public_config.h"
#include "app/services/dialogs.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/simple_view.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"

#include <QVBoxLayout>

namespace orbelle {

namespace {

vessa::Text* channelLabel(const QString& text, const vessa::TextStyle& style) {
    auto* label = new vessa::Text(text);
    label->setStyle(style);
    return label;
}

// Fonts and colours are taken from `context`, because the row has no parent yet when they are
// needed. A channel with an empty description gets no subtitle at all, rather than an empty label.
QWidget* channelRow(const PlatformAboutChannel& channel, QWidget* context) {
    ListItemParams params;
    params.leading = new SimpleIcon(MeGlyphs::channelGlyph(channel.icon));
    params.title = channelLabel(qs(channel.title), vessa::AppTextStyle::body.of(context));
    if (!channel.description.empty()) {
        vessa::TextStyle muted = vessa::AppTextStyle::footnote.of(context);
        muted.color = vessa::colorScheme(context).onSurfaceVariant;
        params.subtitle = channelLabel(qs(channel.description), muted);
    }
    auto* open = new vessa::GlyphIcon(MeGlyphs::openOutside());
    open->setIconSize(18);
    open->setColor(vessa::colorScheme(context).onSurfaceVariant);
    params.trailing = open;
    params.padding = QMarginsF(16, 0, 16, 0);
    // The handler keeps its own copy of the link: `channel` refers into the provider's list, which
    // may be replaced before the row is tapped.
    params.onTap = [url = channel.url] { AboutOfficialChannels::openLink(url); };
    auto* row = new ListItem(std::move(params));
    row->setObjectName(qs(channel.id));
    return row;
}

} // namespace

AboutOfficialChannels::AboutOfficialChannels(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("about-channels");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Showing the current value first gives the widget its content and visibility before the
    // provider next changes.
    show(container_.read(platformAboutChannelsProvider));
    subscriptions_.add(
        container_.listen(platformAboutChannelsProvider,
                          [this](const AsyncValue<std::vector<PlatformAboutChannel>>*,
                                 const AsyncValue<std::vector<PlatformAboutChannel>>& next) { show(next); }));
}

AboutOfficialChannels::~AboutOfficialChannels() = default;

void AboutOfficialChannels::retry() {
    container_.invalidate(platformAboutChannelsProvider);
}

void AboutOfficialChannels::openLink(const std::string& url) {
    // The service writes these links: only web links with a host reach the browser.
    dialogs().launchWebUrl(qs(url));
}

void AboutOfficialChannels::show(const AsyncValue<std::vector<PlatformAboutChannel>>& channels) {
    // Deleting the old content takes it out of the layout together with its rows. The pointer is
    // cleared because the empty branch below sets nothing, and the visibility at the end is
    // decided by this pointer.
    delete content_;
    content_ = nullptr;
    const AppLocalizations& l10n = currentAppLocalizations();
    const QString title = qs(l10n.aboutOfficialChannels());
    // The error is tested before the value, so a state that carries both shows the failure and not
    // the older rows.
    if (channels.hasError()) {
        look_ = AboutChannelsLook::failed;
        ListItemParams params;
        params.title = channelLabel(qs(l10n.aboutChannelsLoadFailed()), vessa::AppTextStyle::body.of(this));
        params.padding = QMarginsF(16, 0, 16, 0);
        vessa::TonalButton::Params retryButton;
        retryButton.size = vessa::TonalButtonSize::section;
        retryButton.label = qs(l10n.retry());
        retryButton.onPressed = [this] { retry(); };
        auto* button = new vessa::TonalButton(retryButton);
        button->setObjectName("about-channels-retry");
        params.trailing = button;
        content_ = vessa::generateSection({new ListItem(std::move(params))}, title);
    } else if (const std::vector<PlatformAboutChannel>* list = channels.valueOrNull()) {
        if (list->empty()) {
            look_ = AboutChannelsLook::empty;
        } else {
            look_ = AboutChannelsLook::rows;
            std::vector<QWidget*> rows;
            for (const PlatformAboutChannel& channel : *list)
                rows.push_back(channelRow(channel, this));
            content_ = vessa::generateSection(rows, title);
        }
    } else {
        look_ = AboutChannelsLook::loading;
        vessa::TextStyle style = vessa::AppTextStyle::subheadline.of(this);
        style.color = vessa::colorScheme(this).onSurfaceVariant;
        auto* loading = channelLabel(qs(l10n.loading()), style);
        loading->setTextAlign(vessa::TextAlign::center);
        auto [box, boxLayout] = layoutBox(nullptr, QMargins(0, 16, 0, 16));
        boxLayout->addWidget(loading);
        content_ = box;
    }
    // An empty list draws nothing at all, not even the gap of an empty widget.
    setVisible(content_ != nullptr);
    // The branches above build their content without placing it; here it gets this widget as its
    // parent and owner. With an empty list there is nothing to place.
    if (content_) {
        content_->setParent(this);
        layout()->addWidget(content_);
    }
}

} // namespace orbelle
