# Compiles the comma locale the second test run uses into the build tree, once:
# the system need not have it generated, and Debian's locales package holds
# its sources. Run with -DOUT=<folder> -DNAME=de_DE.UTF-8.
if(EXISTS "${OUT}/${NAME}/LC_NUMERIC")
  return()
endif()
string(REGEX REPLACE "\\..*$" "" source "${NAME}")
string(REGEX REPLACE "^[^.]*\\." "" charmap "${NAME}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND localedef -c -i ${source} -f ${charmap} "${OUT}/${NAME}"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT EXISTS "${OUT}/${NAME}/LC_NUMERIC")
  message(FATAL_ERROR "localedef could not build ${NAME} (${result}): ${errors}")
endif()
