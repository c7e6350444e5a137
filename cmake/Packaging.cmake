# Two Debian packages, made by cpack -G DEB in the build folder: kalvero-cli, the command line
# with its man pages and completion and no Qt, and kalvero, the window with its desktop entry,
# icons and metadata, which needs kalvero-cli of the same version. Without the window
# (KALVERO_BUILD_UI=OFF) kalvero-cli is made alone.
set(CPACK_PACKAGE_NAME "kalvero")
set(CPACK_PACKAGE_VENDOR "das kalvero-team")
set(CPACK_PACKAGE_CONTACT "${KALVERO_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KALVERO_DEBIAN_REVISION})
# No Homepage field: the project has no web page, and the metadata names none either.
unset(CPACK_PACKAGE_HOMEPAGE_URL)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET kalvero)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${KALVERO_PACKAGE_OF_kalvero-cli})
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${KALVERO_PACKAGE_OF_kalvero})
# kalvero-cli's changelog names the source both packages are built from.
set(CPACK_DEBIAN_CLI_PACKAGE_SOURCE kalvero)

# Each package's description begins with its own summary line, so no common one is put on top.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
# The extended descriptions, in lines Debian's 80 columns hold.
set(about_the_code
    "Kalvero 2000 codes a file under a password, block by block, into a coded file\n"
    "of the same length, and decodes it again under the same password. The coded\n"
    "file has no header and no checksum, so a wrong password is not detected.\n"
    ".\n")
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
    "encrypts and decrypts whole files under a password (command line)\n"
    ${about_the_code}
    "This package holds kalvero-cli, the command line for scripts and terminals,\n"
    "with its manual pages and bash and zsh completion. It needs no window system.")
string(CONCAT CPACK_DEBIAN_WINDOW_DESCRIPTION
    "encrypts and decrypts whole files under a password (window)\n"
    ${about_the_code}
    "This package holds kalvero, the program with its one German window, with its\n"
    "menu entry, icons and metadata. It writes the same coded files as kalvero-cli.")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Dependencies come from the libraries the binaries link (dpkg-shlibdeps); the window draws
# its captions in Arial's metric twin and reads its standard texts from Qt's German
# translations, which no library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
    "${KALVERO_PACKAGE_OF_kalvero-cli} (= ${KALVERO_PACKAGE_VERSION}), fonts-liberation, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
# The packages' file times: SOURCE_DATE_EPOCH where the one who builds sets it, else the time
# of the changelog's latest entry, so that the same tree always gives the same bytes.
set(package_settings ${PROJECT_BINARY_DIR}/CPackPackageSettings.cmake)
file(WRITE ${package_settings}
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
  "  set(ENV{SOURCE_DATE_EPOCH} ${KALVERO_CHANGELOG_EPOCH})\n"
  "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${package_settings})
include(CPack)

# Stripping leaves the compilers' notes of their versions (.comment), which a package need not
# carry; install rules run in order, so each program is installed and stripped by now.
foreach(program kalvero-cli kalvero)
  if(TARGET ${program})
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT ${KALVERO_COMPONENT_OF_${program}})
  endif()
endforeach()
