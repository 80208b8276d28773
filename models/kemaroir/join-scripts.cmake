# Joins resource scripts into one: cmake -DOUTPUT=file -DINPUTS=a|b|c -P join-scripts.cmake
# Each part starts with a comment naming the script it comes from, so that a
# fault rescomp reports in the joined script can be traced back.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(joined "// Joined from the resource scripts of kemaroir.xrs; generated, do not edit.\n")
foreach(input ${inputs})
  file(READ ${input} text)
  string(APPEND joined "\n// ==== ${input}\n${text}\n")
endforeach()
file(WRITE ${OUTPUT} "${joined}")
