# Run by CPack on its staging tree before the package is made: the folders
# that CPack makes there itself take the builder's umask, and a package's
# folders are 0755 whatever that is.
file(GLOB staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(tree IN LISTS staged)
  if(IS_DIRECTORY "${tree}")
    file(CHMOD_RECURSE "${tree}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
