# Writes tokenize/expected/ from the Linux build of karvelo-tokenize, for the
# Windows build to match under Wine. From the source folder, after a Linux build:
#   cmake -DTOKENIZE=build/karvelo-tokenize -P tests/windows/regenerate_tokenize_expected.cmake
# The runs use a copy of tokenize/tree whose crlf.c has LF line ends, which is
# what text mode gives a Windows program of the CR LF file.
include(${CMAKE_CURRENT_LIST_DIR}/tokenize_cases.cmake)
if(NOT TOKENIZE)
    message(FATAL_ERROR "give the Linux karvelo-tokenize as -DTOKENIZE=...")
endif()
get_filename_component(TOKENIZE ${TOKENIZE} ABSOLUTE)
set(fixture ${CMAKE_CURRENT_LIST_DIR}/tokenize)
string(RANDOM LENGTH 8 suffix)
set(work $ENV{TMPDIR})
if(NOT work)
    set(work /tmp)
endif()
set(work ${work}/karvelo-tokenize-expected-${suffix})
file(MAKE_DIRECTORY ${work})
file(COPY ${fixture}/tree DESTINATION ${work})
file(READ ${fixture}/tree/crlf.c text)
string(REPLACE "\r\n" "\n" text "${text}")
file(WRITE ${work}/tree/crlf.c "${text}")

foreach(case IN LISTS tokenize_cases)
    tokenize_case_parts("${case}")
    set(input /dev/null)
    if(tokenize_name MATCHES "^stdin_")
        set(input ${work}/tree/crlf.c)
    endif()
    execute_process(COMMAND ${TOKENIZE} ${tokenize_args} WORKING_DIRECTORY ${work} INPUT_FILE ${input}
        OUTPUT_FILE ${fixture}/expected/${tokenize_name}.out ERROR_FILE ${fixture}/expected/${tokenize_name}.err
        RESULT_VARIABLE status)
    if(NOT status STREQUAL tokenize_status)
        message(FATAL_ERROR "${TOKENIZE} ${tokenize_args} exited with ${status}, not ${tokenize_status}")
    endif()
endforeach()
file(REMOVE_RECURSE ${work})
