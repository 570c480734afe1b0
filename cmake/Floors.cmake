# The application's floors, from the ground up. Each floor is one static library built from its
# folders, and may include only the floors it lists (its own included). cmake/CheckFloors.cmake
# enforces this at build time, so an include that runs back up fails the build.
#
#   <floor>|<folders under app/, comma-separated>|<floors it may include>
# The kit (vessa_ui/) is the floor "kit": it includes no floor of app/, and "models" may include only
# its vessa_ui/theme_mode.h.
set(ORBELLE_FLOORS
  "enum|enum|"
  "common|common|enum"
  "models|models|enum,common"
  "ui|ui|enum,common,models,kit"
  "database|database|enum,common,models"
  "engine|plugins/kelp_api|enum,common,models"
  "pipeline|pipeline|enum,common,models,engine"
  "core|core|enum,common,models,engine"
  "l10n|l10n|enum,common,models,engine,core"
  "platform|platform|enum,common,models,l10n"
  "plugins|plugins/channel,plugins/window,plugins/tray,plugins/proxy,plugins/wifi_ssid|enum,common,models"
  "services|services|enum,common,models,ui,database,engine,pipeline,core,l10n,platform,plugins,kit"
  "state|providers|enum,common,models,ui,database,engine,pipeline,core,l10n,platform,plugins,services,kit"
  "screens|pages,views,widgets,features|enum,common,models,ui,database,engine,pipeline,core,l10n,platform,plugins,services,state,kit"
  "desktop|manager,.|enum,common,models,ui,database,engine,pipeline,core,l10n,platform,plugins,services,state,screens,kit")
