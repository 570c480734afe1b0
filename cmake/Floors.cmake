# The floors of the whole tree, from the ground up: the one statement of their order. Each floor is
# a set of folders and may include only the floors it lists (its own included). The floor check
# (cmake/CheckFloors.cmake) resolves every quoted include to the file it names and fails the build
# when it runs against this table, when it is not spelled from the repository root, when a file
# lies in no floor, or when the folders of one floor include each other in a circle.
#
#   <floor>|<folders, comma-separated, from the repository root>|<floors it may include>
#
# A folder holds its files and its subfolders, except those a longer listed folder holds; "app/."
# holds only the files directly in app/. In the third column `x` is the floor x alone, `@x` the
# floor x and every floor x may include. Each floor of app/ is one static library (app/CMakeLists.txt);
# the kit is one library whose layers this table keeps apart.

# The top folders whose code the check reads; every source in them lies in a floor.
set(ORBELLE_CHECKED_TOPS vessa_ui app camera script webview runner tools benchmarks fuzz testing tests)

set(ORBELLE_FLOORS
  # ---- the kit (namespace vessa): it never includes app/ ----
  # Plain enumerations without a Qt include: what settings records store and the kit's scopes hand
  # down. At the very bottom, so the application's records can hold them without the kit.
  "kit-values|vessa_ui/values|"
  # Scopes handed down the widget tree, the frame clock, animation and physics, pointer input and
  # gestures, focus, accessibility, shapes as paths: what every widget of the kit stands on.
  "kit-foundation|vessa_ui/foundation|kit-values"
  # Colours (the HCT colour science in theme/hct), type scale, shapes, the theme and its scope, the
  # media query, surface levels, the desktop's appearance: values every painted piece reads. It
  # paints nothing itself.
  "kit-theme|vessa_ui/theme|@kit-foundation"
  # The label and the ambient text style, text metrics, emoji runs, selection colours. Beside effects
  # and scrolling, not below them: none of the three needs another.
  "kit-text|vessa_ui/text|@kit-theme"
  # Glass, goo, the elastic press, sparkles, blur and picture transitions. Below the controls (the
  # design lists it after them), because switches and tonal buttons are drawn with glass, goo
  # and the elastic press.
  "kit-effects|vessa_ui/effects|@kit-theme"
  # Scroll positions and physics, scroll views, the scrollbar, slivers and long lists.
  "kit-scrolling|vessa_ui/scrolling|@kit-theme"
  # Buttons, cards, press surfaces, switches, checkboxes, chips, rows and sections, glyphs, tooltips.
  "kit-controls|vessa_ui/controls|@kit-text,@kit-effects,@kit-scrolling"
  # The navigator and its routes, page and card transitions, swipe back, popups, menus, dialogs,
  # sheets and banners: everything pushed over a page, built from controls.
  "kit-overlays|vessa_ui/overlays|@kit-controls"
  # Text input and selection: fields, selectable text, the selection handles and menus. Above the
  # overlays, because a text field opens the kit's context menu in a popup route.
  "kit-editing|vessa_ui/editing|@kit-overlays"
  # The page frame and the application's root: scaffold, bars, navigation bar, dock and sidebar, page
  # states, the root widget. Beside editing: neither needs the other.
  "kit-shell|vessa_ui/shell|@kit-overlays"
  # The kit's own gallery program.
  "kit-gallery|vessa_ui/gallery|@kit-shell,@kit-editing"

  # ---- the application (namespace orbelle) ----
  # The enumerations and their tables: they include nothing, and common's errors, logging and
  # start-up guard name them, so they sit under common.
  "enum|app/enum|"
  # Paths, files, clocks, JSON and YAML, errors, logging, tasks: services every floor uses.
  "common|app/common|enum"
  # Records and derived state. Of the kit only its plain enumerations, which settings store.
  "models|app/models|enum,common,kit-values"
  # The navigation destinations (a glyph, a label, the layouts): a floor of its own above models,
  # so the state can hold the destinations without the screens that build them (the design
  # does not name it).
  "ui|app/ui|enum,common,models,@kit-shell,@kit-editing"
  # The store: database, rows, migrations.
  "database|app/database|enum,common,models"
  # The proxy engine's library binding, below the core bridge and the pipeline that drive it.
  "engine|app/plugins/kelp_api|enum,common,models"
  # Turning profiles into the engine's configuration.
  "pipeline|app/pipeline|enum,common,models,engine"
  # The bridge to the core process: launch, RPC, events.
  "core|app/core|enum,common,models,engine"
  # Catalogues and messages. Above core as the design has it, because the error messages put the
  # core's failures into words; the kit's texts are supplied from here.
  "l10n|app/l10n|enum,common,models,engine,core,@kit-shell,@kit-editing"
  # The service platform's client: configuration, discovery, accounts.
  "platform|app/platform|enum,common,models,l10n"
  # The desktop channels (window, tray, system proxy, Wi-Fi name) over the method channel.
  "plugins|app/plugins/channel,app/plugins/window,app/plugins/tray,app/plugins/proxy,app/plugins/wifi_ssid|enum,common,models"
  # The application's services (requests, links, updates, dialogs, system DNS): above every floor of
  # outside access they combine, below the state that calls them; the design names it after
  # the plugins.
  "services|app/services|enum,common,models,ui,database,engine,pipeline,core,l10n,platform,plugins,@kit-shell,@kit-editing"
  # The state container, its providers and the actions.
  "state|app/providers|@services"
  # The screens: pages (the home shell and the main pages, the Connect screen among them), the
  # application's widgets and the features (sign-in).
  "screens|app/pages,app/widgets,app/features|@state"
  # The managers around the pages (window, tray, hot keys, core, connectivity) and the start-up
  # hooks they call: below the root files, which build the manager stack and run the start-up.
  "managers|app/manager|@screens"
  # The desktop entry: bootstrap, the root widget, the start-up failure page, main.
  "desktop|app/.|@managers"

  # ---- programs and what they share ----
  # The embedded web view on the web engine: the screens reach it only through the factory the
  # desktop program registers, so only the program and its own test link the engine.
  "webview|webview|@screens"
  # The camera and the picture QR reader, which the program loads on first use: they see only the
  # scanner's and the reader's declarations.
  "camera|camera|@services"
  # The user scripts' JavaScript engine, which the program loads on the first script: it sees only
  # the engine's declaration.
  "script|script|engine"
  # The desktop program around the application: the main window and the native channels.
  "runner|runner|@desktop,webview"
  # The stand-in core and the stand-in service platform speak the wire formats alone: they include
  # none of the application.
  "standin-core|tools/orbelle-core|"
  "standin-platform|tools/orbelle-platform|"
  "wrenly-art|tools/wrenly-art|"
  # What the tests share with the tools, benchmarks and fuzz targets (the screen host, loopback
  # servers, the platform fuzz entries): its own floor, so none of those reaches into tests/.
  "testing|testing|@screens"
  # The gallery also shows the start-up error screen, which belongs to the desktop entry.
  "screen-gallery|tools/orbelle-screens|@desktop,testing"
  "benchmarks|benchmarks|@screens,testing"
  "fuzz|fuzz|@services,standin-core,testing"

  # ---- the tests: each folder what the floor it tests may, the shared fixtures, and the stand-ins
  # it drives as its peers ----
  "test-support|tests/support|@state,testing"
  "tests-enum|tests/enum|@models,test-support" # the tables are tested through the records that carry them
  "tests-common|tests/common|@common,test-support"
  "tests-models|tests/models|@models,test-support"
  "tests-ui|tests/ui|@ui,test-support"
  "tests-database|tests/database|@database,test-support"
  "tests-engine|tests/plugins/kelp_api|@engine,test-support"
  "tests-pipeline|tests/pipeline|@pipeline,test-support"
  "tests-core|tests/core|@core,standin-core,test-support,testing"
  "tests-l10n|tests/l10n|@l10n,test-support"
  "tests-platform|tests/platform|@platform,standin-platform,test-support,testing"
  "tests-plugins|tests/plugins|@plugins,test-support"
  "tests-services|tests/services|@services,standin-platform,test-support"
  "tests-providers|tests/providers|@state,standin-core,standin-platform,test-support,testing"
  "tests-screens|tests/pages,tests/widgets|@screens,test-support,testing"
  "tests-features|tests/features|@screens,standin-platform,test-support,testing"
  "tests-desktop|tests/desktop|@desktop,test-support,testing"
  "tests-runner|tests/runner|@runner,test-support,testing"
  "tests-webview|tests/webview|@webview,test-support,testing"
  "tests-kit|tests/vessa_ui|@kit-shell,@kit-editing,test-support")

# Reads the table into ORBELLE_FLOOR_NAMES, ORBELLE_FLOOR_FOLDERS_<floor> and ORBELLE_FLOOR_MAY_<floor>
# (every floor it may include, `@` expanded, its own first). A floor may name only floors above it
# in the table, so the order stays the one written here.
function(orbelle_read_floors)
  set(names "")
  foreach(row IN LISTS ORBELLE_FLOORS)
    string(REPLACE "|" ";" parts "${row}")
    list(LENGTH parts n)
    if(n LESS 2)
      message(FATAL_ERROR "cmake/Floors.cmake: a row needs a floor and its folders: ${row}")
    endif()
    list(GET parts 0 floor)
    list(GET parts 1 folders)
    set(may "")
    if(n GREATER 2)
      list(GET parts 2 may)
    endif()
    string(REPLACE "," ";" folders "${folders}")
    string(REPLACE "," ";" may "${may}")
    set(expanded ${floor})
    foreach(entry IN LISTS may)
      string(REGEX REPLACE "^@" "" name "${entry}")
      if(NOT name IN_LIST names)
        message(FATAL_ERROR "cmake/Floors.cmake: ${floor} names ${name}, which is not a floor below it")
      endif()
      if(entry MATCHES "^@")
        list(APPEND expanded ${ORBELLE_FLOOR_MAY_${name}})
      else()
        list(APPEND expanded ${name})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES expanded)
    set(ORBELLE_FLOOR_FOLDERS_${floor} ${folders} PARENT_SCOPE)
    set(ORBELLE_FLOOR_FOLDERS_${floor} ${folders})
    set(ORBELLE_FLOOR_MAY_${floor} ${expanded} PARENT_SCOPE)
    set(ORBELLE_FLOOR_MAY_${floor} ${expanded})
    list(APPEND names ${floor})
  endforeach()
  set(ORBELLE_FLOOR_NAMES ${names} PARENT_SCOPE)
endfunction()
orbelle_read_floors()
