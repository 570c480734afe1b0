/*
 * Shows the account's device quota and its signed-in devices, and lets the user remove a device or
 * open the scan login. Provider changes queue a rebuild, which reads the current state, makes all
 * blocks anew and hands them to the column; the column measures and places them side by side or
 * stacked. The first load starts after the page is first shown. Removal runs as a coroutine that
 * asks for confirmation, revokes the device and leaves its outcome in notice_, which the next
 * rebuild displays.
 */
#include "app/pages/platform_devices_page.h"

#include "app/common/async_utils.h"
#include "app/common/date_time.h"
#include "app/common/string_utils.h"
#include "app/features/platform_account_glyphs.h"
#include "app/features/platform_account_parts.h"
#include "app/features/platform_auth_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/region_utils.h"
#include "app/pages/platform_qr_approve_page.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_devices.h"
#include "app/services/dialogs.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/widget_swap.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/divider.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbelle {

namespace {

vessa::Text* devLabel(const std::string& text, SimpleTextStyle role, const QWidget* context,
                      bool muted = false, bool strong = false) {
    return wrapPlatformText(simpleText(text, role, context, muted, strong));
}

std::string deviceTypeLabel(const PlatformDevice& device) {
    const AppLocalizations& l10n = currentAppLocalizations();
    return device.desktop() ? l10n.platformDeviceTypeDesktop() : l10n.platformDeviceTypeMobile();
}

// Empty parts are skipped together with their separator: "Mobile", "" and "v2.1" give "Mobile ·
// v2.1".
std::string joinDot(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts)
        if (!part.empty()) joined += (joined.empty() ? "" : " · ") + part;
    return joined;
}

const vessa::GlyphPtr& deviceGlyph(const PlatformDevice& device) {
    // Kept in statics because the function returns a reference, which must outlive the call.
    static const vessa::GlyphPtr monitor = PlatformAuthGlyphs::desktop();
    static const vessa::GlyphPtr phone = PlatformAuthGlyphs::device();
    if (device.platform == "macos") return PlatformAccountGlyphs::laptop();
    if (device.platform == "android" || device.platform == "ios") return phone;
    // The fallback for every platform string other than the three tested above, an empty one
    // included.
    return monitor;
}

// Three placeholder rows while the first load runs.
class DeviceSkeleton : public QWidget {
public:
    explicit DeviceSkeleton(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("platform-devices-skeleton");
        setAccessibleName(qs(currentAppLocalizations().platformDeviceLoading()));
        // Three rows of 72 make 216 pixels; the height is fixed because the bars are painted and
        // there are no child widgets to measure.
        setFixedHeight(3 * kRow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this));
        auto block = [&](QRectF r) {
            QPainterPath path;
            path.addRoundedRect(r, 8, 8);
            p.fillPath(path, fill);
        };
        // What is left for the text bars after a 31 pixel icon block and a 13 pixel gap, hence
        // their start at 44. At a width of 344 the rest is 300 and the bars are 195 and 135 wide.
        const double rest = std::max(0.0, width() - 31.0 - 13.0);
        for (int i = 0; i < 3; ++i) {
            // Blocks begin at 16, 88 and 160; each is 40 high, which leaves 16 pixels above and
            // below it within its row.
            const double y = i * kRow + 16;
            block(QRectF(0, y, 31, 40));
            block(QRectF(44, y + 4, rest * 0.65, 12));
            block(QRectF(44, y + 24, rest * 0.45, 12));
        }
    }

private:
    static constexpr int kRow = 72;
};

} // namespace

// The page's blocks: the signed-out text, or the quota card and the device section, laid out for the
// width it is given.
class PlatformDevicesColumn : public QWidget {
public:
    explicit PlatformDevicesColumn(QWidget* parent = nullptr) : QWidget(parent) {}

    // Takes either the signed-out block alone or both the quota and the section. The blocks must
    // be new widgets: one that the column already holds would be retired first and then shown
    // again.
    void setBlocks(QWidget* signedOut, QWidget* quota, QWidget* section) {
        for (QWidget* old : {signedOut_.data(), quota_.data(), section_.data()})
            if (old) retireWidget(old);
        signedOut_ = signedOut;
        quota_ = quota;
        section_ = section;
        for (QWidget* block : {signedOut, quota, section})
            if (block) {
                // Changing the parent hides a widget, so each block has to be shown afterwards.
                block->setParent(this);
                block->show();
            }
        relayout();
    }
    bool wide() const { return width() >= PlatformDevicesPage::kWideFrom; }

    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share one function, so the height reported to the scroll view follows
    // the same arithmetic as the geometry that is later applied.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(width(), heightForWidth(width())); }
    void relayout() {
        // Tells the parent that the wanted height may have changed, then places the blocks at the
        // present width without waiting for a resize.
        updateGeometry();
        place(width(), true);
    }

protected:
    bool event(QEvent* event) override {
        // The column has no QLayout, so Qt sends it a LayoutRequest when a visible block's size
        // hint changes, and it must place the blocks itself.
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) relayout();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    static int heightOf(QWidget* w, int width) {
        // A negative result means that the widget has no height for this width, and the size hint
        // is used. The minimum height is honoured in both cases.
        int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
        if (h < 0) h = w->sizeHint().height();
        return std::max(h, w->minimumHeight());
    }
    int place(int width, bool apply) const {
        // The insets are read on each pass, so bars that cover the top or bottom edge push the
        // content clear of them, with 12 and 32 pixels of extra room.
        const int top = int(std::round(vessa::appBarInset(this) + 12));
        const int bottom = int(std::round(vessa::bottomInset(this) + 32));
        if (signedOut_) {
            // At least 24 pixels stay free on each side and the text grows to 560 at most: a width
            // of 390 gives 342, placed at x 24.
            const int inner = std::max(0, std::min(width - 48, 560));
            const int h = heightOf(signedOut_, inner);
            if (apply) signedOut_->setGeometry((width - inner) / 2, top, inner, h);
            return top + h + bottom;
        }
        // With no complete set of blocks only the insets count, which is the state before the
        // first setBlocks.
        if (!quota_ || !section_) return top + bottom;
        if (width >= PlatformDevicesPage::kWideFrom) {
            const int inner = std::max(0, std::min(width - 56, 940));
            const int x = (width - inner) / 2;
            const int share = std::max(0, inner - 24);
            // The columns share the width 77 to 140 after a gap of 24. A page 1000 wide, if that
            // counts as wide, has inner 940 and share 916, so left is 325 and right 591. Taking
            // right as the remainder keeps the pixel that the division rounds off.
            const int left = share * 77 / (77 + 140);
            const int right = share - left;
            const int hq = heightOf(quota_, left);
            const int hs = heightOf(section_, right);
            if (apply) {
                quota_->setGeometry(x, top, left, hq);
                section_->setGeometry(x + left + 24, top, right, hs);
            }
            // Side by side, the taller of the two blocks sets the height.
            return top + std::max(hq, hs) + bottom;
        }
        const int inner = std::max(0, std::min(width - 40, 560));
        const int x = (width - inner) / 2;
        const int hq = heightOf(quota_, inner);
        const int hs = heightOf(section_, inner);
        // Stacked: the section starts 20 pixels below the quota card, and the same 20 is part of
        // the returned height.
        if (apply) {
            quota_->setGeometry(x, top, inner, hq);
            section_->setGeometry(x, top + hq + 20, inner, hs);
        }
        return top + hq + 20 + hs + bottom;
    }

    QPointer<QWidget> signedOut_, quota_, section_;
};

// The container is looked up from the parent, because the page itself is not yet fully built at
// this point.
PlatformDevicesPage::PlatformDevicesPage(QWidget* parent) : QWidget(parent), container_(containerOf(parent)) {
    setObjectName("platform-devices-page");
    scroll_ = new vessa::ScrollView(vessa::Axis::vertical);
    scroll_->setObjectName("platform-devices-scroll");
    column_ = new PlatformDevicesColumn;
    column_->setObjectName("platform-devices-column");
    scroll_->setContent(column_);
    fillPlatformPage(this, scroll_, qs(currentAppLocalizations().platformDevices()));
    QPointer<PlatformDevicesPage> self(this);
    // A provider can change while a button's own handler is running, and a rebuild replaces that
    // button. Waiting for the next turn of the event loop lets the handler finish first. Several
    // changes in one turn queue several rebuilds, each reading the state current by then.
    auto again = [self] {
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self) self->rebuild();
            });
    };
    subscriptions_.add(container_.listen(
        platformDevicesProvider,
        [again](const PlatformDevicesState*, const PlatformDevicesState&) { again(); }, false));
    subscriptions_.add(container_.listen(
        platformAccountProvider,
        [again](const PlatformAccountState*, const PlatformAccountState&) { again(); }, false));
    rebuild();
    // Colours and text styles are fixed into the widgets as they are built, so a new theme needs
    // new widgets.
    rebuildOnThemeChange(this, [this] { rebuild(); });
}

PlatformDevicesPage::~PlatformDevicesPage() = default;

bool PlatformDevicesPage::isWide() const {
    return column_->wide();
}

void PlatformDevicesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later show events, such as a return to this page, do not load again.
    if (started_) return;
    started_ = true;
    // Loaded once the page is on screen, not while its route is still being built.
    QPointer<PlatformDevicesPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) detachFor(self.data(), self->container_.notifier(platformDevicesProvider).refresh());
    });
}

// Builds the whole content from the current state and keeps no widget from the last pass, so
// anything that must survive belongs in a provider or in a member such as notice_.
void PlatformDevicesPage::rebuild() {
    const AppLocalizations& l10n = currentAppLocalizations();
    // The token decides, not the devices state: without one, the device list is not even read.
    const bool signedIn = container_.notifier(platformAccountProvider).token().has_value();
    if (!signedIn) {
        auto* text = devLabel(l10n.platformDevicesLoginRequired(), SimpleTextStyle::body, this, true);
        text->setTextAlign(vessa::TextAlign::center);
        text->setObjectName("platform-devices-login-required");
        column_->setBlocks(text, nullptr, nullptr);
        return;
    }
    const PlatformDevicesState& state = container_.read(platformDevicesProvider);
    // True only while there is nothing older to show; a refresh with a summary at hand leaves the
    // quota and the rows in place.
    const bool firstLoad = state.loading && !state.summary;

    // The quota card.
    auto [quotaBox, quota] = layoutBox(this, {}, 12);
    quota->addWidget(devLabel(l10n.platformDeviceQuotaLabel(), SimpleTextStyle::caption, this, true));
    if (firstLoad) {
        quota->addWidget(new vessa::ActivityIndicator(), 0, Qt::AlignHCenter);
    } else {
        const std::optional<PlatformDeviceSummary>& s = state.summary;
        // The dash stands for no summary while not loading, as after a first load that failed.
        // Otherwise the value is the unlimited text or a pair such as "2 / 5".
        const std::string value = !s             ? "—"
                                  : s->unlimited ? l10n.platformDeviceUnlimited()
                                                 : std::to_string(s->used) + " / " + std::to_string(s->limit);
        auto* valueText = devLabel(value, SimpleTextStyle::value, this, false, true);
        valueText->setObjectName("platform-devices-quota-value");
        quota->addWidget(valueText);
    }
    // A limit of zero gets no bar, which also keeps the division valid. The clamp holds the bar at
    // full when more is used than allowed: 3 of 5 gives 0.6, 6 of 5 gives 1.0.
    if (state.summary && !state.summary->unlimited && state.summary->limit > 0) {
        const double share = std::clamp(double(state.summary->used) / double(state.summary->limit), 0.0, 1.0);
        auto* bar = new vessa::LinearProgressIndicator(
            {.value = share,
             .trackColor = vessa::colorOf(vessa::raisedSurfaceLevel(this), vessa::colorScheme(this)),
             .height = 6});
        bar->setObjectName("platform-devices-quota-bar");
        quota->addWidget(bar);
    } else if (state.summary && state.summary->unlimited) {
        quota->addWidget(devLabel(l10n.platformDeviceUnlimitedHint(), SimpleTextStyle::caption, this, true));
    }
    vessa::Card* quotaCard = createPlatformCard(28, QMarginsF(20, 20, 20, 20), quotaBox, this);
    quotaCard->setObjectName("platform-devices-quota");

    // The device section.
    auto [section, column] = namedBox(this, "platform-devices-section", {}, 10);
    column->addWidget(devLabel(l10n.platformDeviceSignedIn(), SimpleTextStyle::plan, this, false, true));
    PlatformDevices& devices = container_.notifier(platformDevicesProvider);
    if (state.error) {
        auto* message = new InlineMessage(
            qs(state.summary ? l10n.platformDeviceRefreshFailed() : *state.error), vessa::BannerLevel::error);
        message->setObjectName("platform-devices-error");
        column->addWidget(message);
        QPointer<PlatformDevicesPage> self(this);
        QWidget* retry = simpleActionButton(qs(l10n.retry()),
                                            state.loading ? std::function<void()>() : [self, &devices] {
                                                if (self) detachFor(self.data(), devices.refresh());
                                            },
                                            nullptr, false, state.loading);
        retry->setObjectName("platform-devices-retry");
        column->addWidget(retry, 0, Qt::AlignLeft);
    }

    auto [listBox, list] = layoutBox(this, {}, 0);
    auto* scanGlyph = new vessa::GlyphIcon(PlatformAccountGlyphs::scan());
    QPointer<PlatformDevicesPage> self(this);
    ListItemParams scanParams{
        .leading = scanGlyph,
        .title = devLabel(l10n.platformLoginQrTab(), SimpleTextStyle::body, this),
        .subtitle = devLabel(l10n.platformScanDeviceDescription(), SimpleTextStyle::caption, this, true),
        .trailing = new vessa::GlyphIcon(listItemForwardChevron()),
        .padding = QMarginsF(0, 0, 0, 0),
        .onTap = [self] {
            if (self)
                detachFor(self.data(),
                          openPlatformScanLogin(QPointer<QWidget>(self.data()), self->container_));
        }};
    // Added ahead of the load checks below, so scanning stays available during the first load,
    // after an error and with no devices.
    auto* scanRow = new ListItem(std::move(scanParams));
    scanRow->setObjectName("device-scan-login");
    list->addWidget(scanRow);
    list->addWidget(new vessa::Divider(1, 1));
    if (firstLoad) {
        list->addWidget(new DeviceSkeleton);
    } else if (!state.summary || state.summary->devices.empty()) {
        // No rows follow the divider here; the spacing keeps it off the card's lower edge.
        list->addSpacing(8);
    } else {
        bool first = true;
        for (const PlatformDevice& device : state.summary->devices) {
            if (!first) {
                auto* divider = new vessa::Divider(1, 1);
                // The icon's 28 pixels plus the row spacing of 13, so the line starts where the
                // text does.
                divider->setContentsMargins(41, 0, 0, 0);
                list->addWidget(divider);
            }
            first = false;
            auto* row = new QWidget;
            row->setObjectName("platform-device-row");
            // Carries the id on the widget, since all rows share one object name.
            row->setProperty("deviceId", qlonglong(device.id));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 16, 0, 16);
            h->setSpacing(13);
            auto* glyph = new vessa::GlyphIcon(deviceGlyph(device));
            glyph->setIconSize(28);
            glyph->setColor(vessa::colorScheme(this).onSurfaceVariant);
            h->addWidget(glyph, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            auto* titleRow = new QHBoxLayout;
            titleRow->setSpacing(8);
            auto* title = simpleText(device.model.empty() ? deviceTypeLabel(device) : device.model,
                                     SimpleTextStyle::body, this, false, true);
            // One line with an ellipsis: a long model name is shortened instead of making the row
            // taller or pushing the status out.
            title->setMaxLines(1);
            title->setOverflow(vessa::TextOverflow::ellipsis);
            titleRow->addWidget(title, 1);
            auto* status =
                simpleText(device.online() ? l10n.platformDeviceOnline() : l10n.platformDeviceOffline(),
                           SimpleTextStyle::caption, this, !device.online());
            if (device.online())
                status->setStyle(simpleTextStyle(SimpleTextStyle::caption, this)
                                     .withColor(vessa::colorScheme(this).primary));
            titleRow->addWidget(status);
            texts->addLayout(titleRow);
            // An empty version is passed as an empty string, without its "v", so that joinDot
            // drops it.
            texts->addWidget(devLabel(joinDot({deviceTypeLabel(device), device.osVersion,
                                               device.appVersion.empty() ? "" : "v" + device.appVersion}),
                                      SimpleTextStyle::caption, this, true));
            auto* lastText =
                devLabel(device.lastActiveAt ? l10n.platformDeviceLastActive(getLastUpdateTimeDesc(
                                                   fromEpochSeconds(*device.lastActiveAt), l10n))
                                             : l10n.unknown(),
                         SimpleTextStyle::caption, this, true);
            lastText->setStyle(simpleTextStyle(SimpleTextStyle::caption, this, true).toLight());
            texts->addWidget(lastText);
            h->addLayout(texts, 1);
            // The device in use gets a mark in place of a button, so it cannot be removed from
            // this list.
            if (device.isCurrent) {
                auto* current = simpleText(l10n.platformDeviceCurrent(), SimpleTextStyle::caption, this);
                current->setStyle(simpleTextStyle(SimpleTextStyle::caption, this)
                                      .withColor(vessa::colorScheme(this).primary));
                h->addWidget(current, 0, Qt::AlignVCenter);
            } else {
                // One id for the whole list: its row swaps the button text for a spinner, and as
                // long as it is set no row gets a press handler, so removals run one at a time.
                const bool removing = state.removingId == device.id;
                QWidget* spinner = removing ? new vessa::ActivityIndicator({.size = 16}) : nullptr;
                std::function<void()> press;
                if (!state.removingId)
                    press = [self, device] {
                        if (self) self->remove(device);
                    };
                auto* remove = new vessa::TextButton(removing ? QString() : qs(l10n.platformDeviceRemove()),
                                                     std::move(press), std::nullopt, spinner);
                remove->setObjectName("platform-device-remove");
                h->addWidget(remove, 0, Qt::AlignVCenter);
            }
            list->addWidget(row);
        }
    }
    vessa::Card* listCard = createPlatformCard(28, QMarginsF(17, 0, 17, 0), listBox, this);
    listCard->setObjectName("platform-devices-list");
    column->addWidget(listCard);
    // Judged by the length of the list alone; an empty list gets no such note.
    if (!firstLoad && state.summary && state.summary->devices.size() == 1) {
        auto* only = new InlineMessage(qs(l10n.platformDeviceOnlyCurrent()), vessa::BannerLevel::info);
        only->setObjectName("platform-devices-only-current");
        column->addWidget(only);
    }
    if (!notice_.isEmpty()) {
        auto* notice = new InlineMessage(notice_, vessa::BannerLevel::info);
        notice->setObjectName("platform-devices-notice");
        column->addWidget(notice);
    }
    auto* offline = devLabel(l10n.platformDeviceOfflineNote(), SimpleTextStyle::caption, this, true);
    offline->setContentsMargins(4, 0, 4, 0);
    column->addWidget(offline);
    // Handed over last, so the old blocks stay in place until the new ones are complete.
    column_->setBlocks(nullptr, quotaCard, section);
}

void PlatformDevicesPage::remove(const PlatformDevice& device) {
    detachFor(this, runRemove(device));
}

// The device is taken by value because the coroutine outlives its caller: a rebuild during the
// wait can destroy the button handler that owned the original.
QCoro::Task<void> PlatformDevicesPage::runRemove(PlatformDevice device) {
    const AppLocalizations& l10n = currentAppLocalizations();
    // Checked after each wait, since the page can be closed while the dialog is open or the
    // request is running.
    QPointer<PlatformDevicesPage> self(this);
    MessageOptions options;
    options.title = qs(l10n.platformDeviceRemoveTitle());
    options.confirmText = qs(l10n.platformDeviceRemove());
    options.cancelText = qs(l10n.cancel());
    options.destructive = true;
    const QString message = qs(l10n.platformDeviceRemoveMessage());
    const std::optional<bool> answer = co_await dialogs().showMessage(message, options);
    // An absent answer counts like a refusal; only an explicit true goes on to the removal.
    if (answer != true || !self) co_return;
    // Shared ownership keeps the notifier alive until revoke returns, even if the page is gone by
    // then.
    std::shared_ptr<PlatformDevices> devices = container_.notifierPtr(platformDevicesProvider);
    const PlatformDeviceRemoval result = co_await devices->revoke(device.id);
    if (!self) co_return;
    if (result == PlatformDeviceRemoval::removed)
        notice_ = qs(currentAppLocalizations().platformDeviceRemoved(device.model));
    else if (result == PlatformDeviceRemoval::gone)
        notice_ = qs(currentAppLocalizations().platformDeviceGone());
    else
        co_return;
    // The notice is not part of a provider's state, so setting it triggers no listener and the
    // page has to be rebuilt by hand.
    rebuild();
}

} // namespace orbelle
