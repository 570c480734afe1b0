// Every action notifier is declared the same way: named after its variable and kept for the life of
// the container once built, so the state an action holds between calls (a pass in progress, held
// tokens, a sweep timer) is never lost to an automatic disposal.
#include "app/providers/actions/clash_providers_action.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/content_actions.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/resources_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/actions/theme_action.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(ActionProviders, EveryActionIsNamedAfterItsVariableAndKeptAlive) {
    const struct {
        const ProviderBase& provider;
        const char* name;
    } table[] = {
        {setupActionProvider, "setupActionProvider"},
        {simpleConnectionActionProvider, "simpleConnectionActionProvider"},
        {systemActionProvider, "systemActionProvider"},
        {themeActionProvider, "themeActionProvider"},
        {profilesActionProvider, "profilesActionProvider"},
        {scriptsActionProvider, "scriptsActionProvider"},
        {iconSetsActionProvider, "iconSetsActionProvider"},
        {mitmModulesActionProvider, "mitmModulesActionProvider"},
        {storeActionProvider, "storeActionProvider"},
        {proxiesActionProvider, "proxiesActionProvider"},
        {commonActionProvider, "commonActionProvider"},
        {coreActionProvider, "coreActionProvider"},
        {resourcesActionProvider, "resourcesActionProvider"},
        {geoResourceActionProvider, "geoResourceActionProvider"},
        {updatingActionProvider, "updatingActionProvider"},
        {clashProvidersActionProvider, "clashProvidersActionProvider"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.provider.name(), row.name);
        EXPECT_EQ(row.provider.lifetime(), Lifetime::keepAlive) << row.name;
    }
}

} // namespace
} // namespace orbelle
