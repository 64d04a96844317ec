# The hardening flags Debian builds its own packages with (dpkg-buildflags
# with hardening=+all), for every target of every tree: the strong stack
# protector, format strings checked (a non-literal format without arguments
# is an error), the fortified libc calls wherever the code is optimised,
# position-independent executables, and the whole relocation table made
# read-only before main (-z relro -z now: every symbol bound at start-up).
# Included once by the top-level CMakeLists.txt, before any target.
#
# The sanitizer (ASan, TSan) and fuzzing trees leave out _FORTIFY_SOURCE: the checked
# __*_chk variants bypass the sanitizers' own interceptors of the same calls,
# which find the same overflows to the byte.
#
# The paths of the source and build trees are mapped away too, so the
# programs do not depend on where the checkout is (see reproducible.cmake).

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time -fPIE)
add_link_options(-Wl,-z,relro -Wl,-z,now $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)

# Optimising: the last -O option of the flags this build type compiles with
# is not -O0 (no -O at all is -O0 too).
string(TOUPPER "${CMAKE_BUILD_TYPE}" morva_build_type)
string(REGEX MATCHALL "(^| )-O[^ ]*" morva_opt_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${morva_build_type}}")
list(POP_BACK morva_opt_flags morva_opt_flag)
string(STRIP "${morva_opt_flag}" morva_opt_flag)
if(morva_opt_flag AND NOT morva_opt_flag STREQUAL "-O0" AND NOT MORVA_SANITIZE AND NOT MORVA_TSAN AND NOT MORVA_FUZZ)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  set(MORVA_FORTIFY ON)
else()
  set(MORVA_FORTIFY OFF)
endif()
