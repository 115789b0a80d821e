# A fresh Wine prefix, so that nothing of an earlier run or of the user's own
# Wine setup takes part.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${WINE} cmd.exe /c exit 0 INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET
    RESULT_VARIABLE status TIMEOUT 300)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Wine could not set up ${PREFIX}: ${status}")
endif()
