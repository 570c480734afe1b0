# Country flags for the line tiles, copied at build time from Debian's iso-flags-svg package into
# <executable dir>/assets/images/flags/<CC>.svg, with upper-case country codes as the line names
# give them. Without the package the tiles show their glyph instead.
#
#   orbelle_ship_flags(orbelle)

set(ORBELLE_FLAGS_SOURCE_DIR "/usr/share/iso-flags-svg/country-4x3" CACHE PATH
  "Folder of <cc>.svg country flags (Debian's iso-flags-svg)")
if(NOT EXISTS "${ORBELLE_FLAGS_SOURCE_DIR}")
  message(STATUS "No country flags at ${ORBELLE_FLAGS_SOURCE_DIR}: line tiles show their glyph (scripts/setup installs iso-flags-svg)")
endif()
set(ORBELLE_FLAGS_COPY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/CopyFlags.cmake")

function(orbelle_ship_flags target)
  if(NOT EXISTS "${ORBELLE_FLAGS_SOURCE_DIR}")
    return()
  endif()
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  string(MD5 id "${dir}")
  string(SUBSTRING "${id}" 0 12 id)
  set(stage orbelle_flags_${id})
  if(NOT TARGET ${stage})
    set(stamp "${dir}/assets/images/flags/.copied")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${ORBELLE_FLAGS_SOURCE_DIR}" "-DDEST=${dir}/assets/images/flags"
              -P "${ORBELLE_FLAGS_COPY_SCRIPT}"
      DEPENDS "${ORBELLE_FLAGS_COPY_SCRIPT}"
      COMMENT "Placing the country flags in ${dir}" VERBATIM)
    add_custom_target(${stage} DEPENDS "${stamp}")
  endif()
  add_dependencies(${target} ${stage})
endfunction()
