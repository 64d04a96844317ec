# Builds that do not depend on where or when they run: the same commit
# built in two directories, at two times, gives the same programs byte for
# byte. No source uses __DATE__ or __TIME__ (-Wdate-time says so); the
# package takes its time stamps from the commit (packaging/cpack-project.cmake).
#
# File names (__FILE__, std::source_location, the debug information) are
# relative to the build tree, its own path mapped to "." (the compilations'
# directory) and the source tree's to the way from the build tree to it
# ("../base/log/logger.cc" for a tree in build/). These are the names ccache
# gives the compiler when CCACHE_BASEDIR is the checkout (scripts/build), so
# an object compiled through ccache and one compiled without are the same
# bytes; ccache keeps hitting across clones, the maps included. The build
# tree's map comes last so that it wins for the files it holds.
file(RELATIVE_PATH morva_source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
if(morva_source_from_build STREQUAL "")
  set(morva_source_from_build .)
endif()
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=${morva_source_from_build}
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
