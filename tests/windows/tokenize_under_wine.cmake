# Runs one case of tokenize_cases.cmake with karvelo-tokenize.exe under Wine
# and compares its standard output byte for byte, and its messages line by
# line, with what the Linux build gave (regenerate_tokenize_expected.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/tokenize_cases.cmake)
set(fixture ${CMAKE_CURRENT_LIST_DIR}/tokenize)
set(work ${SCRATCH}/tokenize_${CASE})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${fixture}/tree DESTINATION ${work})

set(found FALSE)
foreach(case IN LISTS tokenize_cases)
    tokenize_case_parts("${case}")
    if(tokenize_name STREQUAL CASE)
        set(found TRUE)
        break()
    endif()
endforeach()
if(NOT found)
    message(FATAL_ERROR "no case named ${CASE} in tokenize_cases.cmake")
endif()

set(input /dev/null)
if(CASE MATCHES "^stdin_")
    set(input ${work}/tree/crlf.c)
endif()
execute_process(COMMAND ${WINE} ${TOKENIZE} ${tokenize_args} WORKING_DIRECTORY ${work} INPUT_FILE ${input}
    OUTPUT_FILE ${work}/out ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
# Standard error is in text mode on Windows, as its programs' messages are.
string(REPLACE "\r\n" "\n" errors "${errors}")
file(READ ${fixture}/expected/${CASE}.err expected_errors)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${work}/out ${fixture}/expected/${CASE}.out
    RESULT_VARIABLE differs)
if(NOT status STREQUAL tokenize_status OR differs OR NOT errors STREQUAL expected_errors)
    file(READ ${work}/out output)
    list(JOIN tokenize_args " " tokenize_args)
    message(FATAL_ERROR "karvelo-tokenize.exe ${tokenize_args} exited with ${status} (expected ${tokenize_status}),"
        " its output differs: ${differs}, its messages:\n${errors}(expected:\n${expected_errors})output:\n${output}")
endif()
file(REMOVE_RECURSE ${work})
