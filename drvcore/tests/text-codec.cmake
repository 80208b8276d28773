# The codec tests read what kemarodm.so stores, loaded through the module loader.
add_dependencies(drvcore_text_codec_tests kemarodm)
