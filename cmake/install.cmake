# Installation and the Debian package. korvel and the companion tools go to bin/, the
# command interpreter to share/korvel/z/, which the installed korvel maps as drive Z:
# (it looks for <its directory>/../share/korvel/z), so these two stay fixed under the
# prefix. The manual pages (every page in man/, compressed), the README, the copyright
# notice and the changelog follow the usual directories.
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

# Compressed copies (gzip -9n: no name, no time stamp), made by the default build and
# installed where the packages of the system keep such files.
set(korvel_compressed_files)
function(korvel_install_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(dir ${CMAKE_BINARY_DIR}/compressed/${destination})
  set(compressed ${dir}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${source} ${compressed}
    DEPENDS ${source} VERBATIM)
  set(korvel_compressed_files ${korvel_compressed_files} ${compressed} PARENT_SCOPE)
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

file(GLOB korvel_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-9])
foreach(page ${korvel_man_pages})
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${page})
  korvel_install_compressed(${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The copyright notice is the banner's (driver/banner.h); the changelog names this
# version, dated now or at SOURCE_DATE_EPOCH.
set(KORVEL_PACKAGE_MAINTAINER "Korvel Developers <korvel@korvel.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")
file(STRINGS ${CMAKE_SOURCE_DIR}/driver/banner.h korvel_notice REGEX "\"Copyright ")
string(REGEX REPLACE ".*\"(Copyright [^\"]*)\".*" "\\1" KORVEL_NOTICE "${korvel_notice}")
string(TIMESTAMP KORVEL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
korvel_install_compressed(${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_INSTALL_DOCDIR})

add_custom_target(compressed_files ALL DEPENDS ${korvel_compressed_files})

# The automatic run as a systemd service and timer (installed, not enabled), its settings
# in /etc/default/korvel (a conffile), and an example KORVEL.CFG. The unit starts the
# korvel of this prefix.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/service/korvel-auto.service\" unit)
  string(REPLACE \"/usr/bin/korvel\" \"\${CMAKE_INSTALL_PREFIX}/bin/korvel\" unit \"\${unit}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/service/korvel-auto.service\" \"\${unit}\")")
install(FILES ${CMAKE_BINARY_DIR}/service/korvel-auto.service
  ${CMAKE_SOURCE_DIR}/service/korvel-auto.timer DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/service/korvel.default DESTINATION /etc/default
  RENAME korvel)
install(FILES ${CMAKE_SOURCE_DIR}/service/KORVEL.CFG DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/default/korvel\n")

# cpack -G DEB: korvel_<version>_<architecture>.deb, installing under /usr.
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
Korvel is written as a DOS program and runs on Linux through a DOS personality
of its own: drive letters mapped to host directories, DOS paths, 8.3 names.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
# The archivers the automatic mode knows how to run.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zip, unzip, arj, arc, lhasa, unrar-free | unar, nomarch")
# chronic, for the crontab line of the manual: cron mails a run's lines only when it fails.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "moreutils")
include(CPack)
