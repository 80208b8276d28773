# The paper slot tests carry the strings of a driver library and read the
# user paper name from a resource module of their own.
kemaro_resources(drvcore_paper_slots_tests paper-slots-tests.krc)
kemaro_resource_module(drvcore_paper_slots_names FILE paper-slots-names.xrs SCRIPT paper-slots-names.krc)
add_dependencies(drvcore_paper_slots_tests drvcore_paper_slots_names)
