# libFuzzer targets (clang only), built when KEMARO_FUZZ is on.
#
# With KEMARO_FUZZ every object of the tree is compiled with coverage
# instrumentation (-fsanitize=fuzzer-no-link), so the fuzzer sees the paths of
# the libraries it drives; the targets themselves link libFuzzer's main.
# Build them with the custom target `fuzz_targets` and run them with
# tools/fuzz-run (docs/fuzzing.md).
option(KEMARO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(KEMARO_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)

if(KEMARO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KEMARO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # A Debug fuzz build compiles at -O1 (what libFuzzer's own documentation
  # builds with): unoptimised code under the sanitizers and the coverage
  # hooks runs three to five times slower, and a target must run millions
  # of inputs. The assertions stay (no NDEBUG) and the sanitizers see the
  # same faults; -O1 keeps frames and lines usable in a report.
  add_compile_options($<$<OR:$<CONFIG:Debug>,$<CONFIG:>>:-O1>)
  add_custom_target(fuzz_targets)
endif()

# kemaro_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDES ...]
#                    [SEEDS <file>...] [SEED_MAKER <target> [SEED_ARGS ...]]
#                    [DICT <file>] [DEPENDS <target>...])
# A libFuzzer program <name> in the bin directory, and its folder
# ${KEMARO_FUZZ_DIR}/<name>: `seeds/` (filled at build time: the SEEDS files
# copied, then SEED_MAKER run as `<maker> SEED_ARGS... <seeds dir>`), the
# dictionary, and `target.env`, which tools/fuzz-run reads. Nothing is done
# unless KEMARO_FUZZ is on. DEPENDS (files or targets) are what the seeds
# are made from, or what the target reads when it runs (sample models).
function(kemaro_fuzz_target name)
  if(NOT KEMARO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEED_MAKER;DICT" "SOURCES;LIBS;INCLUDES;SEEDS;SEED_ARGS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE kemaro_fuzzing platform ${ARG_LIBS})
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()

  set(dir ${KEMARO_FUZZ_DIR}/${name})
  set(stamp ${dir}/seeds.stamp)
  set(commands COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}/seeds
               COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/seeds ${dir}/corpus)
  set(depends ${ARG_SEEDS})
  foreach(seed ${ARG_SEEDS})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${seed} ${dir}/seeds/)
  endforeach()
  if(ARG_SEED_MAKER)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                                 $<TARGET_FILE:${ARG_SEED_MAKER}> ${ARG_SEED_ARGS} ${dir}/seeds)
    list(APPEND depends ${ARG_SEED_MAKER})
  endif()
  add_custom_command(OUTPUT ${stamp}
    ${commands}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${depends} ${ARG_DEPENDS}
    COMMENT "Seed corpus of ${name}"
    VERBATIM)
  add_custom_target(${name}_seeds DEPENDS ${stamp})
  add_dependencies(${name} ${name}_seeds)
  add_dependencies(fuzz_targets ${name})

  set(dict "")
  if(ARG_DICT)
    get_filename_component(dict ${ARG_DICT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GENERATE OUTPUT ${dir}/target.env CONTENT
"name=${name}
binary=$<TARGET_FILE:${name}>
dict=${dict}
")
endfunction()

# kemaro_fuzz_seed_maker(<name> SOURCES ... [LIBS ...] [INCLUDES ...])
# A program that writes seed inputs of a target into the folder given as its
# last argument (built only with KEMARO_FUZZ).
function(kemaro_fuzz_seed_maker name)
  if(NOT KEMARO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kemaro_fuzzing platform ${ARG_LIBS})
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
endfunction()
