# Helpers shared by the folders' CMakeLists.

# ventoria_core_library(NAME DIR... ) builds every .cpp under the given folders
# (not main.cpp) into a static library that must not link Qt.
function(ventoria_core_library name)
  set(sources "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main(_windows)?\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/platform/qt/")
  list(FILTER sources EXCLUDE REGEX "/platform/web/")
  # The Windows implementations are their own library (platform/CMakeLists.txt).
  list(FILTER sources EXCLUDE REGEX "/platform/win32/")
  if(WIN32)
    # POSIX processes, clock, event loop and the SvxLink node are Linux-only; of SvxLink's folder
    # the core uses only the clip reader and resampler (ClipAudio), which is portable.
    list(FILTER sources EXCLUDE REGEX "/platform/posix/")
    list(FILTER sources EXCLUDE REGEX "/platform/svxlink/")
    foreach(dir IN LISTS ARGN)
      if(EXISTS "${dir}/svxlink/ClipAudio.cpp")
        list(APPEND sources "${dir}/svxlink/ClipAudio.cpp")
      endif()
    endforeach()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY VENTORIA_CORE_TARGETS ${name})
endfunction()
