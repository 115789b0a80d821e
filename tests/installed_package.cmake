# Installs the build into a scratch prefix and uses it as a user would: the
# programs run from PREFIX/bin, and the example consumer builds against the
# package with CMake and with pkg-config.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DCXX=... -DOBJDUMP=... [-DPKG_CONFIG=...] -P installed_package.cmake
function(run_checked)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        string(JOIN " " command ${ARGN})
        message(FATAL_ERROR "${command} failed (${status}):\n${out}${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

set(scratch ${BUILD_DIR}/installed-package)
set(prefix ${scratch}/prefix)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/work)
file(COPY ${SOURCE_DIR}/dummyTestInput.txt DESTINATION ${scratch})
run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed bin/pondrix bin/karvelo-tokenize lib/libkarvelo.so lib/libkarvelo.so.0 lib/libkarvelo_tokenizer.a
        include/karvelo/itest.h include/karvelo/tokenizer.h lib/cmake/Karvelo/KarveloConfig.cmake
        lib/cmake/Karvelo/KarveloConfigVersion.cmake lib/cmake/Karvelo/KarveloTargets.cmake
        lib/pkgconfig/karvelo.pc lib/pkgconfig/karvelo-tokenizer.pc)
    if(NOT EXISTS ${prefix}/${installed})
        message(FATAL_ERROR "the package lacks ${installed}")
    endif()
endforeach()

# Pondrix finds the installed library beside it, not the build tree's.
run_checked(${OBJDUMP} -p ${prefix}/bin/pondrix)
if(NOT output MATCHES "R(UN)?PATH +\\$ORIGIN/\\.\\./lib\n")
    message(FATAL_ERROR "pondrix does not look for its library in $ORIGIN/../lib:\n${output}")
endif()
execute_process(COMMAND ${prefix}/bin/pondrix WORKING_DIRECTORY ${scratch}/work INPUT_FILE /dev/null
    OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "\n    Test Case - Passed!\n")
    message(FATAL_ERROR "installed pondrix exited with ${status}, printing:\n${output}")
endif()
run_checked(${prefix}/bin/karvelo-tokenize --count ${scratch}/dummyTestInput.txt)
if(NOT output MATCHES ": tokens 9 \\(word 6, operator 2, special 1, newline 0, literal 0, comment 0\\), lines 0, brace depth 0\n$")
    message(FATAL_ERROR "installed karvelo-tokenize printed:\n${output}")
endif()

# The example, through find_package.
set(example ${SOURCE_DIR}/examples/count_tokens)
run_checked(${CMAKE_COMMAND} -S ${example} -B ${scratch}/example -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${prefix})
run_checked(${CMAKE_COMMAND} --build ${scratch}/example)
run_checked(${scratch}/example/count_tokens ${scratch}/dummyTestInput.txt)
if(NOT output STREQUAL "${scratch}/dummyTestInput.txt: 9 tokens, 0 lines\n")
    message(FATAL_ERROR "the example built with find_package printed:\n${output}")
endif()

# The example, through pkg-config.
if(PKG_CONFIG)
    set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
    run_checked(${PKG_CONFIG} --cflags --libs karvelo-tokenizer)
    separate_arguments(flags UNIX_COMMAND "${output}")
    run_checked(${CXX} ${example}/main.cpp ${flags} -o ${scratch}/count_tokens_pc)
    run_checked(${scratch}/count_tokens_pc ${scratch}/dummyTestInput.txt)
    if(NOT output MATCHES ": 9 tokens, 0 lines\n$")
        message(FATAL_ERROR "the example built with pkg-config printed:\n${output}")
    endif()
    run_checked(${PKG_CONFIG} --modversion karvelo)
    if(NOT output STREQUAL "${VERSION}\n")
        message(FATAL_ERROR "karvelo.pc gives version ${output}")
    endif()
endif()
file(REMOVE_RECURSE ${scratch})
