/*
 * Polls proxy traffic, runs the update check with its dialogs, and switches the proxy mode. The
 * coroutine operations re-check mounted() after waits before they touch providers, because the
 * notifier can go away while they are suspended. An automatic check fetches a release as JSON and
 * passes it to the result handler, which a user's own check can also call directly. The handler
 * records any platform update in platformUpdate_ first, since both the dialog text and the page
 * that opens depend on it. Member flags keep polls and forced dialogs from overlapping.
 */
#include "app/providers/actions/common_action.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/scope_exit.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/core/core_protocol.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/models/changelog.h"
#include "app/platform/platform_api.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/global_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/services/app_update.h"
#include "app/services/dialogs.h"
#include "app/services/forced_update_dialog.h"
#include "app/services/request.h"

namespace orbelle {

// Constructor and destructor are defined here because the header only forward-declares
// PlatformUpdate, and destroying the unique_ptr member needs the complete type.
CommonAction::CommonAction() = default;
CommonAction::~CommonAction() = default;

// ---- traffic ----

QCoro::Task<std::optional<Traffic>> CommonAction::readTraffic(QCoro::Task<Traffic> request) {
    // Settling turns a failure into a value, so a failed request yields nullopt and the other
    // request's figure is still stored.
    Settled<Traffic> read = co_await settled(std::move(request));
    if (!read.error) co_return read.take();
    commonPrint().log("updateTraffic error: " + errorText(read.error), coreFailureLogLevel(read.error));
    co_return std::nullopt;
}

QCoro::Task<void> CommonAction::updateTraffic() {
    return held(&CommonAction::updateTrafficHeld);
}

QCoro::Task<void> CommonAction::updateTrafficHeld() {
    // A slow core must not pile up polls.
    if (trafficUpdating_ || !mounted()) co_return;
    // Set before the first suspension, so a second call made during the wait sees it and returns.
    trafficUpdating_ = true;
    auto poll = [this]() -> QCoro::Task<void> {
        const bool onlyProxy = ref().read(appSettingProvider).onlyStatisticsProxy;
        CoreHandlerInterface& core = ref().read(coreHandlerProvider)->handler();
        // Both requests are under way before either is awaited.
        QCoro::Task<std::optional<Traffic>> current = readTraffic(core.getTraffic(onlyProxy));
        QCoro::Task<std::optional<Traffic>> total = readTraffic(core.getTotalTraffic(onlyProxy));
        const std::optional<Traffic> sample = co_await std::move(current);
        const std::optional<Traffic> sum = co_await std::move(total);
        // The notifier may have been unmounted during the two waits, in which case the samples are
        // dropped.
        if (mounted()) {
            if (sample) ref().notifier(trafficsProvider).addTraffic(*sample);
            if (sum) ref().notifier(totalTrafficProvider).setState(*sum);
        }
    };
    // An exception from the poll is caught here, so the line that clears the flag still runs; a
    // flag left set would block every later poll.
    const Settled<void> polled = co_await settled(poll());
    if (polled.error) commonPrint().log("updateTraffic error: " + errorText(polled.error), LogLevel::warning);
    trafficUpdating_ = false;
}

// ---- the update check ----

QCoro::Task<bool> CommonAction::autoCheckUpdate() {
    return held(&CommonAction::autoCheckUpdateHeld);
}

QCoro::Task<bool> CommonAction::autoCheckUpdateHeld() {
    if (!mounted()) co_return false;
    auto check = [this]() -> QCoro::Task<bool> {
        const bool enabled = ref().read(appSettingProvider).autoCheckUpdate;
        // With the setting off and no platform API configured, no forced update could be accepted,
        // so the request is skipped.
        if (!enabled && !request().platformApi()->configured()) co_return false;
        std::optional<Json> result = co_await request().checkForUpdate();
        if (!enabled) {
            // Switched off, only an update the service insists on is still shown.
            if (!result || !result->contains("platform_update") ||
                !(*result)["platform_update"].value("force_update", false))
                co_return false;
        }
        // An empty result still goes to the handler, which stays silent because isUser is false,
        // and the caller gets false.
        const bool found = result.has_value();
        co_await checkUpdateResultHandle(std::move(result));
        co_return found;
    };
    const Settled<bool> checked = co_await settled(check());
    if (checked.error)
        commonPrint().log("checkForUpdate failed: " + compactError(checked.error), LogLevel::warning);
    // A failed check is logged and reported as false, the same as finding nothing.
    co_return checked.value.value_or(false);
}

// Reads platformUpdate_, so the handler must set or clear it first. With a platform update, tag
// "2.0" and body "Fixes" give "2.0", a blank line and "Fixes"; otherwise a parsed changelog is
// listed by group, and a body that does not parse as one becomes plain "- " lines.
QString CommonAction::releaseText(const std::string& tag, const std::optional<std::string>& body) const {
    if (platformUpdate_) return qs(tag + "\n\n" + body.value_or(""));
    std::string text = tag + " \n";
    if (const std::optional<ChangelogVersion> changelog = parseReleaseChangelog(body)) {
        for (const ChangelogGroup& group : changelog->visibleGroups()) {
            text += "\n" + label(group.type) + "\n";
            for (const ChangelogEntry& entry : group.entries)
                text += "• " + entry.text + "\n";
        }
        return qs(text);
    }
    text += "\n";
    for (const std::string& line : parseReleaseBody(body))
        text += "- " + line + " \n";
    return qs(text);
}

QCoro::Task<void> CommonAction::openReleasePage() {
    if (platformUpdate_) {
        dialogs().launchWebUrl(platformUpdate_->downloadUrl.toString());
        co_return;
    }
    const CodeHostSettings& host = request().codeHost();
    dialogs().launchWebUrl(qs(host.webBase + "/" + host.owner + "/" + host.repository + "/releases/latest"));
}

QCoro::Task<void> CommonAction::checkUpdateResultHandle(std::optional<Json> result, bool isUser) {
    return held(&CommonAction::checkUpdateResultHandleHeld, std::move(result), isUser);
}

QCoro::Task<void> CommonAction::checkUpdateResultHandleHeld(std::optional<Json> result, bool isUser) {
    if (!mounted()) co_return;
    const AppLocalizations& l10n = currentAppLocalizations();
    if (!result) {
        // Only a check the user asked for reports the missing result; a background one ends
        // quietly.
        if (isUser) {
            QString text = qs(l10n.checkUpdateError());
            QString title = qs(l10n.checkUpdate());
            co_await dialogs().showAlert(std::move(text), std::move(title));
        }
        co_return;
    }
    const std::string tag = result->value("tag_name", std::string());
    std::optional<std::string> body;
    // A null or non-string body stays absent instead of making the conversion throw.
    if (result->contains("body") && (*result)["body"].is_string())
        body = (*result)["body"].get<std::string>();
    // Clears what an earlier check left, or an ordinary release would get that update's text
    // layout and download link.
    platformUpdate_.reset();
    if (result->contains("platform_update") && (*result)["platform_update"].is_object()) {
        const Json& update = (*result)["platform_update"];
        PlatformUpdate parsed;
        parsed.version = update.value("version", std::string());
        parsed.buildNumber = update.value("build_number", std::int64_t{0});
        parsed.releaseNotes = update.value("release_notes", std::string());
        parsed.fileName = update.value("filename", std::string());
        parsed.sha256 = update.value("sha256", std::string());
        parsed.downloadUrl = QUrl(qs(update.value("download_url", std::string())));
        parsed.forceUpdate = update.value("force_update", false);
        platformUpdate_ = std::make_unique<PlatformUpdate>(std::move(parsed));
    }
    // This build has no self-update package: every confirm opens a page in the browser.
    if (platformUpdate_ && platformUpdate_->forceUpdate) {
        if (forcedUpdateDialogOpen_) co_return;
        forcedUpdateDialogOpen_ = true;
        // Clears the flag on every way out, including an exception from the dialog; otherwise no
        // forced dialog could open again.
        ScopeExit dialogClosed([&] { forcedUpdateDialogOpen_ = false; });
        // Copied because a later check can replace platformUpdate_ while this dialog is still
        // open.
        const QString url = platformUpdate_->downloadUrl.toString();
        auto openDownload = [url]() -> QCoro::Task<void> {
            // A refused link already told the user; the dialog offers the button again.
            if (!dialogs().launchWebUrl(url))
                throw std::runtime_error("the download page could not be opened");
            co_return;
        };
        auto* dialog =
            new ForcedUpdateDialog(releaseText(tag, body), std::move(openDownload), qs(l10n.goDownload()));
        co_await dialogs().showCommonDialog<bool>(dialog, nullptr, /*dismissible=*/false);
        co_return;
    }
    MessageOptions options;
    options.title = qs(l10n.discoverNewVersion());
    options.confirmText = qs(l10n.goDownload());
    if (!isUser) options.cancelText = qs(l10n.noLongerRemind());
    QString notes = releaseText(tag, body);
    // The answer has three states: true opens the page, false is the cancel button, and an empty
    // answer changes nothing.
    const std::optional<bool> answer = co_await dialogs().showMessage(std::move(notes), std::move(options));
    if (answer == true) {
        co_await openReleasePage();
    } else if (answer == false && !isUser && mounted()) {
        // Cancelling a background notice switches automatic checks off, after which
        // autoCheckUpdateHeld shows only forced updates. Cancelling a check the user started
        // leaves the setting alone.
        ref().notifier(appSettingProvider).update([](AppSettingProps props) {
            props.autoCheckUpdate = false;
            return props;
        });
    }
}

// ---- quick toggles ----

void CommonAction::updateMode() {
    if (!mounted()) return;
    // Direct offers no line group, so the next refresh would stop the proxy: the cycle skips it.
    ref().notifier(patchClashConfigProvider).update([](PatchClashConfig config) {
        // Any mode other than rule becomes rule, so direct leaves the cycle on the first press.
        config.mode = config.mode == Mode::rule ? Mode::global : Mode::rule;
        return config;
    });
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

// The overlap flags are members, so they only work between callers that reach the same notifier
// through this provider.
const NotifierProvider<CommonAction> commonActionProvider{"commonActionProvider", Lifetime::keepAlive};

} // namespace orbelle
