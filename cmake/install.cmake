# Installation, as the Debian package (debian/) takes it. korvel and the companion tools
# go to bin/, the command interpreter, a program of the package's own, to lib/korvel/z/,
# which the installed korvel maps as drive Z: (it looks for <its directory>/../lib/korvel/z),
# so these two stay fixed under the prefix. The manual pages (every page in man/,
# compressed), the README, the licence and the changelog follow the usual directories.
include(GNUInstallDirs)

install(TARGETS korvel RUNTIME DESTINATION bin)
foreach(tool korvel-arcdat korvel-check)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()

if(TARGET command_com)
  install(TARGETS command_com RUNTIME DESTINATION lib/korvel/z)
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

# The licence and the changelog are the Debian package's (debian/copyright, in the
# machine-readable format, and debian/changelog), so that every install shows the same.
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
korvel_install_compressed(${CMAKE_SOURCE_DIR}/debian/changelog ${CMAKE_INSTALL_DOCDIR})

add_custom_target(compressed_files ALL DEPENDS ${korvel_compressed_files})

# The automatic run as a systemd template service and timer, one instance a FidoNet
# directory (installed, not enabled), the settings they share in /etc/default/korvel and
# the rotation of the default directory's run log (conffiles) with the drop-in that
# leaves the rotation to it in that directory's instance, and an example KORVEL.CFG. The service starts the korvel of this prefix.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/service/korvel-auto@.service\" unit)
  string(REPLACE \"/usr/bin/korvel\" \"\${CMAKE_INSTALL_PREFIX}/bin/korvel\" unit \"\${unit}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/service/korvel-auto@.service\" \"\${unit}\")")
install(FILES ${CMAKE_BINARY_DIR}/service/korvel-auto@.service
  ${CMAKE_SOURCE_DIR}/service/korvel-auto@.timer DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/service/korvel-auto@var-spool-ftn.service.d/logrotate.conf
  DESTINATION lib/systemd/system/korvel-auto@var-spool-ftn.service.d)
install(FILES ${CMAKE_SOURCE_DIR}/service/korvel.default DESTINATION /etc/default
  RENAME korvel)
install(FILES ${CMAKE_SOURCE_DIR}/service/korvel.logrotate DESTINATION /etc/logrotate.d
  RENAME korvel)
install(FILES ${CMAKE_SOURCE_DIR}/service/KORVEL.CFG DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
