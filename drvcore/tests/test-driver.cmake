# The test driver library (the core linked as into a driver library, with
# strings 32766 and 32767), a misbehaving stand-in for kemarodm, and a small
# resource module. The tests copy them into a directory of their own, so that
# each test gets a fresh library and its own driver directory.
kemaro_deliverable(drvcore-testdriver SOURCES test-driver.cpp LIBS drvcore)
kemaro_resources(drvcore-testdriver ../driver-strings.krc)
kemaro_deliverable(drvcore-fake-kemarodm SOURCES fake-kemarodm.cpp LIBS devdata_table)
kemaro_resource_module(drvcore_test_kemaroir FILE drvcore-test-kemaroir.xrs SCRIPT test-kemaroir.krc)

foreach(test drvcore_devdata_binding_tests drvcore_module_paths_tests drvcore_trace_log_tests)
  if(TARGET ${test})
    add_dependencies(${test} drvcore-testdriver drvcore-fake-kemarodm drvcore_test_kemaroir kemarodm)
  endif()
endforeach()

# Tests that call the core directly carry the driver strings themselves and
# load kemarodm from the bin directory.
foreach(test drvcore_setting_values_tests drvcore_settings_buffers_tests)
  if(TARGET ${test})
    kemaro_resources(${test} ../driver-strings.krc)
    add_dependencies(${test} kemarodm)
  endif()
endforeach()
