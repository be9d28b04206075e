# Installing Ferlo as a desktop program (`cmake --install`) and its Debian
# package (`cpack -G DEB`, which `make deb` runs). The data files are in dist/.
include(GNUInstallDirs)

set(FERLO_APP_ID org.example.ferlo)
set(FERLO_HOMEPAGE https://ferlo.example.org/)
set(FERLO_MAINTAINER "Ferlo developers <ferlo-team@example.org>")
set(FERLO_RELEASE_DATE 2026-12-22)
set(FERLO_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 00:00:00 +0000")
set(FERLO_DIST ${CMAKE_SOURCE_DIR}/dist)
set(FERLO_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
# Not GNUInstallDirs' DOCDIR: that would take the project name's capital F.
set(FERLO_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ferlo)

# The screenshot is MainForm.png as the screenshot tool saves it:
#   scripts/with-xvfb build/tests/ui/ferlo_screenshots DIR
# The metainfo states its size, read here from the PNG header.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FERLO_DIST}/screenshots/main-window.png)
file(READ ${FERLO_DIST}/screenshots/main-window.png header OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING ${header} 0 8 width)
string(SUBSTRING ${header} 8 8 height)
math(EXPR FERLO_SCREENSHOT_WIDTH "0x${width}")
math(EXPR FERLO_SCREENSHOT_HEIGHT "0x${height}")

configure_file(${FERLO_DIST}/ferlo.metainfo.xml.in ${FERLO_DIST_OUT}/${FERLO_APP_ID}.metainfo.xml @ONLY)
configure_file(${FERLO_DIST}/ferlo.1.in ${FERLO_DIST_OUT}/ferlo.1 @ONLY)
configure_file(${FERLO_DIST}/copyright.in ${FERLO_DIST_OUT}/copyright @ONLY)
configure_file(${FERLO_DIST}/changelog.in ${FERLO_DIST_OUT}/changelog @ONLY)

find_program(FERLO_GZIP gzip REQUIRED)
set(generated)
# The hicolor icons, built with the program (ui/), which carries them too.
foreach(size ${FERLO_ICON_SIZES})
  install(FILES ${FERLO_DIST_OUT}/icons/${size}x${size}/ferlo.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# Debian ships manual pages and changelogs compressed, without a time stamp.
foreach(file ferlo.1 changelog)
  add_custom_command(OUTPUT ${FERLO_DIST_OUT}/${file}.gz
    COMMAND ${FERLO_GZIP} -9nkf ${FERLO_DIST_OUT}/${file}
    DEPENDS ${FERLO_DIST_OUT}/${file} VERBATIM)
  list(APPEND generated ${FERLO_DIST_OUT}/${file}.gz)
endforeach()
add_custom_target(ferlo_dist ALL DEPENDS ${generated})

# Relocations read-only before main runs, as Debian builds its programs.
target_link_options(ferlo PRIVATE LINKER:-z,relro LINKER:-z,now)
install(TARGETS ferlo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The decoder is Ferlo's own helper, no command of the user's: where the
# program looks for it, beside ../libexec/ferlo.
target_link_options(ferlo-decode PRIVATE LINKER:-z,relro LINKER:-z,now)
install(TARGETS ferlo-decode RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/ferlo)
# A stripped install (the package's) also drops what strip leaves, as dh_strip does.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(program ${CMAKE_INSTALL_BINDIR}/ferlo ${CMAKE_INSTALL_LIBEXECDIR}/ferlo/ferlo-decode)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()")
install(FILES ${FERLO_DIST}/ferlo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${FERLO_DIST_OUT}/${FERLO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${FERLO_DIST}/ferlo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${FERLO_DIST_OUT}/ferlo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${FERLO_DIST_OUT}/copyright ${FERLO_DIST_OUT}/changelog.gz DESTINATION ${FERLO_DOCDIR})
install(FILES ${FERLO_DIST}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ferlo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FERLO_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${FERLO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The encoder it runs, the fonts of the window (Tahoma, Verdana's twin) and of
# the encoder's console. Without xdg-utils the info window's links open
# nothing; without Qt's German texts (13 MB for one catalogue) Qt's own
# buttons and the file dialogs speak English: both only recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lame, fonts-wine, fonts-arkpandora, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "front end for the LAME MP3 encoder
Ferlo sets the options of the LAME MP3 encoder in one window, with a German
user interface, and keeps them as named presets. Audio files dropped onto
the window are encoded one after another, each run shown in a console
window of its own; a dialog can ask for the output name and the ID3 tag
of each file. The source file's own tags and cover come along into the MP3.")
include(CPack)

if(FERLO_TESTS)
  add_test(NAME install_tree
    COMMAND bash ${FERLO_DIST}/check-install ${CMAKE_BINARY_DIR} ${FERLO_ICON_SIZES})
  set_tests_properties(install_tree PROPERTIES TIMEOUT 120)
endif()
