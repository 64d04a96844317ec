# What the build knows of the commit it is built from, for scripts run with
# cmake -P (the revision header, the changelog) and for cpack.

# morva_revision(SRC OUT_VAR): the short git revision of SRC, or "unknown"
# outside a checkout.
function(morva_revision src out)
  execute_process(COMMAND git -C ${src} rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR rev STREQUAL "")
    set(rev "unknown")
  endif()
  set(${out} "${rev}" PARENT_SCOPE)
endfunction()

# morva_source_date(SRC OUT_VAR): the build's time stamp, in seconds since
# the epoch: SOURCE_DATE_EPOCH when the caller set it, else the date of the
# commit checked out in SRC, else now (outside a checkout). Everything the
# package dates (its files, the changelog entry) takes this time, so the
# same commit packs the same bytes whenever it is built.
function(morva_source_date src out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND git -C ${src} log -1 --format=%ct
                  OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT date MATCHES "^[0-9]+$")
    string(TIMESTAMP date "%s" UTC)
  endif()
  set(${out} "${date}" PARENT_SCOPE)
endfunction()
