# Installing, uninstalling and the Debian package.
#
# What gets installed belongs to the "pare" component, so that building the
# package (which installs it into a staging directory and records it in
# install_manifest_pare.txt) never overwrites install_manifest.txt, the
# record of a real `make install` that `make uninstall` reads. The files only
# a Debian package wants (copyright, changelog, lintian overrides) are the
# "debian" component, which `make install` leaves out; those only `make
# install` wants, the "site" component, which the package leaves out.

include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)

# The manual page with the project's version in its title line.
configure_file(man/pare.1 ${CMAKE_BINARY_DIR}/man/pare.1 @ONLY)
configure_file(man/pare-check.1 ${CMAKE_BINARY_DIR}/man/pare-check.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/man/pare.1 ${CMAKE_BINARY_DIR}/man/pare-check.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT pare)
# bash-completion looks in every XDG data directory, /usr/local/share too.
install(FILES packaging/completion/pare.bash RENAME pare
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT pare)
# zsh looks for a distribution's completions and a local one's in
# different places (Debian: vendor-completions below /usr, site-functions
# below /usr/local).
install(FILES packaging/completion/_pare DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions
        COMPONENT site)
install(FILES packaging/completion/_pare
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions COMPONENT debian
        EXCLUDE_FROM_ALL)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing the files listed in install_manifest.txt")

# The project's own address; whoever builds and publishes a package sets
# theirs, e.g. cmake -DPARE_MAINTAINER="Name <name@example.org>". A build
# directory that cached the old default, which lintian rejects, takes the new.
if(PARE_MAINTAINER STREQUAL "pare developers <pare@localhost>")
  unset(PARE_MAINTAINER CACHE)
endif()
set(PARE_MAINTAINER "pare developers <pare-developers@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

# CHANGELOG.md is the one list of changes; the package's changelog is made
# from it.
set(pare_debian_changelog "${CMAKE_BINARY_DIR}/debian/changelog")
pare_debian_changelog("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${pare_debian_changelog}" pare
                      "${PROJECT_VERSION}" "${PARE_MAINTAINER}")
install(FILES packaging/copyright "${pare_debian_changelog}"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pare COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides RENAME pare
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian
        EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pare)
set(CPACK_PACKAGE_VENDOR pare)
set(CPACK_PACKAGE_CONTACT "${PARE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "in-place minifier for style sheets and scripts")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};pare;pare;/;${CMAKE_BINARY_DIR};pare;debian;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
# Debian wants manual pages and changelogs compressed; only the package gets
# pare.1.gz and changelog.gz.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_package_docs.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PARE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary first and indents these lines.
set(CPACK_PACKAGE_DESCRIPTION
  "pare rewrites one .css or .js file in place, stripping comments and needless
white space by plain textual rules, and keeps the original as NAME.old. A
failed run leaves the disk as it found it. pare-check tells beforehand,
without changing a file, each place where those rules would change what it
means.")
# dpkg-shlibdeps (dpkg-dev) and file compute the dependencies; a statically
# linked pare has none (why it is static: packaging/lintian-overrides).
# Without those tools, name the usual run-time libraries.
find_program(PARE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(PARE_FILE_PROGRAM file)
if(PARE_DPKG_SHLIBDEPS AND PARE_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps or file not found: the package depends on libc6, libstdc++6")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

# A cross build's package is for the CPU pare was built for; CPack would
# otherwise name the host's.
if(CMAKE_CROSSCOMPILING AND CMAKE_CXX_LIBRARY_ARCHITECTURE)
  find_program(PARE_DPKG_ARCHITECTURE dpkg-architecture)
  if(PARE_DPKG_ARCHITECTURE)
    execute_process(
      COMMAND ${PARE_DPKG_ARCHITECTURE} -t${CMAKE_CXX_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
endif()

# A static pare holds the C library and the C++ runtime: the files linked
# in, for built_using.cmake to name their Debian sources in Built-Using.
set(CPACK_PARE_STATIC_LIBRARIES "")
if(PARE_STATIC AND NOT PARE_SANITIZE)
  foreach(library libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # The bare name where the compiler does not know the file.
    if(IS_ABSOLUTE "${path}")
      list(APPEND CPACK_PARE_STATIC_LIBRARIES "${path}")
    endif()
  endforeach()
endif()
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/built_using.cmake)

include(CPack)
