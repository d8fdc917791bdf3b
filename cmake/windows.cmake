# The Windows build's own sources, included by CMakeLists.txt in place of the
# POSIX ones: the command line's entry (wmain, names taken as UTF-16 and
# handed on as UTF-8), process set-up and the system's error texts, and the
# file layer over HANDLEs in src/io/win/. The rules, the fast paths, the
# passes and the rewrite's steps over the file layer are shared.
# The manifest (src/cli/win/pare.manifest) goes in as a resource: paths past
# 260 characters where the system enables them.
enable_language(RC)
set(pare_main src/cli/win/main.cpp src/cli/win/pare.rc)
target_sources(pare_core PRIVATE
  src/cli/win/describe_error.cpp
  src/cli/win/print_message.cpp
  src/cli/win/process_setup.cpp
  src/io/win/file_space.cpp
  src/io/win/file_steps.cpp
  src/io/win/not_a_file.cpp
  src/io/win/pages.cpp
  src/io/win/read_at.cpp
  src/io/win/sleep_while.cpp
  src/io/win/system_message.cpp
  src/io/win/trusted_links.cpp
  src/io/win/wide_names.cpp
  src/io/win/win_file_ops.cpp
)
# Windows 10's names (the rename that replaces a file still open elsewhere);
# where the system is older, pare falls back to what it has.
target_compile_definitions(pare_core PUBLIC _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN)
# Security descriptors come from advapi32, and the threads' waits on an
# address from ntdll: system DLLs both.
target_link_libraries(pare_core PUBLIC advapi32 ntdll)
# wmain is pare's entry, taking the arguments as the system has them, in
# UTF-16; pare is defined after this file, so the option waits for it.
cmake_language(DEFER CALL target_link_options pare PRIVATE -municode)
cmake_language(DEFER CALL target_link_options pare-check PRIVATE -municode)
# Every program static, the tests too: the compiler's own DLLs are on no
# Windows system, nor on wine's path.
add_link_options(-static)
# `make package ARCH=win64`: pare-VERSION-win64.zip in the build's package/
# folder, with the README, docs/guarantees.md, the licence and the manual as
# text.
find_program(PARE_GROFF groff REQUIRED)
find_program(PARE_CROSS_STRIP x86_64-w64-mingw32-strip)
cmake_language(DEFER CALL add_custom_target zip_package
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:pare> -DCHECK_EXE=$<TARGET_FILE:pare-check>
          -DSTRIP=${PARE_CROSS_STRIP}
          -DGROFF=${PARE_GROFF} -DMANPAGE=${CMAKE_BINARY_DIR}/man/pare.1
          -DCHECK_MANPAGE=${CMAKE_BINARY_DIR}/man/pare-check.1
          -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT_DIR=${CMAKE_BINARY_DIR}/package
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/win_zip.cmake
  DEPENDS pare pare-check VERBATIM)
