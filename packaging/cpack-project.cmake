# Read by cpack before it packs: every file of the package, and the archive
# itself, takes the commit's date (SOURCE_DATE_EPOCH, which CPack's archive
# writer honours) in place of the time of the build.
include(${CPACK_MORVA_SOURCE_DIR}/cmake/commit.cmake)
morva_source_date(${CPACK_MORVA_SOURCE_DIR} morva_epoch)
set(ENV{SOURCE_DATE_EPOCH} ${morva_epoch})
