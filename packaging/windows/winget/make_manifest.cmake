# Writes the winget manifest of a setup program: the version file, the
# installer file (the setup's SHA-256) and the default locale file, named as
# the community repository names them.
# cmake -DSETUP=... -DOUT=... -DVERSION=... -DPACKAGE_ID=... -DPUBLISHER=...
#       -DCOPYRIGHT=... -DURL=... -DSETUP_URL=... -P make_manifest.cmake
foreach(v SETUP OUT VERSION PACKAGE_ID PUBLISHER COPYRIGHT URL SETUP_URL)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "make_manifest.cmake: ${v} is not set")
  endif()
endforeach()
file(SHA256 ${SETUP} SHA256)
string(TOUPPER ${SHA256} SHA256)
string(REPLACE "{VERSION}" "${VERSION}" SETUP_URL "${SETUP_URL}")
get_filename_component(_here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
file(REMOVE_RECURSE ${OUT})
configure_file(${_here}/version.yaml.in ${OUT}/${PACKAGE_ID}.yaml @ONLY)
configure_file(${_here}/installer.yaml.in ${OUT}/${PACKAGE_ID}.installer.yaml @ONLY)
configure_file(${_here}/locale.yaml.in ${OUT}/${PACKAGE_ID}.locale.en-US.yaml @ONLY)
