// Enumerations of the application state; never stored.
#pragma once

#include "app/enum/enum_table.h"

namespace orbelle {

enum class ViewMode { mobile, laptop, desktop };
ORBELLE_ENUM(ViewMode, {ViewMode::mobile, "mobile"}, {ViewMode::laptop, "laptop"},
             {ViewMode::desktop, "desktop"})

enum class NavigationItemMode { mobile, desktop };
ORBELLE_ENUM(NavigationItemMode, {NavigationItemMode::mobile, "mobile"},
             {NavigationItemMode::desktop, "desktop"})

enum class PageLabel { simpleConnection, simpleLines, simpleStore, simpleMe, dashboard, proxies };
ORBELLE_ENUM(PageLabel, {PageLabel::simpleConnection, "simpleConnection"},
             {PageLabel::simpleLines, "simpleLines"}, {PageLabel::simpleStore, "simpleStore"},
             {PageLabel::simpleMe, "simpleMe"}, {PageLabel::dashboard, "dashboard"},
             {PageLabel::proxies, "proxies"})

enum class TrafficUnit { B, KB, MB, GB, TB };
ORBELLE_ENUM(TrafficUnit, {TrafficUnit::B, "B"}, {TrafficUnit::KB, "KB"}, {TrafficUnit::MB, "MB"},
             {TrafficUnit::GB, "GB"}, {TrafficUnit::TB, "TB"})

enum class LineRegion {
    eastAsia,
    southeastAsia,
    southAsia,
    centralAsia,
    middleEast,
    europe,
    northAmerica,
    southAmerica,
    oceania,
    africa,
    other
};
ORBELLE_ENUM(LineRegion, {LineRegion::eastAsia, "eastAsia"}, {LineRegion::southeastAsia, "southeastAsia"},
             {LineRegion::southAsia, "southAsia"}, {LineRegion::centralAsia, "centralAsia"},
             {LineRegion::middleEast, "middleEast"}, {LineRegion::europe, "europe"},
             {LineRegion::northAmerica, "northAmerica"}, {LineRegion::southAmerica, "southAmerica"},
             {LineRegion::oceania, "oceania"}, {LineRegion::africa, "africa"}, {LineRegion::other, "other"})

enum class DelayTestPhase { queued, running };
ORBELLE_ENUM(DelayTestPhase, {DelayTestPhase::queued, "queued"}, {DelayTestPhase::running, "running"})

enum class UpdatingScope { core, local };
ORBELLE_ENUM(UpdatingScope, {UpdatingScope::core, "core"}, {UpdatingScope::local, "local"})

enum class LaunchStep { core, account, setup, lineTest };
ORBELLE_ENUM(LaunchStep, {LaunchStep::core, "core"}, {LaunchStep::account, "account"},
             {LaunchStep::setup, "setup"}, {LaunchStep::lineTest, "lineTest"})

enum class PlatformSyncStep { session, signIn, account, profile, lines };
ORBELLE_ENUM(PlatformSyncStep, {PlatformSyncStep::session, "session"}, {PlatformSyncStep::signIn, "signIn"},
             {PlatformSyncStep::account, "account"}, {PlatformSyncStep::profile, "profile"},
             {PlatformSyncStep::lines, "lines"})

enum class AuthorizeCode { none, success, error };
ORBELLE_ENUM(AuthorizeCode, {AuthorizeCode::none, "none"}, {AuthorizeCode::success, "success"},
             {AuthorizeCode::error, "error"})

enum class TunAuthorizationState { none, authorized, unauthorized };
ORBELLE_ENUM(TunAuthorizationState, {TunAuthorizationState::none, "none"},
             {TunAuthorizationState::authorized, "authorized"},
             {TunAuthorizationState::unauthorized, "unauthorized"})

// Keys only: the positions of tags carry no meaning.
enum class FunctionTag {
    updateConfig,
    updateGroups,
    applyProfile,
    savePreferences,
    changeProxy,
    updateDelay,
    autoLaunch,
    loadedProvider,
    suspend,
    coreErrorNotifier,
    dialerLoopNotifier,
    networkChange
};
ORBELLE_ENUM(FunctionTag, {FunctionTag::updateConfig, "updateConfig"},
             {FunctionTag::updateGroups, "updateGroups"}, {FunctionTag::applyProfile, "applyProfile"},
             {FunctionTag::savePreferences, "savePreferences"}, {FunctionTag::changeProxy, "changeProxy"},
             {FunctionTag::updateDelay, "updateDelay"}, {FunctionTag::autoLaunch, "autoLaunch"},
             {FunctionTag::loadedProvider, "loadedProvider"}, {FunctionTag::suspend, "suspend"},
             {FunctionTag::coreErrorNotifier, "coreErrorNotifier"},
             {FunctionTag::dialerLoopNotifier, "dialerLoopNotifier"},
             {FunctionTag::networkChange, "networkChange"})

enum class LoadingTag { proxies, checkUpdate };
ORBELLE_ENUM(LoadingTag, {LoadingTag::proxies, "proxies"}, {LoadingTag::checkUpdate, "checkUpdate"})

enum class QueryTag { access };
ORBELLE_ENUM(QueryTag, {QueryTag::access, "access"})

} // namespace orbelle
