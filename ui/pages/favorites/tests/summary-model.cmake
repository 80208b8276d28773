# Makes the description of a model for the settings summary tree: the colour
# sample model under files of its own name, with the measurement system of
# the user's locale (capability 0x800000) and the tree's groups, the stamp's
# name and colour and the output size that the sample models leave out.
# Run with -DSOURCE=<vk4800qx.yaml> -DTARGET=<out>.
file(READ ${SOURCE} text)
set(extra [=[features:
  # The summary tree's groups and the settings it shows below them.
  - {setting: 36880, name: "Output", list-kind: 2, type: uint16, default: 1, options: [{name: "Group", value: 0}]}
  - {setting: 36881, name: "Output Size", list-kind: 2, type: uint16, default: 1, options: [{name: "Group", value: 0}]}
  - {setting: 36891, name: "Layout", list-kind: 2, type: uint16, default: 1, options: [{name: "Group", value: 0}]}
  - {setting: 36894, name: "Stamps", list-kind: 2, type: uint16, default: 1, options: [{name: "Group", value: 0}]}
  - setting: 297
    name: "Stamp Name"
    list-kind: 6
    default: 3
    options:
      - {name: "Shortest", value: {uint16: 0}}
      - {name: "Longest", value: {uint16: 32}}
      - {name: "Default", value: {text: ""}}
  - {setting: 301, name: "Stamp Colour", list-kind: 4, type: dword, default: 2, options:
      [{name: "Minimum", value: 0}, {name: "Default", value: 255}, {name: "Maximum", value: 16777215}]}
  - {setting: 460, name: "Output Width", list-kind: 4, type: int16, default: 2, options:
      [{name: "Minimum", value: 0}, {name: "Default", value: 2100}, {name: "Maximum", value: 4320}]}
  - {setting: 461, name: "Output Length", list-kind: 4, type: int16, default: 2, options:
      [{name: "Minimum", value: 0}, {name: "Default", value: 2970}, {name: "Maximum", value: 4320}]}
]=])
foreach(pair "file: VK4800QX.DDD|file: VK4800SU.DDD" "file: VK4800QX.DPF|file: VK4800SU.DPF"
             "  26: 0x0C27000C|  26: 0x0CA7000C" "\nfeatures:\n|\n${extra}")
  string(FIND "${pair}" "|" bar)
  string(SUBSTRING "${pair}" 0 ${bar} from)
  math(EXPR rest "${bar} + 1")
  string(SUBSTRING "${pair}" ${rest} -1 to)
  string(FIND "${text}" "${from}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no \"${from}\"")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
endforeach()
file(WRITE ${TARGET} "${text}")
