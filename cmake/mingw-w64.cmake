# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model: std::thread,
# std::mutex and std::condition_variable need it). Programs are static: they carry libgcc,
# libstdc++ and winpthread and need no DLL beside them.
#
# The libraries Debian has no Windows build of are cross-built by scripts/build-windows into a
# prefix (VENTORIA_WINDOWS_DEPS, default build-windows/deps); the build searches only there and
# in mingw's own folder, never in the Linux system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_mingw x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

get_filename_component(_ventoria_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT VENTORIA_WINDOWS_DEPS)
  if(DEFINED ENV{VENTORIA_WINDOWS_DEPS})
    set(VENTORIA_WINDOWS_DEPS "$ENV{VENTORIA_WINDOWS_DEPS}")
  else()
    set(VENTORIA_WINDOWS_DEPS "${_ventoria_root}/build-windows/deps")
  endif()
endif()
set(VENTORIA_WINDOWS_DEPS "${VENTORIA_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built libraries")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VENTORIA_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH "${VENTORIA_WINDOWS_DEPS}" /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's .pc files (and mingw's zlib), with paths as they are there.
set(ENV{PKG_CONFIG_LIBDIR} "${VENTORIA_WINDOWS_DEPS}/lib/pkgconfig:${VENTORIA_WINDOWS_DEPS}/share/pkgconfig:/usr/${_mingw}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_EXECUTABLE pkg-config CACHE FILEPATH "")
# Static libraries: their own dependencies (Libs.private) are linked too.
set(PKG_CONFIG_ARGN --static CACHE STRING "")

# Static libraries only (mingw's folder also has DLL import libraries, e.g. zlib's).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs and every other built program run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_ventoria_root}/scripts/wine-run")
