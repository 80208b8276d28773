# The store tests install a printer whose driver files are kemarodm.so (any
# loadable library does for the spooler) and, where they need a model, a
# compiled sample model.
foreach(test drvcore_store_chunks_tests drvcore_store_printer_id_tests)
  if(TARGET ${test})
    add_dependencies(${test} kemarodm)
  endif()
endforeach()
