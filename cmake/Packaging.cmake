# A Debian package of everything installed: cpack -G DEB in the build folder. Without the
# window (KALVERO_BUILD_UI=OFF) the same package carries the command line alone.
set(CPACK_PACKAGE_NAME "kalvero")
set(CPACK_PACKAGE_VENDOR "das kalvero-team")
set(CPACK_PACKAGE_CONTACT "${KALVERO_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypts and decrypts whole files under a password")
# The extended description, in lines Debian's 80 columns hold; CPack puts the summary on top.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kalvero 2000 codes a file under a password, block by block, into a coded file\n"
    "of the same length, and decodes it again under the same password. The coded\n"
    "file has no header and no checksum, so a wrong password is not detected.\n"
    ".\n")
if(TARGET kalvero)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The package holds the program with its one German window (kalvero) and a\n"
    "command line for scripts and terminals (kalvero-cli) that writes the same\n"
    "coded files.")
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "This build of the package holds the command line for scripts and terminals\n"
    "(kalvero-cli), without the window.")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Dependencies come from the libraries the binaries link (dpkg-shlibdeps); the window draws
# its captions in Arial's metric twin and reads its standard texts from Qt's German
# translations, which no library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET kalvero)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-translations-l10n")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
include(CPack)
