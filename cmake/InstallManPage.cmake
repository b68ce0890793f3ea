# Builds the manual page at install time, when the prefix installed to is
# known (cmake --install --prefix, or CPack's /usr), so that the page names
# that prefix's doc directory, and installs it compressed.
# Set before including: SCDOC, GZIP, SOURCE (the .scd template), MISTAKES
# (the mistakes' entries, written from their table), WORK (a build
# directory), EPOCH (the page's date), DOC_DIR, MISTAKES_DIR and MAN_DIR
# (install directories, relative to the prefix or absolute).
foreach(dir DOC_DIR MISTAKES_DIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(CASEGEN_${dir} "${${dir}}")
  else()
    set(CASEGEN_${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
  # The path as scdoc text: a backslash, an underscore or an asterisk in
  # it (/opt/my_tools, say) would otherwise begin an escape or an emphasis.
  string(REPLACE "\\" "\\\\" CASEGEN_${dir} "${CASEGEN_${dir}}")
  string(REPLACE "_" "\\_" CASEGEN_${dir} "${CASEGEN_${dir}}")
  string(REPLACE "*" "\\*" CASEGEN_${dir} "${CASEGEN_${dir}}")
endforeach()
# The entries go in as they are (scdoc text already): configure_file does
# not read a value it puts in for @ signs.
file(READ ${MISTAKES} CASEGEN_MISTAKES)
configure_file(${SOURCE} ${WORK}/casegen.1.scd @ONLY)
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${WORK}/casegen.1.scd
                OUTPUT_FILE ${WORK}/casegen.1 RESULT_VARIABLE result)
if(result EQUAL 0)
  execute_process(COMMAND ${GZIP} -9n INPUT_FILE ${WORK}/casegen.1
                  OUTPUT_FILE ${WORK}/casegen.1.gz RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the manual page failed: ${result}")
endif()
if(IS_ABSOLUTE "${MAN_DIR}")
  file(INSTALL ${WORK}/casegen.1.gz DESTINATION "${MAN_DIR}/man1")
else()
  file(INSTALL ${WORK}/casegen.1.gz
       DESTINATION "${CMAKE_INSTALL_PREFIX}/${MAN_DIR}/man1")
endif()
