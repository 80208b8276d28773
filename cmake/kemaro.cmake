# Helpers shared by every folder of the tree.

# kemaro_deliverable(<name> SOURCES ... [LIBS ...])
# A driver or device library as Windows names it: `<name>.so`, no "lib" prefix,
# so that LoadLibraryW(u"<name>.dll") finds it beside the programs.
function(kemaro_deliverable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE platform ${ARG_LIBS})
endfunction()

# kemaro_test(<name> SOURCES ... [LIBS ...])
# A GoogleTest program whose every test runs in a data root of its own.
function(kemaro_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kemaro_testing platform ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
