# The Windows package: `cpack -G ZIP` in the build folder makes
# vespin-plovan-<version>-win64.zip, a folder of that name holding both
# programs, the license, the README and both manual pages as HTML.
# The programs install to the folder's top (CMAKE_INSTALL_BINDIR is "."
# for this host) and the pages are rendered by mandoc.
find_program(MANDOC_PROGRAM mandoc REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_info.rc.in ${windows_resources}/version_info.rc @ONLY)
set(windows_pages)
foreach(page vespin plovan)
  set(html ${PROJECT_BINARY_DIR}/${page}.html)
  add_custom_command(OUTPUT ${html}
    COMMAND ${MANDOC_PROGRAM} -T html -O man=%N.html ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${html}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND windows_pages ${html})
endforeach()
add_custom_target(html_pages ALL DEPENDS ${windows_pages})
install(FILES ${windows_pages} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME vespin-plovan-${PROJECT_VERSION}-win64)
include(CPack)
