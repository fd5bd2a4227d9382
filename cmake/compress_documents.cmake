# Run by CPack on its staging tree before the package is made: Debian ships
# manual pages and the changelog compressed with gzip -9n.
file(GLOB_RECURSE documents "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*.[1-9]"
                            "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/*/changelog")
foreach(document IN LISTS documents)
  execute_process(COMMAND gzip -9nf "${document}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
