# Removes every file named in MANIFEST, the list a `make install` wrote,
# below $DESTDIR if that is set (the list names the files without it).
# Directories are left, since they may have been there before.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} not found: nothing was installed from this build directory")
endif()
file(STRINGS "${MANIFEST}" installed_files)
foreach(listed IN LISTS installed_files)
  set(installed "$ENV{DESTDIR}${listed}")
  if(IS_SYMLINK "${installed}" OR EXISTS "${installed}")
    message(STATUS "Removing ${installed}")
    file(REMOVE "${installed}")
    if(IS_SYMLINK "${installed}" OR EXISTS "${installed}")
      message(FATAL_ERROR "cannot remove ${installed}")
    endif()
  else()
    message(STATUS "Already gone: ${installed}")
  endif()
endforeach()
