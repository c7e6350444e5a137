# What the packages carry beside the programs: man pages in English and German, shell
# completion for kalvero-cli, the copyright and the changelog. Debian wants man pages and
# changelogs compressed with gzip -9n (no name or time stamp, so the bytes do not depend on the
# build).
set(KALVERO_CONTACT "das kalvero-team <team@kalvero.org>")
# The Debian revision of this version's packages.
set(KALVERO_DEBIAN_REVISION 1)
set(KALVERO_PACKAGE_VERSION ${PROJECT_VERSION}-${KALVERO_DEBIAN_REVISION})
set(KALVERO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KALVERO_DOC_BUILD_DIR ${PROJECT_BINARY_DIR}/doc)
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(DATE_PROGRAM date REQUIRED)

# The changelog's latest entry dates the release of the packages, as dpkg takes it: the man
# pages show its day, and the packages' file times are its time unless SOURCE_DATE_EPOCH is set.
set(changelog_source ${KALVERO_PACKAGING_DIR}/debian/changelog.in)
file(STRINGS ${changelog_source} signature REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*  " "" changelog_date "${signature}")
execute_process(COMMAND ${DATE_PROGRAM} -u -d "${changelog_date}" +%s
  OUTPUT_VARIABLE KALVERO_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${DATE_PROGRAM} -u -d "@${KALVERO_CHANGELOG_EPOCH}" +%Y-%m-%d
  OUTPUT_VARIABLE KALVERO_CHANGELOG_DAY OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_source})

# Configures TEMPLATE into OUTPUT, then compresses it to OUTPUT.gz.
function(kalvero_compressed_file template output)
  configure_file(${template} ${output} @ONLY)
  add_custom_command(OUTPUT ${output}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${output}
    DEPENDS ${output} ${template}
    VERBATIM)
endfunction()

# Each program's package: the command line's is the one without Qt.
set(KALVERO_PACKAGE_OF_kalvero-cli kalvero-cli)
set(KALVERO_PACKAGE_OF_kalvero kalvero)
set(KALVERO_COMPONENT_OF_kalvero-cli cli)
set(KALVERO_COMPONENT_OF_kalvero window)

# Each page in English (man1) and in German (de/man1); the title lines carry the version and
# the changelog's day.
set(KALVERO_MAN_PAGES)
foreach(program kalvero-cli kalvero)
  if(TARGET ${program})
    foreach(language en de)
      set(page ${KALVERO_DOC_BUILD_DIR}/man/${language}/${program}.1)
      kalvero_compressed_file(${KALVERO_PACKAGING_DIR}/man/${language}/${program}.1.in ${page})
      list(APPEND KALVERO_MAN_PAGES ${page})
      if(language STREQUAL "en")
        set(folder ${CMAKE_INSTALL_MANDIR}/man1)
      else()
        set(folder ${CMAKE_INSTALL_MANDIR}/${language}/man1)
      endif()
      install(FILES ${page}.gz DESTINATION ${folder} COMPONENT ${KALVERO_COMPONENT_OF_${program}})
    endforeach()
  endif()
endforeach()

set(KALVERO_CHANGELOG ${KALVERO_DOC_BUILD_DIR}/changelog)
kalvero_compressed_file(${changelog_source} ${KALVERO_CHANGELOG})

list(TRANSFORM KALVERO_MAN_PAGES APPEND .gz OUTPUT_VARIABLE compressed_pages)
add_custom_target(kalvero_documentation ALL DEPENDS ${compressed_pages} ${KALVERO_CHANGELOG}.gz)

# The copyright file carries the licence terms of LICENSE, indented as Debian's format wants
# them: one space before each line, " ." for a blank one.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " KALVERO_LICENSE_TERMS " ${licence}")
configure_file(${KALVERO_PACKAGING_DIR}/debian/copyright.in ${KALVERO_DOC_BUILD_DIR}/copyright
               @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# Every package has its own copyright and changelog in its doc folder, and its lintian
# overrides; those serve only a package, so they are left out below /usr/local.
foreach(program kalvero-cli kalvero)
  if(TARGET ${program})
    set(package ${KALVERO_PACKAGE_OF_${program}})
    set(component ${KALVERO_COMPONENT_OF_${program}})
    set(folder ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
    install(FILES ${KALVERO_DOC_BUILD_DIR}/copyright DESTINATION ${folder} COMPONENT ${component})
    install(FILES ${KALVERO_CHANGELOG}.gz DESTINATION ${folder} RENAME changelog.Debian.gz
            COMPONENT ${component})
    set(overrides ${KALVERO_DOC_BUILD_DIR}/lintian/${package})
    configure_file(${KALVERO_PACKAGING_DIR}/debian/lintian-overrides.in ${overrides} @ONLY)
    install(CODE "
      if(NOT CMAKE_INSTALL_PREFIX MATCHES \"/local/?$\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\"
             TYPE FILE FILES \"${overrides}\")
      endif()" COMPONENT ${component})
  endif()
endforeach()

if(TARGET kalvero-cli)
  install(FILES ${KALVERO_PACKAGING_DIR}/completion/kalvero-cli.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kalvero-cli
          COMPONENT cli)
  # zsh looks for a package's completion in vendor-completions below /usr but for a local
  # one in site-functions below /usr/local; the prefix is known only when installing.
  set(zsh_completion ${KALVERO_PACKAGING_DIR}/completion/_kalvero-cli)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"/local/?$\")
      set(zsh_folder site-functions)
    else()
      set(zsh_folder vendor-completions)
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${zsh_folder}\"
         TYPE FILE FILES \"${zsh_completion}\")" COMPONENT cli)
endif()
