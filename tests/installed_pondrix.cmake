# Installs the build into a scratch prefix and checks that the installed
# Pondrix finds the installed library through its RPATH and passes.
set(scratch ${BUILD_DIR}/installed-pondrix)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/work)
file(COPY ${SOURCE_DIR}/dummyTestInput.txt DESTINATION ${scratch})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${scratch}/prefix
    OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${scratch}/prefix failed: ${status}")
endif()

set(program ${scratch}/prefix/bin/pondrix)
execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE headers)
if(NOT headers MATCHES "R(UN)?PATH +\\$ORIGIN/\\.\\./lib\n")
    message(FATAL_ERROR "${program} does not look for its library in $ORIGIN/../lib:\n${headers}")
endif()

execute_process(COMMAND ${program} WORKING_DIRECTORY ${scratch}/work INPUT_FILE /dev/null
    OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "\n    Test Case - Passed!\n")
    message(FATAL_ERROR "installed ${program} exited with ${status}, printing:\n${output}")
endif()
file(REMOVE_RECURSE ${scratch})
