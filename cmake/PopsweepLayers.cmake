# One target per layer, each seeing only the folders of src/ its layer may use.
#
# A target's include path is a folder of its own in the build tree that holds
# links to just those folders, so "engine/scan_engine.h" compiles in the forms
# and "ui/..." or "platform/x11/..." does not compile in the core. The system
# headers of XCB, X11, libcanberra and SQLite live in /usr/include, where every
# target would find them; a layer that may not use one finds a stand-in first
# that stops the compile with a message saying whose it is. Qt's headers are
# found only through Qt's own targets, so a target that does not link Qt
# cannot include them.
#
# The same table, as includes between folders, is checked by the layer test
# (tests/layers).

set(POPSWEEP_LIBRARY_FAMILIES xcb canberra sqlite)

# popsweep_layer(<target> SEES <folder of src>... [USES <family>...])
function(popsweep_layer target)
  cmake_parse_arguments(L "" "" "SEES;USES" ${ARGN})
  set(root "${PROJECT_BINARY_DIR}/layers/${target}")
  foreach(folder IN LISTS L_SEES)
    if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/src/${folder}")
      message(FATAL_ERROR "popsweep_layer(${target}): no folder src/${folder}")
    endif()
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE "${root}")
  foreach(family IN LISTS POPSWEEP_LIBRARY_FAMILIES)
    if(NOT family IN_LIST L_USES)
      target_include_directories(${target} BEFORE PRIVATE
                                 "${PROJECT_SOURCE_DIR}/cmake/forbidden/${family}")
    endif()
  endforeach()
endfunction()

# The places that put the layers together (main.cpp, popsweep-cli, the tests,
# the benchmarks) see the whole of src/.
function(popsweep_sees_everything target)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
endfunction()
