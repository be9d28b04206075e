# Ferlo built for Windows with mingw-w64 on Debian (scripts/windows/build):
# every warning an error, the tests run under Wine through the emulator.
set(FERLO_WERROR ON CACHE BOOL "Treat warnings as errors" FORCE)
# ferlo.exe's resource script (windres).
enable_language(RC)

# LAME.exe for Windows (scripts/windows/build-lame), for the runs with the
# real encoder and the installer.
set(FERLO_LAME_EXE "" CACHE FILEPATH "LAME.exe built for Windows")

# FFmpeg's libraries for Windows (scripts/windows/build-ffmpeg), static, for
# ferlo-decode.exe: the interface library ferlo_ffmpeg with the link line
# their pkg-config files give.
set(FERLO_FFMPEG_PREFIX "" CACHE PATH "FFmpeg built for Windows (scripts/windows/build-ffmpeg)")
function(ferlo_windows_ffmpeg)
  if(NOT EXISTS "${FERLO_FFMPEG_PREFIX}/lib/pkgconfig/libavformat.pc")
    message(FATAL_ERROR "FERLO_FFMPEG_PREFIX: no FFmpeg for Windows there (scripts/windows/build-ffmpeg)")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${FERLO_FFMPEG_PREFIX}/lib/pkgconfig
      PKG_CONFIG_PATH= pkg-config --static --libs libavformat libavcodec libswresample libavutil
    OUTPUT_VARIABLE libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(libs UNIX_COMMAND "${libs}")
  add_library(ferlo_ffmpeg INTERFACE)
  target_include_directories(ferlo_ffmpeg SYSTEM INTERFACE ${FERLO_FFMPEG_PREFIX}/include)
  target_link_libraries(ferlo_ffmpeg INTERFACE ${libs})
endfunction()

# The Wine prefix the tests run in, private to this build.
set(FERLO_WINEPREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix for the tests")
# Where the Qt DLLs lie, for Wine's search path.
get_filename_component(FERLO_QT_BIN "${QT6_INSTALL_PREFIX}/bin" ABSOLUTE)
if(NOT QT6_INSTALL_PREFIX)
  get_filename_component(FERLO_QT_BIN "${Qt6_DIR}/../../../bin" ABSOLUTE)
endif()
# The mingw-w64 runtime DLLs: libstdc++ and libgcc beside the compiler,
# libwinpthread in the target's lib folder.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(FERLO_MINGW_GCC_BIN ${stdcxx} DIRECTORY)
get_filename_component(FERLO_MINGW_LIB_BIN ${winpthread} DIRECTORY)
set(FERLO_MINGW_RUNTIME
  ${FERLO_MINGW_GCC_BIN}/libstdc++-6.dll ${FERLO_MINGW_GCC_BIN}/libgcc_s_seh-1.dll
  ${FERLO_MINGW_LIB_BIN}/libwinpthread-1.dll)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_SOURCE_DIR}/scripts/windows/wine-run --prefix ${FERLO_WINEPREFIX}
  --path ${FERLO_QT_BIN} --path ${FERLO_MINGW_GCC_BIN} --path ${FERLO_MINGW_LIB_BIN} --)
# The platform of the tests on real windows, with the font engine that the
# program itself picks there (ui/FerloApplication.cpp).
set(FERLO_WINDOWS_PLATFORM windows:fontengine=freetype)

# The program: a GUI-subsystem executable, so no console window opens with it.
function(ferlo_windows_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON OUTPUT_NAME ferlo)
endfunction()

# ferlo.exe's resources (dist/windows/ferlo.rc.in): the icon, made of the
# program icon's PNGs in every size (ARGN, ui/CMakeLists.txt), the version
# record and the manifest. Called where those PNGs are made.
function(ferlo_windows_resources target)
  find_program(FERLO_IMAGEMAGICK_CONVERT convert REQUIRED)
  set(dist ${CMAKE_BINARY_DIR}/dist)
  set(FERLO_ICO ${dist}/ferlo.ico)
  add_custom_command(OUTPUT ${FERLO_ICO}
    COMMAND ${FERLO_IMAGEMAGICK_CONVERT} ${ARGN} ${FERLO_ICO} DEPENDS ${ARGN} VERBATIM)
  set(FERLO_MANIFEST ${dist}/ferlo.exe.manifest)
  set(FERLO_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
  set(FERLO_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/ferlo.exe.manifest ${FERLO_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/ferlo.rc.in ${dist}/ferlo.rc @ONLY)
  target_sources(${target} PRIVATE ${dist}/ferlo.rc)
  set_source_files_properties(${dist}/ferlo.rc PROPERTIES
    OBJECT_DEPENDS "${FERLO_ICO};${FERLO_MANIFEST}")
endfunction()

# The Wine session every test runs in: one prefix, wineserver and Xvfb.
function(ferlo_windows_session)
  add_test(NAME wine_session_start
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows/wine-session start ${FERLO_WINEPREFIX})
  add_test(NAME wine_session_stop
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows/wine-session stop ${FERLO_WINEPREFIX})
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
