# Makes pare-VERSION-win64.zip (cmake -P, from the zip_package target of a
# Windows build): the stripped pare.exe, the README with the full guarantees
# it links to (docs/guarantees.md, where the link finds it), the licence and
# the manual as plain text, in a folder of that name.
#   -DEXE=pare.exe -DSTRIP=strip -DGROFF=groff -DMANPAGE=man/pare.1
#   -DSOURCE_DIR=... -DOUT_DIR=... -DVERSION=...
set(name pare-${VERSION}-win64)
set(stage ${OUT_DIR}/${name})
file(REMOVE_RECURSE ${stage} ${OUT_DIR}/${name}.zip)
file(MAKE_DIRECTORY ${stage}/docs)
file(COPY ${EXE} DESTINATION ${stage})
if(STRIP)
  execute_process(COMMAND ${STRIP} ${stage}/pare.exe COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-c ${MANPAGE}
                OUTPUT_FILE ${stage}/pare.txt COMMAND_ERROR_IS_FATAL ANY)
# Text files as Windows reads them: CR LF line ends.
foreach(pair "${SOURCE_DIR}/README.md;README.md"
             "${SOURCE_DIR}/docs/guarantees.md;docs/guarantees.md"
             "${SOURCE_DIR}/LICENSE;LICENSE.txt" "${stage}/pare.txt;pare.txt")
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
