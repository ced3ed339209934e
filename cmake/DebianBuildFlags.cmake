# Debian's hardening build flags, as dpkg-buildflags gives them to a package build with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all: _FORTIFY_SOURCE, the strong stack protector, format
# warnings that are errors, RELRO and immediate binding (BIND_NOW), position-independent programs.
# They go on every program and test of the build, so that the suite tests the very programs the
# Debian packages ship (packaging/build-deb.sh refuses a build folder without them).
#
# Left out on purpose:
# - -g -O2: the build type chooses debugging information and optimisation;
# - the path maps of "reproducible" (fixfilepath, fixdebugpath): they name the folder dpkg-buildflags
#   runs in, which would make every work tree's compiler command lines differ (no sharing of ccache
#   results) and is not hardening.
#
# Sets VENTORIA_HARDENING_FLAGS (cache, internal) to the flags added, empty when none were.

option(VENTORIA_HARDENING "Debian's hardening build flags (dpkg-buildflags, hardening=+all)" ON)

set(_ventoria_hardening "")
if(VENTORIA_HARDENING AND WIN32)
  # dpkg-buildflags gives flags for Debian's ELF programs (RELRO, BIND_NOW): not for a PE build.
  message(STATUS "Hardening flags: Debian's are for Linux programs, none for Windows")
elseif(VENTORIA_HARDENING AND (VENTORIA_SANITIZE OR VENTORIA_FUZZ))
  # The sanitizers bring their own checks, and _FORTIFY_SOURCE hides calls from them.
  message(STATUS "Hardening flags: not with the sanitizers or the fuzz targets")
elseif(VENTORIA_HARDENING)
  find_program(DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS_PROGRAM)
    message(WARNING "dpkg-buildflags not found (package dpkg-dev): building without the hardening flags, "
                    "and no Debian package can be made from this build folder")
  else()
    set(_flags_env
      "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
      "DEB_CFLAGS_MAINT_STRIP=-g -O2" "DEB_CXXFLAGS_MAINT_STRIP=-g -O2")
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${_flags_env} "${DPKG_BUILDFLAGS_PROGRAM}" --get ${kind}
        OUTPUT_VARIABLE _value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _status)
      if(NOT _status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      set(_deb_${kind} "${_value}")
    endforeach()
    string(APPEND CMAKE_C_FLAGS " ${_deb_CPPFLAGS} ${_deb_CFLAGS}")
    string(APPEND CMAKE_CXX_FLAGS " ${_deb_CPPFLAGS} ${_deb_CXXFLAGS}")
    foreach(kind EXE SHARED MODULE)
      string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${_deb_LDFLAGS}")
    endforeach()
    # Position-independent programs whatever the compiler's default (Debian's gcc makes them anyway).
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    set(_ventoria_hardening "CPPFLAGS=${_deb_CPPFLAGS};CXXFLAGS=${_deb_CXXFLAGS};LDFLAGS=${_deb_LDFLAGS}")
    message(STATUS "Hardening flags: ${_deb_CPPFLAGS} ${_deb_CXXFLAGS} ${_deb_LDFLAGS}")
  endif()
endif()
set(VENTORIA_HARDENING_FLAGS "${_ventoria_hardening}" CACHE INTERNAL "The hardening flags the build uses")
