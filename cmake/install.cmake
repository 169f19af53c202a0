# `make install`: the saver where XScreenSaver looks for display modes, a
# link to it on the search path, hollymark, the capture tool, XScreenSaver's
# settings description, a desktop entry for the settings dialog with its
# icon, the AppStream metainfo, the manual pages and the systemd user unit
# of the idle start on Wayland.
# `make uninstall` removes what install_manifest.txt lists.
if(WIN32)
  return()
endif()

set(SNOWMERE_XSS_CONFIG_DIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config")

if(TARGET snowmere)
  install(TARGETS snowmere RUNTIME DESTINATION ${SNOWMERE_HACK_DIR})
  # <prefix>/bin/snowmere -> ../libexec/xscreensaver/snowmere (relative, so
  # that a staged or moved tree stays whole).
  file(RELATIVE_PATH _snowmere_link_target ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${SNOWMERE_HACK_DIR}/snowmere)
  install(CODE "
    set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${_bin}\")
    message(STATUS \"Installing: \${_bin}/snowmere -> ${_snowmere_link_target}\")
    file(REMOVE \"\${_bin}/snowmere\")
    file(CREATE_LINK \"${_snowmere_link_target}\" \"\${_bin}/snowmere\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/snowmere\")
  ")
endif()

# The dialogs' GTK module, loaded by the saver's settings mode and hollymark
# from <prefix>/lib/snowmere/modules (platform/gtk).
if(TARGET snowmere_gtk_module)
  install(TARGETS snowmere_gtk_module LIBRARY DESTINATION ${SNOWMERE_MODULE_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

foreach(_t hollymark snowmere-capture)
  if(TARGET ${_t})
    install(TARGETS ${_t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/data/snowmere.xml DESTINATION ${SNOWMERE_XSS_CONFIG_DIR})

# Manual pages, the AppStream metainfo and the icon the desktop entry names
# (drawn at build time: packaging/CMakeLists.txt).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/man/snowmere.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/man/hollymark.1 ${CMAKE_SOURCE_DIR}/packaging/man/snowmere-capture.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/appstream/io.github.snowmere.snowmere.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(SNOWMERE_ICON_DIR)
  install(DIRECTORY ${SNOWMERE_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# The systemd user unit that runs the saver when a Wayland session is idle
# (enabled by hand or by hollymark), naming the installed program by the
# prefix in effect at install time, like the desktop entry below.
if(TARGET snowmere)
  install(CODE "
    file(READ \"${CMAKE_SOURCE_DIR}/packaging/systemd/snowmere-idle.service.in\" _unit)
    set(_saver \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/snowmere\")
    string(REPLACE \"{EXEC_START}\"
           \"/usr/bin/swayidle -w timeout 300 \\\"\${_saver} /s &\\\" resume \\\"\${_saver} --end-saver\\\"\"
           _unit \"\${_unit}\")
    string(MD5 _dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(_file \"${CMAKE_BINARY_DIR}/packaging/\${_dest}/snowmere-idle.service\")
    file(WRITE \"\${_file}\" \"\${_unit}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\" TYPE FILE FILES \"\${_file}\")
    file(REMOVE_RECURSE \"${CMAKE_BINARY_DIR}/packaging/\${_dest}\")
  ")
endif()

# The desktop entry names the installed program by its full path, taken
# from the prefix in effect at install time (cmake --install --prefix). It is
# made in a folder of its own for each destination, so that installs of one
# build to several places at once (the package and the tests) never mix.
install(CODE "
  set(SNOWMERE_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/snowmere\")
  string(MD5 _dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(_desktop \"${CMAKE_BINARY_DIR}/data/\${_dest}/snowmere-settings.desktop\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/snowmere-settings.desktop.in\" \"\${_desktop}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
       TYPE FILE FILES \"\${_desktop}\")
  file(REMOVE_RECURSE \"${CMAKE_BINARY_DIR}/data/\${_dest}\")
")

# Removes every file the last install listed, and the directories it leaves
# empty below the prefix.
if(NOT TARGET uninstall)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake.in ${CMAKE_BINARY_DIR}/cmake_uninstall.cmake @ONLY)
  add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/cmake_uninstall.cmake)
endif()
