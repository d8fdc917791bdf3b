# Windows' own tests, included by tests/CMakeLists.txt in a Windows build:
# the file layer's steps, run under wine by ctest (cmake/wine-run.sh). The
# shared unit tests (rules, fast paths, command line) run there as well.
add_executable(win_tests
  win/read_at_test.cpp
  win/system_message_test.cpp
  win/wide_names_test.cpp
  win/win_file_ops_test.cpp
)
target_link_libraries(win_tests PRIVATE pare_core GTest::gtest_main)
gtest_discover_tests(win_tests DISCOVERY_TIMEOUT 60)

# pare.exe itself (built one directory above), started as Windows starts a
# program.
add_executable(pare_exe_tests win/pare_exe_test.cpp)
target_link_libraries(pare_exe_tests PRIVATE GTest::gtest_main)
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
