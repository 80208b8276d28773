# The header builder binds jobstamp32 by name; the core needs its header only.
target_link_libraries(drvcore PRIVATE jobstamp_interface)
