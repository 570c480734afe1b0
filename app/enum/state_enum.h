// Enumerations of the application state; never stored.
#pragma once

#include "app/enum/enum_table.h"

namespace orbelle {

// Declares small scoped enumerations for screens, launch and sync steps, timers and loading flags,
// each with a compile-time name table. ORBELLE_ENUM_CLASS numbers the values from 0 in list order
// and takes their text from the same tokens, so enumName(ViewMode::laptop) gives "laptop" for
// value 1. Reordering a list therefore shifts its numbers, renaming an entry changes its text, and
// an initialiser fails to compile.
ORBELLE_ENUM_CLASS(ViewMode, mobile, laptop, desktop)

ORBELLE_ENUM_CLASS(NavigationItemMode, mobile, desktop)

ORBELLE_ENUM_CLASS(PageLabel, simpleConnection, simpleLines, simpleStore, simpleMe, dashboard, proxies)

ORBELLE_ENUM_CLASS(TrafficUnit, B, KB, MB, GB, TB)

ORBELLE_ENUM_CLASS(LineRegion, eastAsia, southeastAsia, southAsia, centralAsia, middleEast, europe,
                   northAmerica, southAmerica, oceania, africa, other)

ORBELLE_ENUM_CLASS(DelayTestPhase, queued, running)

ORBELLE_ENUM_CLASS(UpdatingScope, core, local)

ORBELLE_ENUM_CLASS(LaunchStep, core, account, setup, lineTest)

ORBELLE_ENUM_CLASS(PlatformSyncStep, session, signIn, account, profile, lines)

ORBELLE_ENUM_CLASS(AuthorizeCode, none, success, error)

ORBELLE_ENUM_CLASS(TunAuthorizationState, none, authorized, unauthorized)

// Keys only: the positions of tags carry no meaning.
ORBELLE_ENUM_CLASS(FunctionTag, updateConfig, updateGroups, applyProfile, savePreferences, changeProxy,
                   updateDelay, autoLaunch, loadedProvider, suspend, coreErrorNotifier, dialerLoopNotifier,
                   networkChange)

ORBELLE_ENUM_CLASS(LoadingTag, proxies, checkUpdate)

ORBELLE_ENUM_CLASS(QueryTag, access)

} // namespace orbelle
