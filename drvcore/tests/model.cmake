# The model handle, preset file and option list tests: they call the core
# directly, so they carry the driver strings and bind kemarodm from the bin
# directory; the model tests install the sample models as printer drivers;
# the text tests read the paper size formats from kemaroir.xrs and the
# fixed-choice texts from a resource module of their own.
kemaro_resource_module(drvcore_option_texts FILE option-texts.xrs SCRIPT option-texts.krc)
foreach(test drvcore_preset_config_tests drvcore_option_items_tests drvcore_option_icons_tests
             drvcore_model_handle_tests drvcore_model_queries_tests drvcore_option_lists_tests
             drvcore_model_damage_tests)
  if(TARGET ${test})
    kemaro_resources(${test} ../driver-strings.krc)
    add_dependencies(${test} kemarodm kemaroir_xrs drvcore_option_texts)
    # The sample models are configured after this folder.
    if(EXISTS ${PROJECT_SOURCE_DIR}/models/samples/CMakeLists.txt)
      add_dependencies(${test} sample_models)
    endif()
  endif()
endforeach()

# A test model of its own, compiled with dddc like the sample models.
include(${PROJECT_SOURCE_DIR}/tools/dddc/dddc.cmake)
set(model_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/model-fixtures)
kemaro_model_database(model_fixture_odd DESCRIPTION model-odd.yaml DIR ${model_fixture_dir}/odd OUTPUTS ODD.DDD)
foreach(test drvcore_model_handle_tests drvcore_model_queries_tests drvcore_option_lists_tests
             drvcore_model_damage_tests)
  if(TARGET ${test})
    add_dependencies(${test} model_fixture_odd)
    target_compile_definitions(${test} PRIVATE MODEL_FIXTURE_DIR="${model_fixture_dir}")
  endif()
endforeach()
