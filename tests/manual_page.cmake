# The man page of karvelo-tokenize as man shows it, at several widths: it has
# the sections a reader looks for, and every JSON example of --help stands
# whole on a line of its own, unhyphenated, so that it survives copying.
#   cmake -DMANUAL=karvelo-tokenize.1 -DTOKENIZE=karvelo-tokenize -DMAN=man -P manual_page.cmake
execute_process(COMMAND ${TOKENIZE} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
string(REGEX MATCHALL "\n  {[^\n]*}" examples "${help}")
list(LENGTH examples found)
if(NOT status EQUAL 0 OR found LESS 3)
    message(FATAL_ERROR "${TOKENIZE} --help exited with ${status} and gave ${found} JSON examples:\n${help}")
endif()

foreach(width 60 80 200)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=${width} MANPAGER=cat LC_ALL=C.UTF-8 ${MAN} -l ${MANUAL}
        OUTPUT_VARIABLE page ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "man -l ${MANUAL} exited with ${status}: ${errors}")
    endif()
    foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO")
        if(NOT page MATCHES "\n${section}\n")
            message(FATAL_ERROR "at width ${width} the man page has no ${section} section:\n${page}")
        endif()
    endforeach()
    # U+2010, the hyphen that hyphenation adds.
    string(FIND "${page}" "\xE2\x80\x90" hyphen)
    if(NOT hyphen EQUAL -1)
        message(FATAL_ERROR "at width ${width} the man page hyphenates a word:\n${page}")
    endif()
    foreach(example IN LISTS examples)
        string(STRIP "${example}" example)
        string(REGEX REPLACE "([][+.*()^$?{}|\\\\])" "\\\\\\1" pattern "${example}")
        if(NOT page MATCHES "\n *${pattern}\n")
            message(FATAL_ERROR "at width ${width} the man page breaks the example ${example}:\n${page}")
        endif()
    endforeach()
endforeach()
