# The N-up order tests load kemarodm.so through the module loader.
add_dependencies(drvcore_nup_order_tests kemarodm)
