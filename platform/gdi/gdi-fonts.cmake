# The font enumeration of the gdi area: the installed fonts through
# fontconfig, their metrics through FreeType.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gdi-font-catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi-font-enum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi-font-face.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi-text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi-drawtext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi-raster.cpp)
target_link_libraries(platform PRIVATE PkgConfig::FONTCONFIG PkgConfig::FREETYPE)

kemaro_test(platform_gdi_font_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/gdi-font-enum-tests.cpp)
