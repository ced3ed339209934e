# Helpers shared by the folders' CMakeLists.

# ventoria_core_library(NAME DIR... ) builds every .cpp under the given folders
# (not main.cpp) into a static library that must not link Qt.
function(ventoria_core_library name)
  set(sources "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/platform/qt/")
  list(FILTER sources EXCLUDE REGEX "/platform/web/")
  # The Win32 view is built on Windows only, into its own library (platform/CMakeLists.txt).
  list(FILTER sources EXCLUDE REGEX "/platform/win32/view/")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY VENTORIA_CORE_TARGETS ${name})
endfunction()
