# Makes the description of a model with the identification in a dialog of
# its own: the monochrome sample model with capabilities 0x1000000 (the ID
# of the user and host names) and 0x2000000 (page 46 and dialog 47) and
# files of its own name. Run with -DSOURCE=<vk4200dn.yaml> -DTARGET=<out>.
file(READ ${SOURCE} text)
foreach(pair "file: VK4200DN.DDD|file: VK4200ID.DDD" "file: VK4200DN.DPF|file: VK4200ID.DPF"
             "  26: 0x00630000|  26: 0x03630000")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  string(FIND "${text}" "${from}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no \"${from}\"")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
endforeach()
file(WRITE ${TARGET} "${text}")
