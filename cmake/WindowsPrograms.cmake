# The Windows programs, staged into the program folder (VENTORIA_STAGE_DIR) with the resources and
# the downloader: Ventoria.exe and aggiorna_brezzolo.exe, windowed (-mwindows), static.

# The staged folder as Windows names it: wine shows the Linux file system as drive Z:. Ventoria
# accepts it beside the installation folder (the development location).
string(REPLACE "/" "\\\\" _ventoria_stage_windows "${VENTORIA_STAGE_DIR}")
set(VENTORIA_DEV_FOLDER_WINDOWS "Z:${_ventoria_stage_windows}" CACHE STRING
  "The staged program folder as the Windows program sees it (C string, backslashes doubled)")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/ventoria_dev_folder.h"
  CONTENT "#pragma once\n// Made by CMake: the build's staged program folder, as Windows names it.\n#define VENTORIA_DEV_FOLDER \"@VENTORIA_DEV_FOLDER_WINDOWS@\"\n"
  @ONLY)

add_executable(Ventoria WIN32 "${PROJECT_SOURCE_DIR}/main/main_windows.cpp")
target_include_directories(Ventoria PRIVATE "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(Ventoria PRIVATE ventoria_main ventoria_platform_win32_view)
set_target_properties(Ventoria PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VENTORIA_STAGE_DIR}")
add_dependencies(Ventoria stage_resources)
install(TARGETS Ventoria RUNTIME DESTINATION .)

# The voice set, recorded on the build machine with the Linux tools (espeak-ng and sox) by the
# same script as the Linux build's: the clips are WAV files, the same on every system. Not part of
# ALL; the installer, the tests and the demo use it. Its city's name (citta.wav) is recorded for
# VENTORIA_DEMO_CITY; the installer leaves that clip out (the installation learns its city later).
set(VENTORIA_DEMO_CITY "reggio+di+calabria" CACHE STRING
    "City of the voice set's citta.wav, spelled as the forecast service spells it")
set(VENTORIA_VOICE_SET_DIR "${CMAKE_BINARY_DIR}/voci" CACHE PATH "The voice set recorded for Windows")
add_custom_target(voice_set
  COMMAND bash "${PROJECT_SOURCE_DIR}/tools/voice-set/make-voice-set.sh" --city "${VENTORIA_DEMO_CITY}" --jobs 2
          "${VENTORIA_VOICE_SET_DIR}"
  COMMENT "Recording the voice set into ${VENTORIA_VOICE_SET_DIR}"
  USES_TERMINAL VERBATIM)
