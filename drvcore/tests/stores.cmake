# The store tests install a printer whose driver files are kemarodm.so (any
# loadable library does for the spooler) and, where they need a model, a
# compiled sample model.
foreach(test drvcore_store_chunks_tests drvcore_store_printer_id_tests)
  if(TARGET ${test})
    add_dependencies(${test} kemarodm)
  endif()
endforeach()

# The store tests that call the core directly carry the driver strings, bind
# kemarodm from the bin directory and install the sample models (with
# kemaroir.xrs) as printer drivers.
foreach(test drvcore_store_records_tests drvcore_store_user_tests drvcore_store_favorites_tests
             drvcore_store_stamps_tests drvcore_store_margins_tests drvcore_store_fonts_tests
             drvcore_store_fax_tests drvcore_store_job_owner_tests)
  if(TARGET ${test})
    kemaro_resources(${test} ../driver-strings.krc)
    add_dependencies(${test} kemarodm kemaroir_xrs)
    if(EXISTS ${PROJECT_SOURCE_DIR}/models/samples/CMakeLists.txt)
      add_dependencies(${test} sample_models)
    endif()
  endif()
endforeach()

# A model of the store tests' own, compiled with dddc like the sample models.
include(${PROJECT_SOURCE_DIR}/tools/dddc/dddc.cmake)
set(store_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/store-fixtures)
kemaro_model_database(store_model_plain DESCRIPTION store-plain.yaml DIR ${store_fixture_dir} OUTPUTS PLAIN.DDD)
foreach(test drvcore_store_favorites_tests drvcore_store_fonts_tests drvcore_store_stamps_tests
             drvcore_store_job_owner_tests)
  if(TARGET ${test})
    add_dependencies(${test} store_model_plain)
    target_compile_definitions(${test} PRIVATE STORE_FIXTURE_DIR="${store_fixture_dir}")
  endif()
endforeach()
