# GoogleTest built from Debian's sources (package googletest) with the current
# compiler: for the Windows cross build, where no prebuilt library fits.
set(SNOWMERE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${SNOWMERE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Little optimisation: the framework's own speed does not matter, and at the
# build's -O3 it is the largest single compile of the Windows build.
foreach(t gtest gtest_main gmock gmock_main)
  target_compile_options(${t} PRIVATE -w -O1)
endforeach()
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
add_library(GTest::gmock ALIAS gmock)
add_library(GTest::gmock_main ALIAS gmock_main)
add_library(GTest::GTest ALIAS gtest)
add_library(GTest::Main ALIAS gtest_main)
