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

# kemaro_resources(<target> <script> [INCLUDES <dir>...])
# Compiles a resource script with rescomp and builds the result into the
# library or program <target>, so that FindResource and LoadStringW on its
# own module handle find its resources. Files the script names are looked
# for beside the script, then in the INCLUDES directories. A target may take
# several scripts; their resources add up.
function(kemaro_resources target script)
  cmake_parse_arguments(ARG "" "" "INCLUDES" ${ARGN})
  get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-${stem}.rsrc.cpp)
  set(includes)
  foreach(dir ${ARG_INCLUDES})
    get_filename_component(dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND includes -I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND rescomp --embed ${includes} --depfile ${out}.d -o ${out} ${script_path}
    DEPENDS rescomp ${script_path}
    DEPFILE ${out}.d
    COMMENT "Compiling resources of ${target} from ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# kemaro_resource_module(<target> FILE <file name> SCRIPT <script> [INCLUDES <dir>...])
# Compiles a resource script into a resource module file in the bin directory
# (e.g. FILE kemaroir.xrs), which LoadLibraryExW opens as a data file. The
# custom target <target> builds it; make users depend on it.
function(kemaro_resource_module target)
  cmake_parse_arguments(ARG "" "FILE;SCRIPT" "INCLUDES" ${ARGN})
  get_filename_component(script_path ${ARG_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${KEMARO_BIN_DIR}/${ARG_FILE})
  set(includes)
  foreach(dir ${ARG_INCLUDES})
    get_filename_component(dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND includes -I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND rescomp ${includes} --depfile ${CMAKE_CURRENT_BINARY_DIR}/${ARG_FILE}.d -o ${out} ${script_path}
    DEPENDS rescomp ${script_path}
    DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/${ARG_FILE}.d
    COMMENT "Compiling resource module ${ARG_FILE} from ${ARG_SCRIPT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
