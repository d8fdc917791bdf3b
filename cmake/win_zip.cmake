# Makes pare-VERSION-win64.zip (cmake -P, from the zip_package target of a
# Windows build): the stripped pare.exe and pare-check.exe, the README with
# the full guarantees it links to (docs/guarantees.md, where the link finds
# it), the licence and both manuals as plain text, in a folder of that name.
#   -DEXE=pare.exe -DCHECK_EXE=pare-check.exe -DSTRIP=strip -DGROFF=groff
#   -DMANPAGE=man/pare.1 -DCHECK_MANPAGE=man/pare-check.1
#   -DSOURCE_DIR=... -DOUT_DIR=... -DVERSION=...
set(name pare-${VERSION}-win64)
set(stage ${OUT_DIR}/${name})
file(REMOVE_RECURSE ${stage} ${OUT_DIR}/${name}.zip)
file(MAKE_DIRECTORY ${stage}/docs)
file(COPY ${EXE} ${CHECK_EXE} DESTINATION ${stage})
if(STRIP)
  execute_process(COMMAND ${STRIP} ${stage}/pare.exe ${stage}/pare-check.exe
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-c ${MANPAGE}
                OUTPUT_FILE ${stage}/pare.txt COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-c ${CHECK_MANPAGE}
                OUTPUT_FILE ${stage}/pare-check.txt COMMAND_ERROR_IS_FATAL ANY)
# Text files as Windows reads them: CR LF line ends.
foreach(pair "${SOURCE_DIR}/README.md;README.md"
             "${SOURCE_DIR}/docs/guarantees.md;docs/guarantees.md"
             "${SOURCE_DIR}/LICENSE;LICENSE.txt" "${stage}/pare.txt;pare.txt"
             "${stage}/pare-check.txt;pare-check.txt")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ ${from} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${stage}/${to} "${text}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip ${name}
                WORKING_DIRECTORY ${OUT_DIR} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(STATUS "package: ${OUT_DIR}/${name}.zip")
