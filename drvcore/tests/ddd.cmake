# The model database reader's tests: resource modules that stored strings
# refer to, test models compiled from readable descriptions with dddc, and
# the sample models.
include(${PROJECT_SOURCE_DIR}/tools/dddc/dddc.cmake)

kemaro_resource_module(ddd_strings_xrs FILE ddd-strings.xrs SCRIPT ddd-strings.krc)
kemaro_resource_module(ddd_strings2_xrs FILE ddd-strings2.xrs SCRIPT ddd-strings2.krc)
# The same strings in a library that has code to run (a name as long as
# "ddd-strings.xrs", so a test can put it in a model's place).
kemaro_deliverable(ddd-code-mod SOURCES ddd-code-module.cpp)
kemaro_resources(ddd-code-mod ddd-strings.krc)

set(ddd_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/ddd-fixtures)
kemaro_model_database(ddd_fixture_kinds DESCRIPTION ddd-kinds.yaml DIR ${ddd_fixture_dir}/kinds
  OUTPUTS KINDS.DDD KINDS.DPF)
kemaro_model_database(ddd_fixture_mixed DESCRIPTION ddd-mixed.yaml DIR ${ddd_fixture_dir}/mixed
  OUTPUTS MIXED.DDD MIXED.DPF)
kemaro_model_database(ddd_fixture_nopartner DESCRIPTION ddd-nopartner.yaml DIR ${ddd_fixture_dir}/nopartner
  OUTPUTS NOPARTNER.ddd)
kemaro_model_database(ddd_fixture_named DESCRIPTION ddd-named-options.yaml DIR ${ddd_fixture_dir}/named
  OUTPUTS NAMED.DDD)
set(ddd_fixture_targets ddd_fixture_kinds ddd_fixture_mixed ddd_fixture_nopartner ddd_fixture_named)
# The same records at the file versions on both sides of each gate.
foreach(version 0x0FF 0x100 0x1FF 0x200 0x2FF 0x300 0x3FF 0x400 0x4FF 0x500 0xFFF 0x1000 0x15FF 0x1600)
  kemaro_model_database(ddd_fixture_gates_${version} DESCRIPTION ddd-gates.yaml DIR ${ddd_fixture_dir}/gates-${version}
    OUTPUTS GATES.DDD GATES.DPF ARGS --file-version ${version})
  list(APPEND ddd_fixture_targets ddd_fixture_gates_${version})
endforeach()

foreach(test drvcore_ddd_file_tests drvcore_ddd_records_tests drvcore_ddd_damage_tests drvcore_ddd_sample_tests)
  if(TARGET ${test})
    add_dependencies(${test} ${ddd_fixture_targets} ddd_strings_xrs ddd_strings2_xrs ddd-code-mod sample_models)
    target_compile_definitions(${test} PRIVATE DDD_FIXTURE_DIR="${ddd_fixture_dir}"
                                               DDD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_libraries(${test} PRIVATE devdata_table)
  endif()
endforeach()
