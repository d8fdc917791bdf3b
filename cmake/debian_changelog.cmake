# The Debian changelog, made from CHANGELOG.md, the one list of changes:
#
#   ## 0.2.0 (2026-12-14)        pare (0.2.0) unstable; urgency=medium
#                          ->
#   - A change, wrapped            * A change, wrapped
#     as written.                    as written.
#
#                                 -- MAINTAINER  Mon, 14 Dec 2026 00:00:00 +0000
#
# Each line keeps its own wrapping; backquotes, which mark names in the
# Markdown, are dropped. A date may carry a time, "2026-12-14 12:00" (UTC),
# for a second release on one day. The newest entry must be the project's
# version.

# The RFC 2822 date Debian wants, from YEAR-MONTH-DAY and an optional
# HOUR:MINUTE (UTC; midnight where there is none).
function(pare_rfc2822_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])( ([0-9][0-9]:[0-9][0-9]))?$")
    message(FATAL_ERROR "CHANGELOG.md: date ${iso} is not YEAR-MONTH-DAY [HOUR:MINUTE]")
  endif()
  set(time "00:00")
  if(CMAKE_MATCH_5)
    set(time "${CMAKE_MATCH_5}")
  endif()
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  # Sakamoto's day of the week, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${m} - 1")
  list(GET offsets ${i} t)
  set(yy ${y})
  if(m LESS 3)
    math(EXPR yy "${y} - 1")
  endif()
  math(EXPR dow "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${t} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${dow} day)
  list(GET months ${i} month)
  set(${out} "${day}, ${CMAKE_MATCH_3} ${month} ${y} ${time}:00 +0000" PARENT_SCOPE)
endfunction()

# Writes the changelog of package `package` to `out` from `source`.
function(pare_debian_changelog source out package version maintainer)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(STRINGS "${source}" lines)
  set(text "")
  set(entry "")
  set(first "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([0-9: -]+)\\)$")
      if(entry)
        string(APPEND text "\n -- ${maintainer}  ${date}\n\n")
      endif()
      set(entry "${CMAKE_MATCH_1}")
      if(NOT first)
        set(first "${entry}")
      endif()
      pare_rfc2822_date("${CMAKE_MATCH_2}" date)
      string(APPEND text "${package} (${entry}) unstable; urgency=medium\n\n")
    elseif(entry AND line MATCHES "^- (.*)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(entry AND line MATCHES "^  (.*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT entry)
    message(FATAL_ERROR "${source}: no entry (## VERSION (YEAR-MONTH-DAY))")
  endif()
  if(NOT first STREQUAL version)
    message(FATAL_ERROR "${source}: the newest entry is ${first}, the project's version ${version}")
  endif()
  string(APPEND text "\n -- ${maintainer}  ${date}\n")
  string(REPLACE "`" "" text "${text}")
  # Written where it changed only, so that an install has nothing new to copy.
  file(WRITE "${out}.new" "${text}")
  configure_file("${out}.new" "${out}" COPYONLY)
  file(REMOVE "${out}.new")
endfunction()
