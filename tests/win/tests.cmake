# Windows' own tests, included by tests/CMakeLists.txt in a Windows build:
# the file layer's steps, run under wine by ctest (cmake/wine-run.sh). The
# shared unit tests (rules, fast paths, command line) run there as well.
# Temporary directories, files and runs of a program for the tests below
# (support/win/win_test_support.h).
add_library(win_test_support STATIC support/win/win_test_support.cpp)
target_include_directories(win_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(win_test_support PUBLIC GTest::gtest)

add_executable(win_tests
  win/file_steps_test.cpp
  win/read_at_test.cpp
  win/system_message_test.cpp
  win/trusted_links_test.cpp
  win/wide_names_test.cpp
  win/win_file_ops_test.cpp
)
target_link_libraries(win_tests PRIVATE pare_core win_test_support GTest::gtest_main)
gtest_discover_tests(win_tests DISCOVERY_TIMEOUT 60)

# pare.exe itself (built one directory above), started as Windows starts a
# program.
add_executable(pare_exe_tests win/pare_exe_test.cpp)
target_link_libraries(pare_exe_tests PRIVATE win_test_support GTest::gtest_main)
target_include_directories(pare_exe_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_dependencies(pare_exe_tests pare)
gtest_discover_tests(pare_exe_tests DISCOVERY_TIMEOUT 60)

# pare.exe needs no DLL beside Windows' own (the compiler's are linked in).
find_program(PARE_CROSS_OBJDUMP x86_64-w64-mingw32-objdump)
if(PARE_CROSS_OBJDUMP)
  add_test(NAME PareExe.SystemDllsOnly
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/win/system_dlls_only.sh ${PARE_CROSS_OBJDUMP}
                   $<TARGET_FILE:pare>)
endif()

# The end-to-end suite and the fixtures, pare.exe run as Windows runs a
# program. Built on a POSIX host, the paths of the build are wine's drive Z.
if(CMAKE_HOST_UNIX)
  set(pare_host_root "Z:")
else()
  set(pare_host_root "")
endif()
add_executable(e2e_tests
  e2e/win/e2e_support.cpp
  e2e/fixtures_test.cpp
  e2e/win/check_test.cpp
  e2e/win/guarantees_test.cpp
  e2e/win/rewrite_test.cpp
)
# advapi32: a link given to another owner, for the refusal.
target_link_libraries(e2e_tests PRIVATE win_test_support GTest::gtest_main advapi32)
target_include_directories(e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(e2e_tests PRIVATE
  PARE_BINARY="${pare_host_root}$<TARGET_FILE:pare>"
  PARE_CHECK_BINARY="${pare_host_root}$<TARGET_FILE:pare-check>"
  PARE_FIXTURES="${pare_host_root}${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
add_dependencies(e2e_tests pare pare-check)
# A small disk that fills up and a read-only one, mounted by the host for
# the run (as root; elsewhere the tests that need them skip).
if(CMAKE_HOST_UNIX)
  set(pare_wine_disks ${CMAKE_CURRENT_BINARY_DIR}/wine-disks)
  add_test(NAME WineDisks.Mount
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/win/wine_disks.sh setup ${pare_wine_disks})
  add_test(NAME WineDisks.Unmount
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/win/wine_disks.sh cleanup ${pare_wine_disks})
  set_tests_properties(WineDisks.Mount PROPERTIES FIXTURES_SETUP wine_disks)
  set_tests_properties(WineDisks.Unmount PROPERTIES FIXTURES_CLEANUP wine_disks)
  gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES FIXTURES_REQUIRED wine_disks ENVIRONMENT PARE_WINE_DISKS=${pare_wine_disks})
else()
  gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60)
endif()
