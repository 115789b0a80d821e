# Runs one check of the Windows programs under Wine. Each starts in a scratch
# folder laid out as on Linux: the program in bin/, the input file beside it.
set(work ${SCRATCH}/${CHECK})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/bin)

function(run_wine program)
    execute_process(COMMAND ${WINE} ${program} ${ARGN} WORKING_DIRECTORY ${work}/bin INPUT_FILE /dev/null
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
    # The Windows C runtime writes text mode line ends; compare lines.
    string(REPLACE "\r\n" "\n" out "${out}")
    set(output "${out}" PARENT_SCOPE)
    set(errors "${err}" PARENT_SCOPE)
    set(status "${status}" PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "pondrix_passes")
    file(COPY ${PONDRIX} ${DLL} DESTINATION ${work}/bin)
    file(WRITE ${work}/dummyTestInput.txt "tokens from a string: -> int x;")
    run_wine(${work}/bin/pondrix.exe)
    set(expected "\nStart Pondrix\n======================\n\n    Test Inputs String are:\n    tokens from a string: -> int x;\n\n    Test Case - Passed!\n")
    string(LENGTH "${expected}" length)
    string(SUBSTRING "${output}" 0 ${length} head)
    string(SUBSTRING "${output}" ${length} -1 rest)
    if(NOT status EQUAL 0 OR NOT head STREQUAL expected OR NOT rest MATCHES "^Press any key to continue")
        message(FATAL_ERROR "pondrix.exe exited with ${status}, printing:\n${output}\n(stderr: ${errors})")
    endif()
elseif(CHECK STREQUAL "pondrix_needs_its_dll")
    file(COPY ${PONDRIX} DESTINATION ${work}/bin)
    file(WRITE ${work}/dummyTestInput.txt "tokens from a string: -> int x;")
    run_wine(${work}/bin/pondrix.exe)
    if(status EQUAL 0 OR output MATCHES "Start Pondrix")
        message(FATAL_ERROR "pondrix.exe started without karvelo.dll (${status}):\n${output}")
    endif()
elseif(CHECK STREQUAL "text_mode_reads_crlf_as_lf")
    file(COPY ${PROBE} DESTINATION ${work}/bin)
    file(WRITE ${work}/crlf.txt "\"a\r\nb\"\r\n")
    run_wine(${work}/bin/read_input_probe.exe ../crlf.txt)
    set(expected "input source: 22 61 0a 62 22 0a\ntokens: 22 61 0a 62 22 0a\n")
    if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
        message(FATAL_ERROR "read_input_probe.exe exited with ${status}, printing:\n${output}\n(stderr: ${errors})")
    endif()
elseif(CHECK STREQUAL "tokenize_flushes_while_a_pipe_waits")
    file(COPY ${FLUSH_PROBE} ${TOKENIZE} DESTINATION ${work}/bin)
    run_wine(${work}/bin/idle_flush_probe.exe karvelo-tokenize.exe)
    # What the Linux build gives for "a b\nc\n", the probe's lines with LF ends.
    set(expected [[{"file":"<stdin>","line":1,"column":1,"offset":0,"kind":"word","text":"a"}
{"file":"<stdin>","line":1,"column":3,"offset":2,"kind":"word","text":"b"}
{"file":"<stdin>","line":1,"column":4,"offset":3,"kind":"newline","text":"\n"}
{"file":"<stdin>","line":2,"column":1,"offset":4,"kind":"word","text":"c"}
{"file":"<stdin>","line":2,"column":2,"offset":5,"kind":"newline","text":"\n"}
]])
    if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
        message(FATAL_ERROR "idle_flush_probe.exe exited with ${status}, printing:\n${output}\n(stderr: ${errors})")
    endif()
else()
    message(FATAL_ERROR "no check named ${CHECK}")
endif()
file(REMOVE_RECURSE ${work})
