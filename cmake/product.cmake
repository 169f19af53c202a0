# Who makes Snowmere and where it lives: written here once for every file
# that names them (version resources, manifests, installers, the winget
# manifest). The version itself is the project's.
set(SNOWMERE_PUBLISHER "The Snowmere authors")
set(SNOWMERE_COPYRIGHT "Copyright (c) 2026 the Snowmere authors")
set(SNOWMERE_URL "https://snowmere.example.org")
# Windows version resources and manifests take four numbers.
set(SNOWMERE_VERSION4 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
foreach(_part PATCH TWEAK)
  if("${PROJECT_VERSION_${_part}}" STREQUAL "")
    string(APPEND SNOWMERE_VERSION4 .0)
  else()
    string(APPEND SNOWMERE_VERSION4 .${PROJECT_VERSION_${_part}})
  endif()
endforeach()
# Where a release's setup program is published (the winget manifest points
# there); {VERSION} becomes the project's version.
set(SNOWMERE_PACKAGE_ID "Snowmere.Snowmere")
set(SNOWMERE_SETUP_URL "https://snowmere.example.org/download/{VERSION}/Snowmere-Setup.exe")
