# Install rules and packages: a .deb of the native build, a .zip of the
# Windows build, both through CPack.

# Times stamped into generated files: the last commit's, so that two builds
# of one commit agree; SOURCE_DATE_EPOCH from the environment wins.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(casegen_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE casegen_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE casegen_git_result ERROR_QUIET)
  if(NOT casegen_git_result EQUAL 0 OR casegen_epoch STREQUAL "")
    set(casegen_epoch 1797724800)  # 2026-12-20, for a tree without git
  endif()
endif()

set(CPACK_PACKAGE_NAME casegen)
set(CPACK_PACKAGE_VENDOR "casegen developers")
set(CPACK_PACKAGE_CONTACT "casegen developers <casegen-developers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "test-case generator for counting bounded-sum stretches")
set(CPACK_PACKAGE_DESCRIPTION
    "casegen writes test data for a programming-contest problem: given a
sequence of positive integers and a limit, count the non-empty contiguous
stretches whose sum is at most the limit, modulo 1,000,000,007. It reads a
parameter stream on standard input and writes each case as an input file
and its reference answer. The same seed gives the same files on Linux and
Windows.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # One folder: casegen.exe with the README and the sample beside it.
  install(TARGETS casegen RUNTIME DESTINATION .)
  install(FILES README.md examples/sample.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  include(GNUInstallDirs)
  install(TARGETS casegen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  find_program(CASEGEN_SCDOC scdoc REQUIRED)
  find_program(CASEGEN_GZIP gzip REQUIRED)
  set(casegen_filter ${PROJECT_SOURCE_DIR}/cmake/RunFiltered.cmake)
  set(casegen_man ${CMAKE_CURRENT_BINARY_DIR}/casegen.1)
  add_custom_command(
    OUTPUT ${casegen_man} ${casegen_man}.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${casegen_epoch}
            ${CMAKE_COMMAND} -DPROGRAM=${CASEGEN_SCDOC}
            -DINPUT=${PROJECT_SOURCE_DIR}/doc/casegen.1.scd
            -DOUTPUT=${casegen_man} -P ${casegen_filter}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${CASEGEN_GZIP} -DARGS=-9n
            -DINPUT=${casegen_man} -DOUTPUT=${casegen_man}.gz
            -P ${casegen_filter}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/casegen.1.scd
    COMMENT "Building the manual page" VERBATIM)
  set(casegen_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(
    OUTPUT ${casegen_changelog}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${CASEGEN_GZIP} -DARGS=-9n
            -DINPUT=${PROJECT_SOURCE_DIR}/packaging/changelog
            -DOUTPUT=${casegen_changelog} -P ${casegen_filter}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(casegen_docs ALL DEPENDS ${casegen_man}.gz
                    ${casegen_changelog})

  # Compressed, as Debian keeps manual pages; man reads it as it is.
  install(FILES ${casegen_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md examples/sample.txt packaging/copyright
                ${casegen_changelog}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
endif()

# Read by cpack itself, which stamps the packages' files with this time.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "set(ENV{SOURCE_DATE_EPOCH} ${casegen_epoch})\n")
include(CPack)
