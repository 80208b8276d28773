# kemaro_model_database(<target> DESCRIPTION <file.yaml> DIR <directory>
#                       OUTPUTS <file name>... [COPY <file>...] [ARGS <dddc argument>...])
# Compiles a model description with dddc into the model database file and
# its partner file in <directory>. OUTPUTS are the names the description
# gives them (files: model / partner); COPY files (the preset file, say) are
# copied beside them; ARGS go to dddc (--file-version N, say). The custom target <target> builds them; make users
# depend on it.
function(kemaro_model_database target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;DIR" "OUTPUTS;COPY;ARGS" ${ARGN})
  get_filename_component(description ${ARG_DESCRIPTION} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(outputs)
  foreach(name ${ARG_OUTPUTS})
    list(APPEND outputs ${ARG_DIR}/${name})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DIR}
    COMMAND dddc ${ARG_ARGS} -o ${ARG_DIR} ${description}
    DEPENDS dddc ${description}
    COMMENT "Compiling model database ${ARG_DESCRIPTION}"
    VERBATIM)
  set(copies)
  foreach(file ${ARG_COPY})
    get_filename_component(source ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${ARG_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${ARG_DIR}/${name}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND copies ${ARG_DIR}/${name})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs} ${copies})
endfunction()
