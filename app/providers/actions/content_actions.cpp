#include "app/providers/actions/content_actions.h"

#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/scope_exit.h"
#include "app/database/daos.h"
#include "app/database/database.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/app.h"
#include "app/providers/database.h"
#include "app/providers/state/profile_state.h"
#include "app/services/request.h"

#include <string>
#include <vector>

namespace orbelle {

namespace {

// A response without a body counts as empty text.
QCoro::Task<std::optional<std::string>> downloadContentText(std::string url) {
    TextResponse response = co_await request().getTextResponseForUrl(std::move(url));
    co_return std::move(response.data);
}

std::optional<IconSet> iconSetWithId(const std::vector<IconSet>& sets, std::int64_t id) {
    for (const IconSet& set : sets)
        if (set.id == id) return set;
    return std::nullopt;
}

} // namespace

// ---- scripts ----

QCoro::Task<void> ScriptsAction::updateScript(Script script) {
    return held(&ScriptsAction::updateScriptHeld, std::move(script));
}

QCoro::Task<void> ScriptsAction::updateScriptHeld(Script script) {
    if (!mounted()) co_return;
    const std::string key = script.updatingKey();
    const std::int64_t token = ref().notifier(updatingKeysProvider).start(key);
    ScopeExit stopUpdating([&] {
        if (mounted()) ref().notifier(updatingKeysProvider).stop(key, token);
    });
    TextDownload download = downloadContentText;
    Script updated = co_await script.update(std::move(download));
    if (mounted()) putScript(std::move(updated));
}

void ScriptsAction::putScript(Script script) {
    if (!mounted()) return;
    const std::int64_t id = script.id;
    ref().notifier(scriptsProvider).put(std::move(script));
    const std::optional<Profile> current = ref().read(currentProfileProvider);
    if (current && current->extendType == ExtendType::script && current->scriptId == id)
        ref().read(connectionControlProvider)->applyProfileDebounce();
}

// ---- icon sets ----

QCoro::Task<std::optional<IconSet>> IconSetsAction::stored(std::int64_t id) {
    const AsyncValue<std::vector<IconSet>> held = ref().read(iconSetsProvider);
    if (const std::vector<IconSet>* list = held.valueOrNull()) co_return iconSetWithId(*list, id);
    const db::Query<IconSet> query = db::database().iconSetsDao().query();
    const std::vector<IconSet> rows = co_await query.get();
    co_return iconSetWithId(rows, id);
}

QCoro::Task<IconSet> IconSetsAction::sync(IconSet set) {
    return held(&IconSetsAction::syncHeld, std::move(set));
}

QCoro::Task<IconSet> IconSetsAction::syncHeld(IconSet set) {
    const std::optional<IconSet> before = co_await stored(set.id);

    const std::optional<std::string> text = co_await downloadContentText(set.url);
    ParsedIconSet parsed;
    try {
        parsed = parseIconSet(text.value_or(std::string()));
    } catch (const FormatException&) {
        throw MessageException(currentAppLocalizations().invalidIconSet());
    }

    IconSet result = set;
    if (before) {
        // The user may have edited or removed the set during the download.
        const std::optional<IconSet> latest = co_await stored(set.id);
        if (!latest) co_return set;
        if (latest->url != before->url) co_return IconSet(*latest);
        result = *latest;
        result.url = set.url;
        // A name the caller gave wins; otherwise a rename made meanwhile stays.
        if (set.name != before->name) result.name = set.name;
    }
    // The name inside the document is not used: the set keeps the one the user knows it by.
    result.icons = std::move(parsed.icons);
    result.lastUpdateTime = appClock().now();
    if (mounted()) ref().notifier(iconSetsProvider).put(result);
    co_return result;
}

// ---- MITM modules ----

QCoro::Task<void> MitmModulesAction::autoUpdate() {
    // With the feature off every module keeps what it has, and every setup gets an empty list.
    co_return;
}

ORBELLE_CONTENT_ACTIONS_NOTIFIERS(ORBELLE_DEFINE_NOTIFIER_PROVIDER)

} // namespace orbelle
