# The catalogue against the sources: lupdate run over a copy of translations/*.ts must
# find every source text translated and none gone, and change nothing. A text changed in
# the code without its translation fails here, rather than reaching a user in Italian.
#   cmake -DLUPDATE=... -DSRC=<project>/src -DTS=<project>/translations/morvane_en.ts
#         -DWORK=<scratch folder> -P check-translations.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${TS} NAME)
set(copy ${WORK}/${name})
file(COPY_FILE ${TS} ${copy})
# The same options as the update_translations target.
execute_process(COMMAND ${LUPDATE} -silent -locations none -source-language it -target-language en
                        ${SRC} -ts ${copy}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${status}): ${out}${err}")
endif()
file(READ ${copy} updated)
set(problems "")
foreach(kind unfinished vanished obsolete)
    string(REGEX MATCHALL "<source>[^<]*</source>[ \n]*<translation type=\"${kind}\"" found "${updated}")
    foreach(entry IN LISTS found)
        string(REGEX REPLACE "[ \n]*<translation.*" "" entry "${entry}")
        string(APPEND problems "  ${kind}: ${entry}\n")
    endforeach()
endforeach()
file(READ ${TS} kept)
if(problems STREQUAL "" AND NOT kept STREQUAL updated)
    set(problems "  the file is not as lupdate writes it\n")
endif()
if(NOT problems STREQUAL "")
    message(FATAL_ERROR "${name} does not match the sources:\n${problems}"
        "Run `cmake --build <build> --target update_translations`, translate each unfinished "
        "entry and drop each vanished one.")
endif()
message(STATUS "${name}: every source text translated")
