# Builds that do not depend on where or when they run: the same commit
# built in two directories, at two times, gives the same programs byte for
# byte. The paths of the source and build trees are mapped to "." in file
# names (__FILE__, std::source_location, the debug information), the
# build tree last so that it wins when it lies inside the source tree; no
# source uses __DATE__ or __TIME__ (-Wdate-time says so). The package takes
# its time stamps from the commit (packaging/cpack-project.cmake).
#
# ccache keeps hitting across clones: with CCACHE_BASEDIR it rewrites the
# clone's own paths, these maps included, before it hashes them.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
