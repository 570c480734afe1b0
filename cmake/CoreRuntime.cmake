# What a program that starts the core needs beside its executable: `OrbelleCore` (a link to the
# stand-in core, tools/orbelle-core) and the geo databases that the core's home directory is seeded
# from (assets/data/). The application looks for both next to its own executable only, so every
# build-tree program that starts the core gets them in its own folder.
#
#   orbelle_ship_core(tests_providers)

set(ORBELLE_GEO_DATA_DIR "" CACHE PATH
  "Folder holding GEOIP.metadb, GEOIP.dat, GEOSITE.dat and ASN.mmdb to ship with the programs")
set(ORBELLE_GEO_FILES GEOIP.metadb GEOIP.dat GEOSITE.dat ASN.mmdb)

# Without a configured folder the build ships empty databases: the stand-in core reads none, and a
# missing asset would stop every core start.
if(ORBELLE_GEO_DATA_DIR)
  set(ORBELLE_GEO_SOURCE_DIR "${ORBELLE_GEO_DATA_DIR}")
  foreach(name IN LISTS ORBELLE_GEO_FILES)
    if(NOT EXISTS "${ORBELLE_GEO_SOURCE_DIR}/${name}")
      message(FATAL_ERROR "ORBELLE_GEO_DATA_DIR has no ${name}")
    endif()
  endforeach()
else()
  set(ORBELLE_GEO_SOURCE_DIR "${CMAKE_BINARY_DIR}/geo-data")
  foreach(name IN LISTS ORBELLE_GEO_FILES)
    if(NOT EXISTS "${ORBELLE_GEO_SOURCE_DIR}/${name}")
      file(WRITE "${ORBELLE_GEO_SOURCE_DIR}/${name}" "")
    endif()
  endforeach()
endif()

function(orbelle_ship_core target)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  # One staging rule per folder, however many of its programs ask.
  get_property(staged GLOBAL PROPERTY ORBELLE_CORE_STAGED_DIRS)
  string(MD5 id "${dir}")
  string(SUBSTRING "${id}" 0 12 id)
  set(stage orbelle_core_runtime_${id})
  if(NOT dir IN_LIST staged)
    set_property(GLOBAL APPEND PROPERTY ORBELLE_CORE_STAGED_DIRS "${dir}")
    set(outputs "")
    set(commands "")
    foreach(name IN LISTS ORBELLE_GEO_FILES)
      list(APPEND outputs "${dir}/assets/data/${name}")
      list(APPEND commands COMMAND "${CMAKE_COMMAND}" -E copy_if_different
        "${ORBELLE_GEO_SOURCE_DIR}/${name}" "${dir}/assets/data/${name}")
    endforeach()
    get_target_property(core_dir OrbelleCore RUNTIME_OUTPUT_DIRECTORY)
    if(NOT target STREQUAL "OrbelleCore" AND NOT dir STREQUAL core_dir)
      list(APPEND outputs "${dir}/OrbelleCore")
      list(APPEND commands COMMAND "${CMAKE_COMMAND}" -E rm -f "${dir}/OrbelleCore"
        COMMAND "${CMAKE_COMMAND}" -E create_symlink "$<TARGET_FILE:OrbelleCore>"
        "${dir}/OrbelleCore")
    endif()
    list(TRANSFORM ORBELLE_GEO_FILES PREPEND "${ORBELLE_GEO_SOURCE_DIR}/" OUTPUT_VARIABLE sources)
    set(depends ${sources})
    if(NOT target STREQUAL "OrbelleCore")
      list(APPEND depends OrbelleCore)
    endif()
    add_custom_command(OUTPUT ${outputs}
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}/assets/data"
      ${commands}
      DEPENDS ${depends}
      COMMENT "Placing the core and its geo databases in ${dir}" VERBATIM)
    add_custom_target(${stage} DEPENDS ${outputs})
  endif()
  add_dependencies(${target} ${stage})
endfunction()
