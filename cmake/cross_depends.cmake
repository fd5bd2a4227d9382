# Run by CPack on the staging tree of a package for another machine: its
# Depends, from dpkg-shlibdeps with that machine's architecture, which finds
# the cross compiler's libraries and the shlibs of their -cross packages.
# Their names are made those of the machine's own packages
# ("libc6:arm64" and "libgcc-s1-arm64-cross" become "libc6" and
# "libgcc-s1").
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
set(work "${CPACK_TEMPORARY_DIRECTORY}/../shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "Source: vespin-plovan\n\nPackage: vespin-plovan\nArchitecture: any\n")
set(triple ${CPACK_VESPIN_PLOVAN_CROSS_TRIPLE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} DEB_HOST_MULTIARCH=${triple}
          DEB_HOST_GNU_TYPE=${triple} dpkg-shlibdeps -O -l/usr/${triple}/lib ${programs}
  WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE found ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${work}")
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${found}")
string(STRIP "${depends}" depends)
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" depends "${depends}")
string(REPLACE "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross" "" depends "${depends}")
if(depends STREQUAL "")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependency of ${programs}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
message(STATUS "Depends: ${depends}")
