# How the tree stays fast to build: a faster linker when one is installed, light debug information
# in the sanitizer build, one precompiled header per floor and unity builds.

option(ORBELLE_UNITY "Compile sources in unity batches" ON)
set(ORBELLE_UNITY_BATCH 16 CACHE STRING "Sources per unity batch of a test program")
set(ORBELLE_UNITY_LIBRARY_BATCH 16 CACHE STRING "Sources per unity batch of a library or program")
set(ORBELLE_UNITY_HEAVY_BATCH 8 CACHE STRING "Sources per unity batch of the state floor")
option(ORBELLE_PCH "Use precompiled headers" ON)

# Every target compiles in unity batches: a batch parses the shared headers and instantiates the
# shared templates once for all of its sources, which halves the CPU time of the libraries under
# the sanitizers; a batch of 16 spends about a tenth less than two of 8, mostly on templates both
# would instantiate again. The state floor's sources are the heaviest (a batch of 8 needs some 3 GB
# under the sanitizers), so it keeps batches of 8. A batch
# object pulls every source of its batch (and what their static initialisers reference) into
# each program that links one of them; that made programs slow to start while every test was a
# process of its own, but a test program now runs as a few shards (cmake/TestShards.cmake).
if(ORBELLE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ORBELLE_UNITY_LIBRARY_BATCH})
endif()
function(orbelle_unity target)
  if(ORBELLE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORBELLE_UNITY_BATCH})
  endif()
endfunction()
if(ORBELLE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch every .cpp counts as a header of the batch file, so GCC flags each template
  # instantiated with a file-local type; each such .cpp is still compiled exactly once.
  add_compile_options(-Wno-subobject-linkage)
endif()

# lld, then mold: both link the test executables in a fraction of the time of GNU ld. lld comes
# first because Debian 12's mold (1.10) can spin for ever inside its allocator on some links (the
# program's, from a clean build), which would hang the build.
find_program(ORBELLE_LLD ld.lld)
find_program(ORBELLE_MOLD mold)
# mold links in a forked child and returns early; build-stats turns that off to count its CPU time.
option(ORBELLE_LINKER_NO_FORK "Let mold link in the calling process" OFF)
if(ORBELLE_LLD)
  add_link_options(-fuse-ld=lld)
elseif(ORBELLE_MOLD)
  add_link_options(-fuse-ld=mold)
  if(ORBELLE_LINKER_NO_FORK)
    add_link_options(-Wl,--no-fork)
  endif()
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC collects its own heap each time it outgrows 128 MB; a unity batch allocates gigabytes, so
  # the collections took a tenth of its CPU time. Collecting from 1 GB on costs some 150 MB more at
  # the peak of the heaviest batch and saves about 6 % of a clean build's compile time.
  add_compile_options(--param=ggc-min-expand=100 --param=ggc-min-heapsize=1048576)
endif()

# A unity object holds several sources, so a test executable would pull in most of the library
# through it; sections let the linker keep only what is used (small binaries start fast).
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)

# The sanitizer build keeps line tables (enough for symbolised reports and gdb backtraces) instead
# of full debug information, which made every test binary 150-300 MB.
if(ORBELLE_SANITIZE)
  set(CMAKE_C_FLAGS_DEBUG "-g1")
  set(CMAKE_CXX_FLAGS_DEBUG "-g1")
endif()

# Every test is a process of its own, and a position-independent test program spent most of its
# start in the dynamic loader applying its ~800k relative relocations; the tests are never shipped,
# so they link as fixed-address programs. Without RELRO as well: for a fixed-address program of
# some 400 MB the loader's protection of that range failed ("cannot apply additional memory
# protection after relocation"), and nothing linked this way is shipped.
include(CheckLinkerFlag)
check_linker_flag(CXX -no-pie ORBELLE_HAS_NO_PIE)
check_linker_flag(CXX -Wl,-z,norelro ORBELLE_HAS_NORELRO)
function(orbelle_fast_start target)
  if(ORBELLE_HAS_NO_PIE)
    target_link_options(${target} PRIVATE -no-pie)
    if(ORBELLE_HAS_NORELRO)
      target_link_options(${target} PRIVATE -Wl,-z,norelro)
    endif()
  endif()
endfunction()

set(ORBELLE_PCH_DIR "${CMAKE_CURRENT_LIST_DIR}/pch")
if(ORBELLE_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang writes its headers' modification times into a compiled header: once a checkout touched a
  # header, the compiled header differs and ccache can serve nothing that compiles against it.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# orbelle_pch(<target> <kit|app|test>): precompile the floor's outside headers for <target>.
function(orbelle_pch target kind)
  if(ORBELLE_PCH)
    target_precompile_headers(${target} PRIVATE "${ORBELLE_PCH_DIR}/${kind}_pch.h")
  endif()
endfunction()

# orbelle_reuse_pch(<target> <from>): use <from>'s compiled header (identical flags required).
function(orbelle_reuse_pch target from)
  if(ORBELLE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# orbelle_light_moc(<target>...): a target none of whose sources declares a Qt object still compiles
# the moc file AUTOMOC writes for it, empty; with the compiled header that costs a second or two of
# loading it, so that file is compiled without it. A Qt object added later is still moc'ed; its moc
# file compiles without the header until the next configure.
function(orbelle_light_moc)
  if(NOT ORBELLE_PCH)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(declares FALSE)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
      if(EXISTS "${source}")
        file(STRINGS "${source}" found REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(found)
          set(declares TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(NOT declares)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
