# Run by CPack to fill the package's tree: what `make install PREFIX=/usr`
# installs (stripped, its manual pages compressed), then the files a Debian
# package carries on top: the copyright file and changelog under
# /usr/share/doc/snowmere, compressed the way Debian wants (gzip -9, no name
# or time stamp inside).
# Expects SNOWMERE_SOURCE_DIR, SNOWMERE_BINARY_DIR and SNOWMERE_VERSION (set
# in the CPack config) and DESTDIR in the environment.
# CPack hands install scripts the staged prefix itself (DESTDIR included).
set(_root "${CMAKE_INSTALL_PREFIX}")
string(FIND "${_root}" "$ENV{DESTDIR}" _at)
if(NOT "$ENV{DESTDIR}" STREQUAL "" AND NOT _at EQUAL 0)
  set(_root "$ENV{DESTDIR}${_root}")
endif()
set(_src "${SNOWMERE_SOURCE_DIR}/packaging")

# The default component is every install rule; naming it keeps the build's
# own install_manifest.txt (what `make uninstall` removes) intact.
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${SNOWMERE_BINARY_DIR}"
                        --prefix /usr --component Unspecified --strip
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing ${SNOWMERE_BINARY_DIR} failed: ${rc}")
endif()

# Without the compiler's notes either, as Debian's own packages are.
find_program(_strip strip REQUIRED)
foreach(_bin bin/hollymark bin/snowmere-capture libexec/xscreensaver/snowmere lib/snowmere/modules/libsnowmere-gtk.so)
  if(EXISTS "${_root}/${_bin}")
    execute_process(COMMAND "${_strip}" --remove-section=.comment --remove-section=.note
                            "${_root}/${_bin}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "strip ${_bin} failed: ${rc}")
    endif()
  endif()
endforeach()

find_program(_gzip gzip REQUIRED)
function(_install_gz src dest_dir name)
  file(MAKE_DIRECTORY "${dest_dir}")
  execute_process(COMMAND "${_gzip}" -9 -n -c "${src}"
                  OUTPUT_FILE "${dest_dir}/${name}.gz"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${src} failed: ${rc}")
  endif()
  file(CHMOD "${dest_dir}/${name}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# The changelog's newest entry must name the version being packaged.
file(STRINGS "${_src}/deb/changelog" _top LIMIT_COUNT 1)
if(NOT _top MATCHES "^snowmere \\(${SNOWMERE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/deb/changelog starts with '${_top}', not version ${SNOWMERE_VERSION}")
endif()

# The manual pages the install put there, compressed in place.
foreach(_man man6/snowmere.6 man1/hollymark.1 man1/snowmere-capture.1)
  get_filename_component(_dir "${_root}/share/man/${_man}" DIRECTORY)
  get_filename_component(_name "${_man}" NAME)
  if(NOT EXISTS "${_root}/share/man/${_man}")
    message(FATAL_ERROR "the install put no share/man/${_man}")
  endif()
  _install_gz("${_root}/share/man/${_man}" "${_dir}" "${_name}")
  file(REMOVE "${_root}/share/man/${_man}")
endforeach()
_install_gz("${_src}/deb/changelog" "${_root}/share/doc/snowmere" changelog)
file(COPY "${_src}/deb/copyright" DESTINATION "${_root}/share/doc/snowmere"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
