# The string checks read the resource module from the bin directory.
add_dependencies(drvcore_kemaroir_strings_tests kemaroir_xrs)
