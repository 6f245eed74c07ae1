# Packages of the staged tree (scripts/package): a portable archive of the tree as it is staged, and on
# Linux a .deb that installs it below /opt/qelvora with launchers on the PATH, a desktop entry and icon.
#
# Two install components hold the same staged files at two places: "portable" at the archive's root,
# "deb" below opt/qelvora beside the files that only the .deb carries. QelvoraCPackGenerator.cmake picks
# the component per generator.

set(QELVORA_PACKAGE_CONTACT "qelvora@example.invalid" CACHE STRING "Maintainer address of the packages")

set(qelvora_programs)
foreach(program qelvora qelvora-cli)
  if(TARGET ${program})
    list(APPEND qelvora_programs ${program})
  endif()
endforeach()

# What a user writes (logs, the database's log files) never enters a package.
set(qelvora_unpackaged PATTERN logs EXCLUDE PATTERN "*.db-wal" EXCLUDE PATTERN "*.db-shm" EXCLUDE)

function(qelvora_install_tree component prefix)
  if(WIN32)
    # The vcpkg toolchain copies the libraries (and Qt's plugins) beside the programs; they all go along.
    install(DIRECTORY ${QELVORA_STAGE_DIR}/bin DESTINATION ${prefix}. COMPONENT ${component}
            PATTERN "*.pdb" EXCLUDE PATTERN "*.ilk" EXCLUDE)
  else()
    # Through the targets, so that CPACK_STRIP_FILES strips the programs.
    install(TARGETS ${qelvora_programs} RUNTIME DESTINATION ${prefix}bin COMPONENT ${component})
  endif()
  install(DIRECTORY ${QELVORA_STAGE_DIR}/app DESTINATION ${prefix}. COMPONENT ${component}
          ${qelvora_unpackaged})
endfunction()

qelvora_install_tree(portable "")

if(UNIX AND NOT APPLE)
  set(QELVORA_PACKAGE_VERSION ${PROJECT_VERSION})
  qelvora_install_tree(deb "opt/qelvora/")
  foreach(program ${qelvora_programs})
    install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/linux/qelvora-launcher DESTINATION usr/bin
            RENAME ${program} COMPONENT deb)
  endforeach()
  if(TARGET qelvora)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/qelvora.desktop DESTINATION usr/share/applications
            COMPONENT deb)
    # The logo the desktop build draws for its resources.
    install(FILES ${CMAKE_BINARY_DIR}/src/desktop/logo.png DESTINATION usr/share/icons/hicolor/256x256/apps
            RENAME qelvora.png COMPONENT deb)
  endif()
  set(doc_dir ${CMAKE_BINARY_DIR}/packaging/doc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/changelog.in ${doc_dir}/changelog @ONLY)
  find_program(QELVORA_GZIP gzip REQUIRED)
  # Documentation files as Debian wants them: the best compression, no name or time stamp inside.
  function(qelvora_gzip source output)
    add_custom_command(OUTPUT ${output}
      COMMAND ${QELVORA_GZIP} -9n < ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing ${output}")
    get_filename_component(name ${output} NAME)
    add_custom_target(qelvora_doc_${name} ALL DEPENDS ${output})
  endfunction()
  qelvora_gzip(${doc_dir}/changelog ${doc_dir}/changelog.gz)
  foreach(program ${qelvora_programs})
    qelvora_gzip(${CMAKE_SOURCE_DIR}/packaging/linux/${program}.1 ${doc_dir}/${program}.1.gz)
    install(FILES ${doc_dir}/${program}.1.gz DESTINATION usr/share/man/man1 COMPONENT deb)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/copyright ${doc_dir}/changelog.gz
          DESTINATION usr/share/doc/qelvora COMPONENT deb)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/lintian-overrides DESTINATION usr/share/lintian/overrides
          RENAME qelvora COMPONENT deb)
  set(CPACK_GENERATOR "TGZ;DEB")
elseif(WIN32)
  set(CPACK_GENERATOR "ZIP")
else()
  set(CPACK_GENERATOR "TGZ")
endif()

set(CPACK_PACKAGE_NAME qelvora)
set(CPACK_PACKAGE_VENDOR "Qelvora developers")
set(CPACK_PACKAGE_CONTACT "Qelvora developers <${QELVORA_PACKAGE_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Clinical work evidence for senior title applications")
# Lines of at most 80 characters: the package description is shown as it is written.
set(CPACK_PACKAGE_DESCRIPTION "\
Imports the inpatient front-page records and the declared staff list of one or
more hospitals from workbooks into a local database, checks them, credits each
record to the declared staff named on it and computes the indicator sheets into
encrypted result zips. Offline; a window program and a command-line tool.")
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/QelvoraCPackGenerator.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
