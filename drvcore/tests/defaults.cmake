# The tests of defaults, DEVMODE merge and conversion, capability answers and
# the conflict checker call the core directly: they carry the driver strings,
# bind kemarodm from the bin directory (the core's driver directory, which
# also holds kemaroir.xrs and the sample models with their preset files), and
# install the sample models as printer drivers.
foreach(test drvcore_defaults_settings_tests drvcore_defaults_lists_tests drvcore_devmode_merge_tests
             drvcore_devmode_paper_tests drvcore_devmode_convert_tests drvcore_devmode_legacy_tests
             drvcore_devmode_printer_data_tests drvcore_capabilities_answers_tests
             drvcore_conflict_rules_tests drvcore_conflict_eval_tests)
  if(TARGET ${test})
    kemaro_resources(${test} ../driver-strings.krc)
    add_dependencies(${test} kemarodm kemaroir_xrs)
    if(EXISTS ${PROJECT_SOURCE_DIR}/models/samples/CMakeLists.txt)
      add_dependencies(${test} sample_models)
    endif()
  endif()
endforeach()
