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

# A placeholder until the project has a real address: set it once here
# (-DCASEGEN_MAINTAINER=...) and it reaches the .deb, its changelog and
# its copyright file.
set(CASEGEN_MAINTAINER "casegen developers <casegen-developers@example.org>"
    CACHE STRING "The packages' maintainer, as Name <address>")

set(CPACK_PACKAGE_NAME casegen)
set(CPACK_PACKAGE_VENDOR "casegen developers")
set(CPACK_PACKAGE_CONTACT "${CASEGEN_MAINTAINER}")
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
  # One folder: casegen.exe with the README, the sample, the licence and
  # the notices of the runtime code linked into casegen.exe (GCC's C++
  # runtime and libgcc, mingw-w64's C runtime start-up and winpthreads),
  # taken from the Debian packages that ship that code.
  find_file(CASEGEN_GCC_NOTICE copyright REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
            PATHS /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime)
  find_file(CASEGEN_MINGW_NOTICE copyright REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
            PATHS /usr/share/doc/mingw-w64-common)
  install(TARGETS casegen RUNTIME DESTINATION .)
  install(FILES README.md examples/sample.txt DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${CASEGEN_GCC_NOTICE} DESTINATION notices
          RENAME gcc-runtime.txt)
  install(FILES ${CASEGEN_MINGW_NOTICE} DESTINATION notices
          RENAME mingw-w64.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  include(GNUInstallDirs)
  install(TARGETS casegen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Debian's strip leaves .comment and .note, which lintian asks to go.
  install(CODE "
    set(casegen_binary \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/casegen\")
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                      --remove-section=.note \"\${casegen_binary}\"
                      RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"objcopy failed on \${casegen_binary}\")
      endif()
    endif()")

  # The mistakes' programs as files, and their entries in the manual, from
  # their table.
  set(casegen_mistakes_dir ${CMAKE_CURRENT_BINARY_DIR}/mistakes)
  set(casegen_mistakes_page ${CMAKE_CURRENT_BINARY_DIR}/mistakes.scd)
  add_custom_command(
    OUTPUT ${casegen_mistakes_page}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${casegen_mistakes_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${casegen_mistakes_dir}
    COMMAND casegen_mistakes programs ${casegen_mistakes_dir}
    COMMAND casegen_mistakes manual ${casegen_mistakes_page}
    DEPENDS casegen_mistakes VERBATIM)
  add_custom_target(casegen_mistakes_files ALL
                    DEPENDS ${casegen_mistakes_page})
  install(DIRECTORY ${casegen_mistakes_dir}/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/casegen/mistakes)

  find_program(CASEGEN_SCDOC scdoc REQUIRED)
  find_program(CASEGEN_GZIP gzip REQUIRED)
  install(CODE "
    set(SCDOC ${CASEGEN_SCDOC})
    set(GZIP ${CASEGEN_GZIP})
    set(SOURCE ${PROJECT_SOURCE_DIR}/doc/casegen.1.scd)
    set(MISTAKES ${casegen_mistakes_page})
    set(WORK ${CMAKE_CURRENT_BINARY_DIR})
    set(EPOCH ${casegen_epoch})
    set(DOC_DIR ${CMAKE_INSTALL_DOCDIR})
    set(MISTAKES_DIR ${CMAKE_INSTALL_DATADIR}/casegen/mistakes)
    set(MAN_DIR ${CMAKE_INSTALL_MANDIR})
    include(${PROJECT_SOURCE_DIR}/cmake/InstallManPage.cmake)")

  set(casegen_filter ${PROJECT_SOURCE_DIR}/cmake/RunFiltered.cmake)
  configure_file(packaging/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog
                 @ONLY)
  configure_file(packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/copyright
                 @ONLY)
  set(casegen_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(
    OUTPUT ${casegen_changelog}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${CASEGEN_GZIP} -DARGS=-9n
            -DINPUT=${CMAKE_CURRENT_BINARY_DIR}/changelog
            -DOUTPUT=${casegen_changelog} -P ${casegen_filter}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
  add_custom_target(casegen_docs ALL DEPENDS ${casegen_changelog})

  install(FILES README.md examples/sample.txt
                ${CMAKE_CURRENT_BINARY_DIR}/copyright ${casegen_changelog}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The libraries a run loads itself (dlopen), which dpkg-shlibdeps does
  # not see: the packages holding the files the build found.
  set(casegen_loaded_packages)
  foreach(library ${casegen_loaded_libraries})
    get_filename_component(library ${library} REALPATH)
    execute_process(COMMAND dpkg-query -S ${library}
                    OUTPUT_VARIABLE owner RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0 OR NOT owner MATCHES "^([^:,]+)")
      message(FATAL_ERROR "no Debian package holds ${library}")
    endif()
    list(APPEND casegen_loaded_packages ${CMAKE_MATCH_1})
  endforeach()
  list(SORT casegen_loaded_packages)
  list(JOIN casegen_loaded_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
endif()

# Read by cpack itself, which stamps the packages' files with this time.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "set(ENV{SOURCE_DATE_EPOCH} ${casegen_epoch})\n")
include(CPack)
