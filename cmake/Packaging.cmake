# The Debian package of both tools: `cpack -G DEB` in the build folder.
# A Windows build makes a ZIP file instead: `cpack -G ZIP`.
set(CPACK_PACKAGE_NAME vespin-plovan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vespin and plovan authors")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
# The folders that CPack makes itself, as the installed ones (CMakeLists.txt).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
# The source package would hold the build folders: a release's sources are
# the tarball that the release target makes with `git archive`.
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build[^/]*/" "/node_modules/")
if(tool_host STREQUAL "windows")
  include(cmake/PackagingWindows.cmake)
  return()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vespin-plovan
        RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/changelog
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vespin-plovan)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "vespin and plovan maintainers <maintainers@vespin-plovan.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "8051 disassembler and DOS executable to ROM image converter")
set(CPACK_PACKAGE_DESCRIPTION
  "Command-line tools for people who build firmware that runs from
read-only memory.

vespin lists a raw 8051 (MCS-51) program memory image, one line per
instruction: the address, the bytes in hexadecimal, the same bytes as
characters and the instruction text.

vespin-source writes 8051 source of such an image that the as31 assembler
assembles back into the same bytes, with labels, cross references, SFR and
bit names, and code told from data by what the entry points reach.

plovan turns a DOS executable without relocation items into an image for a
read-only memory of 0.5 to 32 kilobytes, as a raw binary file or as an Intel
HEX file. On request it sizes the image to the program, trims it at a marker,
stores the size in the third byte and a checksum in the last byte.")
set(CPACK_VESPIN_PLOVAN_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_documents.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/strip_comments.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/folder_modes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  # A package for another machine is labelled with that machine's
  # architecture; Debian names most architectures as the processor is
  # named. Its dependencies come from the cross compiler's libraries
  # (cross_depends.cmake), since this machine's dpkg-shlibdeps, as CPack runs
  # it, would look up the libraries of this one.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_VESPIN_PLOVAN_CROSS_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cross_depends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
# `cmake --build build --target deb` makes the package under umask 022:
# CPack gives the members of the .deb the modes of the files it writes.
add_custom_target(deb
  COMMAND sh -c "umask 022 && exec \"$1\" -G DEB" sh ${CMAKE_CPACK_COMMAND}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS vespin plovan vespin-source optrom_exe
  VERBATIM)

# `cmake --build build --target release`: every file that a release ships,
# the source tarball among them, with SHA256SUMS, in build/release
# (cmake/release.sh builds the other machines' files below
# build/release-builds).
if(NOT CMAKE_CROSSCOMPILING)
  add_custom_target(release
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/release.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
    USES_TERMINAL
    VERBATIM)
endif()
