# Writes OUT, the package's changelog.gz: one entry for VERSION, signed by
# MAINTAINER at the commit's date (commit.cmake), naming the revision
# of SRC. Leaves OUT alone when unchanged. The file is gzipped without a
# name or time in its header, so the same entry gives the same bytes.
#   cmake -DSRC=... -DOUT=... -DPACKAGE=... -DVERSION=... -DMAINTAINER=... -P changelog.cmake
include(${CMAKE_CURRENT_LIST_DIR}/commit.cmake)
morva_source_date(${SRC} epoch)
morva_revision(${SRC} rev)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(text "${PACKAGE} (${VERSION}) unstable; urgency=medium\n\n  * Built from revision ${rev}.\n\n -- ${MAINTAINER}  ${date}\n")
set(plain ${OUT}.txt)
if(EXISTS ${plain})
  file(READ ${plain} old)
endif()
if(NOT old STREQUAL text OR NOT EXISTS ${OUT})
  file(WRITE ${plain} "${text}")
  execute_process(COMMAND gzip -9 -n -c ${plain} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE ${plain} ${OUT})
    message(FATAL_ERROR "gzip ${plain} failed")
  endif()
endif()
