# Installation and the Debian package. korvel and the companion tools go to bin/, the
# command interpreter to share/korvel/z/, which the installed korvel maps as drive Z:
# (it looks for <its directory>/../share/korvel/z), so these two stay fixed under the
# prefix. The manual pages (every page in man/, compressed) and the README follow the
# usual directories.
include(GNUInstallDirs)

install(TARGETS korvel RUNTIME DESTINATION bin)
foreach(tool korvel-arcdat korvel-check)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()

if(TARGET command_com)
  install(TARGETS command_com RUNTIME DESTINATION share/korvel/z)
endif()

file(GLOB korvel_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-9])
set(korvel_compressed_pages)
foreach(page ${korvel_man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${page} ${compressed}
    DEPENDS ${page} VERBATIM)
  list(APPEND korvel_compressed_pages ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${korvel_compressed_pages})

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB: korvel_<version>_<architecture>.deb, installing under /usr.
set(KORVEL_PACKAGE_MAINTAINER "Korvel Developers <korvel@korvel.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VERSION ${KORVEL_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvel Developers")
set(CPACK_PACKAGE_CONTACT ${KORVEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet nodelist updater applying NODEDIFFs")
set(CPACK_PACKAGE_DESCRIPTION
  "Korvel keeps a FidoNet node list current for sysops. It applies a NODEDIFF
to the NODELIST edition it belongs to and writes the next edition, for named
files or for the newest numbered pair of a directory. Its automatic mode takes
new nodelist and nodediff archives from the inbound directory, unpacks them
with the archivers that the bulletin board's data files name, applies the
diffs, deletes superseded editions and runs the sysop's nodelist compilers.
.
Korvel is a DOS program by design and runs on Linux through a DOS personality
of its own: drive letters mapped to host directories, DOS paths, 8.3 names.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The archivers the automatic mode knows how to run.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zip, unzip, arj, arc, lhasa, unrar-free | unar, nomarch")
include(CPack)
