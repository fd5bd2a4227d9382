# Run by CPack on its staging tree before the package is made: the
# programs, already stripped, lose the compilers' .comment and .note
# sections too, as Debian's own packages do (dh_strip).
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_VESPIN_PLOVAN_STRIP}" --remove-section=.comment --remove-section=.note
                          "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
