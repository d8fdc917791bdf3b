# Run by CPack once the package is built. A statically linked pare carries
# the C library and the C++ runtime inside it, so Debian asks its package to
# name, in Built-Using, the source packages they came from at the exact
# versions linked in. Those are asked of dpkg now, at package time, for the
# library files the compiler links (CPACK_PARE_STATIC_LIBRARIES), and the
# field is added to the package's control file.

if(NOT CPACK_PARE_STATIC_LIBRARIES)
  return()
endif()
find_program(dpkg_query dpkg-query)
find_program(dpkg_deb dpkg-deb)
if(NOT dpkg_query OR NOT dpkg_deb)
  message(FATAL_ERROR "dpkg-query and dpkg-deb are needed to name the libraries linked into pare")
endif()

set(sources "")
foreach(library IN LISTS CPACK_PARE_STATIC_LIBRARIES)
  file(REAL_PATH "${library}" path)
  # Where /lib is /usr/lib, dpkg may know the file by either name.
  string(REGEX REPLACE "^/usr/" "/" short "${path}")
  set(owner "")
  foreach(candidate IN ITEMS "${path}" "${short}")
    execute_process(COMMAND ${dpkg_query} -S "${candidate}" OUTPUT_VARIABLE found
                    RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0 AND found MATCHES "^([^:, ]+(:[^:, ]+)?): ")
      set(owner "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  if(NOT owner)
    message(FATAL_ERROR "no Debian package holds ${path}, which pare is linked with")
  endif()
  execute_process(COMMAND ${dpkg_query} -W "-f=\${source:Package} (= \${source:Version})" ${owner}
                  OUTPUT_VARIABLE source RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR source STREQUAL "")
    message(FATAL_ERROR "dpkg-query cannot tell the source of ${owner}")
  endif()
  list(APPEND sources "${source}")
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources ", " built_using)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/built-using")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${dpkg_deb} -R "${deb}" "${tree}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
  endif()
  # One paragraph: CPack ends it with an empty line, which would start another.
  file(READ "${tree}/DEBIAN/control" control)
  string(STRIP "${control}" control)
  file(WRITE "${tree}/DEBIAN/control" "${control}\nBuilt-Using: ${built_using}\n")
  # Packed again as CPack packs: files owned by root, gzip.
  execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zgzip -b "${tree}" "${deb}"
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot pack ${deb} again")
  endif()
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "Built-Using: ${built_using}")
endforeach()
