# The Windows package: `cpack -G ZIP` in the build folder makes
# vespin-plovan-<version>-win64.zip, a folder of that name holding the
# three programs, the license, the Windows README, their manual pages as HTML and
# the two samples that the README's examples use.
# The programs install to the folder's top (CMAKE_INSTALL_BINDIR is "."
# for this host) and the pages are rendered by mandoc, with man/windows.roff
# in front so that they describe the Windows programs, and finished with a
# style sheet of their own (finish_windows_page.cmake).
find_program(MANDOC_PROGRAM mandoc REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_info.rc.in ${windows_resources}/version_info.rc @ONLY)
set(windows_pages)
foreach(page vespin plovan vespin-source)
  set(html ${PROJECT_BINARY_DIR}/${page}.html)
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1)
  add_custom_command(OUTPUT ${html}
    COMMAND ${CMAKE_COMMAND} -E cat ${PROJECT_SOURCE_DIR}/man/windows.roff ${source}
            | ${MANDOC_PROGRAM} -T html -O man=%N.html > ${html}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${html} -P ${CMAKE_CURRENT_LIST_DIR}/finish_windows_page.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/windows.roff ${source} ${CMAKE_CURRENT_LIST_DIR}/finish_windows_page.cmake
    VERBATIM)
  list(APPEND windows_pages ${html})
endforeach()
add_custom_target(html_pages ALL DEPENDS ${windows_pages})
install(FILES ${windows_pages} DESTINATION .)
# Notepad before Windows 10 shows a text with LF line ends as one line.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/docs/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/README.txt
              ${PROJECT_SOURCE_DIR}/examples/blink.bin
              ${PROJECT_BINARY_DIR}/examples/OPTROM.EXE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME vespin-plovan-${PROJECT_VERSION}-win64)
include(CPack)
# A zip stores its times as local DOS times: `cmake --build build-windows
# --target zip` makes it in UTC, so that its bytes do not depend on the
# builder's time zone.
add_custom_target(zip
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${CMAKE_CPACK_COMMAND} -G ZIP
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS vespin plovan vespin-source html_pages
  VERBATIM)
