# What the package carries beside the programs: German man pages, shell completion for
# kalvero-cli, the copyright and the changelog. Debian wants man pages and changelogs
# compressed with gzip -9n (no name or time stamp, so the bytes do not depend on the build).
set(KALVERO_CONTACT "das kalvero-team <team@kalvero.org>")
set(KALVERO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KALVERO_DOC_BUILD_DIR ${PROJECT_BINARY_DIR}/doc)
find_program(GZIP_PROGRAM gzip REQUIRED)

# Configures TEMPLATE into OUTPUT, then compresses it to OUTPUT.gz.
function(kalvero_compressed_file template output)
  configure_file(${template} ${output} @ONLY)
  add_custom_command(OUTPUT ${output}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${output}
    DEPENDS ${output} ${template}
    VERBATIM)
endfunction()

# The man pages' title lines carry the version and the release date.
set(KALVERO_MAN_PAGES)
foreach(program kalvero-cli kalvero)
  if(TARGET ${program})
    set(page ${KALVERO_DOC_BUILD_DIR}/man/${program}.1)
    kalvero_compressed_file(${KALVERO_PACKAGING_DIR}/man/de/${program}.1.in ${page})
    list(APPEND KALVERO_MAN_PAGES ${page})
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

set(KALVERO_CHANGELOG ${KALVERO_DOC_BUILD_DIR}/changelog)
kalvero_compressed_file(${KALVERO_PACKAGING_DIR}/debian/changelog.in ${KALVERO_CHANGELOG})
install(FILES ${KALVERO_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
install(FILES ${KALVERO_DOC_BUILD_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

if(TARGET kalvero-cli)
  install(FILES ${KALVERO_PACKAGING_DIR}/completion/kalvero-cli.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kalvero-cli)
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
         TYPE FILE FILES \"${zsh_completion}\")")
endif()
