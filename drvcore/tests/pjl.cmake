# Test models of the PJL job header, compiled from their descriptions in
# pjl-models/ into bin/pjl-models/.
include(${CMAKE_SOURCE_DIR}/tools/dddc/dddc.cmake)
set(pjl_model_dir ${KEMARO_BIN_DIR}/pjl-models)
set(pjl_models
  plain:PJLPLAIN.DDD quoted:PJLQUOTE.DDD conditions:PJLCOND.DDD values:PJLVALUE.DDD
  errors-jobmode:PJLNOMOD.DDD errors-attribute:PJLNOEQ.DDD errors-text:PJLNOTXT.DDD
  errors-text2:PJLNOTX2.DDD nolib:PJLNOLIB.DDD badlib:PJLBADLB.DDD owner:PJLOWNER.DDD)
set(pjl_model_targets)
foreach(entry ${pjl_models})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 stem)
  list(GET parts 1 file)
  kemaro_model_database(pjl_model_${stem} DESCRIPTION pjl-models/${stem}.yaml DIR ${pjl_model_dir}
                        OUTPUTS ${file})
  list(APPEND pjl_model_targets pjl_model_${stem})
endforeach()

# Tests that build headers carry the driver strings, load kemarodm and
# jobstamp32 from the bin directory (the driver directory of a test program)
# and open the test models and the sample models.
foreach(test drvcore_pjl_header_tests drvcore_pjl_template_tests drvcore_pjl_value_tests drvcore_pjl_fax_tests
             drvcore_pjl_owner_tests)
  if(TARGET ${test})
    kemaro_resources(${test} ../driver-strings.krc)
    target_link_libraries(${test} PRIVATE jobstamp_interface)
    add_dependencies(${test} kemarodm jobstamp32 sample_models ${pjl_model_targets})
    target_compile_definitions(${test} PRIVATE PJL_MODEL_DIR="${pjl_model_dir}")
  endif()
endforeach()
