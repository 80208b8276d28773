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

# The mono sample model with one byte changed: the value type of its third
# paper size option ("Executive") is 4 (a 32-bit number over the same two
# bytes), so the paper size feature mixes value types. Made from the
# sample's description at configure time.
file(READ ${PROJECT_SOURCE_DIR}/models/samples/vk4200dn.yaml mixed_paper_text)
string(REPLACE "{name: \"Executive\", value: 7," "{name: \"Executive\", value: {type: 4, hex: \"07 00\"},"
       mixed_paper_changed "${mixed_paper_text}")
if(mixed_paper_changed STREQUAL mixed_paper_text)
  message(FATAL_ERROR "model.cmake: the Executive option of vk4200dn.yaml was not found")
endif()
# Writes `text` to `path` unless the file holds it already: a new file
# would make the model database again at every configure.
function(model_fixture_write path text)
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${path} "${text}")
  endif()
endfunction()
set(mixed_paper_yaml ${CMAKE_CURRENT_BINARY_DIR}/mixed-paper.yaml)
model_fixture_write(${mixed_paper_yaml} "${mixed_paper_changed}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/models/samples/vk4200dn.yaml)
kemaro_model_database(model_fixture_mixed_paper DESCRIPTION ${mixed_paper_yaml} DIR ${model_fixture_dir}/mixed-paper
  OUTPUTS VK4200DN.DDD VK4200DN.DPF)

# The same mixed option under a name of 40,000 characters, too long for a
# record to hand out (its UTF-16 length does not fit 16 bits): the option
# does not read, so its type mixes nothing.
string(REPEAT "N" 40000 long_name)
string(REPLACE "{name: \"Executive\", value: 7," "{name: \"${long_name}\", value: {type: 4, hex: \"07 00\"},"
       long_name_text "${mixed_paper_text}")
set(long_name_yaml ${CMAKE_CURRENT_BINARY_DIR}/long-name-paper.yaml)
model_fixture_write(${long_name_yaml} "${long_name_text}")
kemaro_model_database(model_fixture_long_name_paper DESCRIPTION ${long_name_yaml}
  DIR ${model_fixture_dir}/long-name-paper OUTPUTS VK4200DN.DDD VK4200DN.DPF)
# The two features with the mixed paper size options under that long name:
# the features do not read, so their mixed options do not refuse the model.
string(REPLACE "- setting: 8\n    name: \"Paper Size\"" "- setting: 8\n    name: \"${long_name}\""
       long_feature_text "${mixed_paper_changed}")
string(REPLACE "{setting: 1824, name: \"Paper Size for Margins\"" "{setting: 1824, name: \"${long_name}\""
       long_feature_text "${long_feature_text}")
if(long_feature_text STREQUAL mixed_paper_changed)
  message(FATAL_ERROR "model.cmake: the paper size feature of vk4200dn.yaml was not found")
endif()
set(long_feature_yaml ${CMAKE_CURRENT_BINARY_DIR}/long-name-feature.yaml)
model_fixture_write(${long_feature_yaml} "${long_feature_text}")
kemaro_model_database(model_fixture_long_name_feature DESCRIPTION ${long_feature_yaml}
  DIR ${model_fixture_dir}/long-name-feature OUTPUTS VK4200DN.DDD VK4200DN.DPF)
foreach(test drvcore_model_handle_tests drvcore_model_queries_tests drvcore_defaults_settings_tests)
  if(TARGET ${test})
    add_dependencies(${test} model_fixture_mixed_paper model_fixture_long_name_paper model_fixture_long_name_feature
                     model_fixture_odd)
    target_compile_definitions(${test} PRIVATE MODEL_FIXTURE_DIR="${model_fixture_dir}")
  endif()
endforeach()
