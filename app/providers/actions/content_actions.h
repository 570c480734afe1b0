// The user's downloadable content beside the profiles: scripts refreshed from their address, icon
// sets downloaded and merged with what is stored, and the MITM modules' refresh (which has nothing
// to do while the MITM feature is off).
//
//   co_await container.notifier(scriptsActionProvider).updateScript(script);
//   IconSet stored = co_await container.notifier(iconSetsActionProvider).sync(set);
#pragma once

#include "app/models/content_records.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace orbelle {

class ScriptsAction final : public ActionNotifier {
public:
    // Downloads the script and stores it, under the script's update mark; a failure reaches the
    // caller after the mark has ended and leaves the stored script as it was.
    QCoro::Task<void> updateScript(Script script);
    // Stores the script; a debounced re-apply follows when the current profile runs it.
    void putScript(Script script);

private:
    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<void> updateScriptHeld(Script script);
};

class IconSetsAction final : public ActionNotifier {
public:
    // Downloads the set's document and stores the set with its icons. An edit made during the
    // download wins: a set deleted meanwhile is not stored again, one pointed elsewhere is left as
    // it is, and a name changed meanwhile stays unless the caller gave another. A document that is
    // no icon set fails with the invalidIconSet text.
    QCoro::Task<IconSet> sync(IconSet set);

private:
    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<IconSet> syncHeld(IconSet set);

    QCoro::Task<std::optional<IconSet>> stored(std::int64_t id);
};

// The MITM feature is off in this build: nothing is ever refreshed.
class MitmModulesAction final : public ActionNotifier {
public:
    QCoro::Task<void> autoUpdate();
};

#define ORBELLE_CONTENT_ACTIONS_NOTIFIERS(X)                                                                 \
    X(ScriptsAction, scriptsActionProvider, keepAlive)                                                       \
    X(IconSetsAction, iconSetsActionProvider, keepAlive)                                                     \
    X(MitmModulesAction, mitmModulesActionProvider, keepAlive)
ORBELLE_CONTENT_ACTIONS_NOTIFIERS(ORBELLE_DECLARE_NOTIFIER_PROVIDER)

} // namespace orbelle
