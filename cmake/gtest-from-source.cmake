# GoogleTest built from Debian's sources (package googletest) with the current
# compiler: for the Windows cross build, where no prebuilt library fits.
set(SNOWMERE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${SNOWMERE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  target_compile_options(${t} PRIVATE -w)
endforeach()
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
add_library(GTest::gmock ALIAS gmock)
add_library(GTest::gmock_main ALIAS gmock_main)
add_library(GTest::GTest ALIAS gtest)
add_library(GTest::Main ALIAS gtest_main)

include(GoogleTest)
# Under Wine every test program is one ctest test: listing the cases would
# start each program once more per case, and a Wine start is slow. The
# program's own output still names every case.
function(gtest_discover_tests target)
  cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS wine TIMEOUT 600 ${arg_PROPERTIES})
endfunction()
function(gtest_add_tests)
  cmake_parse_arguments(arg "" "TARGET" "" ${ARGN})
  gtest_discover_tests(${arg_TARGET})
endfunction()
