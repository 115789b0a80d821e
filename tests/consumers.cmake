# Builds and runs a tiny consumer of Karvelo in one of the ways a user takes
# it in, each a case of this one script:
#   find_package   the build installed into a prefix, found by CMake
#   pkg_config     the same prefix, through pkg-config, every installed
#                  header under strict warnings, and each public header under
#                  C++17, where it must stop with one error
#   subdirectory   a parent project with add_subdirectory on the source folder
#   fetchcontent   a parent project with FetchContent on the source folder
#   fetchcontent_git  the same with the FetchContent_Declare of docs/library.md as written, its
#                  path that of a Git clone of the source folder's commit, on its branch main
#   deb            the Debian package made by CPack, unpacked into a scratch root
#   cmake -DCASE=... -DBUILD_DIR=... -DSOURCE_DIR=... -DCXX=... -DGENERATOR=... -DVERSION=...
#         [-DOBJDUMP=...] [-DPKG_CONFIG=...] -P consumers.cmake
function(run_checked)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        string(JOIN " " command ${ARGN})
        message(FATAL_ERROR "${command} failed (${status}):\n${out}${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect_match what pattern)
    if(NOT output MATCHES "${pattern}")
        message(FATAL_ERROR "${what} printed:\n${output}")
    endif()
endfunction()

# Pondrix from a folder whose parent holds its input, as it is run by hand.
function(expect_pondrix_passes pondrix)
    execute_process(COMMAND ${pondrix} WORKING_DIRECTORY ${scratch}/work INPUT_FILE /dev/null
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT out MATCHES "\n    Test Case - Passed!\n")
        message(FATAL_ERROR "${pondrix} exited with ${status}, printing:\n${out}${err}")
    endif()
endfunction()

function(expect_counting_works program)
    run_checked(${program} ${input})
    expect_match("${program}" ": 9 tokens, 0 lines\n$")
endfunction()

function(install_into_prefix)
    run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
    foreach(installed bin/pondrix bin/karvelo-tokenize lib/libkarvelo.so lib/libkarvelo_tokenizer.a
            include/karvelo/itest.h include/karvelo/tokenizer.h include/karvelo/scan.h include/karvelo/token.h
            include/karvelo/settings.h include/karvelo/version.h include/karvelo/input.h include/karvelo/command.h
            lib/libkarvelo_command.a include/karvelo/detail/scanner.h
            include/karvelo/detail/require_cxx20.h lib/cmake/Karvelo/KarveloConfig.cmake
            lib/cmake/Karvelo/KarveloConfigVersion.cmake lib/cmake/Karvelo/KarveloTargets.cmake
            lib/pkgconfig/karvelo.pc lib/pkgconfig/karvelo-tokenizer.pc share/doc/karvelo/LICENSE
            share/man/man1/pondrix.1.gz)
        if(NOT EXISTS ${prefix}/${installed})
            message(FATAL_ERROR "the installed package lacks ${installed}")
        endif()
    endforeach()
endfunction()

function(check_find_package)
    install_into_prefix()
    # Pondrix finds the installed library beside it, not the build tree's.
    run_checked(${OBJDUMP} -p ${prefix}/bin/pondrix)
    expect_match("objdump -p pondrix" "R(UN)?PATH +\\$ORIGIN/\\.\\./lib\n")
    expect_pondrix_passes(${prefix}/bin/pondrix)
    run_checked(${prefix}/bin/karvelo-tokenize --count ${input})
    expect_match("installed karvelo-tokenize" "${count_line}")

    set(example ${SOURCE_DIR}/examples/count_tokens)
    run_checked(${CMAKE_COMMAND} -S ${example} -B ${scratch}/example -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
    run_checked(${CMAKE_COMMAND} --build ${scratch}/example)
    expect_counting_works(${scratch}/example/count_tokens)

    # The command's library through its one header, counting as --count does.
    run_checked(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumers/command -B ${scratch}/command -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
    run_checked(${CMAKE_COMMAND} --build ${scratch}/command)
    run_checked(${scratch}/command/count_with_the_command ${input})
    expect_match("the command's library" ": 9 tokens, 0 lines\n$")

    # Before 1.0 another minor version is another interface.
    foreach(other 0.0 0.99 1.0)
        set(PACKAGE_FIND_VERSION ${other})
        string(REPLACE "." ";" numbers ${other})
        list(GET numbers 0 PACKAGE_FIND_VERSION_MAJOR)
        list(GET numbers 1 PACKAGE_FIND_VERSION_MINOR)
        set(PACKAGE_FIND_VERSION_PATCH 0)
        set(PACKAGE_VERSION_COMPATIBLE)
        include(${prefix}/lib/cmake/Karvelo/KarveloConfigVersion.cmake)
        if(PACKAGE_VERSION_COMPATIBLE)
            message(FATAL_ERROR "Karvelo ${VERSION} calls itself compatible with a request for ${other}")
        endif()
    endforeach()
endfunction()

function(check_pkg_config)
    if(NOT PKG_CONFIG)
        message(FATAL_ERROR "pkg-config is needed for this case (tools/install-deps installs pkgconf)")
    endif()
    install_into_prefix()
    set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
    run_checked(${PKG_CONFIG} --cflags --libs karvelo-tokenizer)
    # The consumer chooses its own standard; C++20 is a minimum, not a setting.
    if(output MATCHES "-std=")
        message(FATAL_ERROR "karvelo-tokenizer.pc forces a language standard: ${output}")
    endif()
    separate_arguments(flags UNIX_COMMAND "${output}")
    run_checked(${CXX} -std=c++23 ${SOURCE_DIR}/examples/count_tokens/main.cpp ${flags} -o ${scratch}/count_tokens)
    expect_counting_works(${scratch}/count_tokens)
    run_checked(${PKG_CONFIG} --modversion karvelo)
    expect_match("pkg-config --modversion karvelo" "^${VERSION}\n$")

    # Every installed header under strict warnings, and the version macros.
    string(REPLACE "." ";" numbers ${VERSION})
    list(GET numbers 0 major)
    list(GET numbers 1 minor)
    list(GET numbers 2 patch)
    run_checked(${CXX} -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror
        -DEXPECTED_MAJOR=${major} -DEXPECTED_MINOR=${minor} -DEXPECTED_PATCH=${patch}
        ${CMAKE_CURRENT_LIST_DIR}/consumers/strict/main.cpp ${flags} -o ${scratch}/strict)
    run_checked(${scratch}/strict)
    expect_match("the strict consumer"
        "^word int[|]word x[|]operator =[|]word f[|]special [(][|]literal \"y\"[|]special [)][|]special ;[|]comment // z[|]newline \n[|]10 1 ${VERSION} 1 karvelo-tokenize\n$")

    # A consumer that picks an older standard: each public header stops at
    # once with the one error that says what it needs, where it would fail at
    # each C++20 construct it holds; under C++20 the same file compiles.
    run_checked(${PKG_CONFIG} --cflags karvelo-tokenizer)
    separate_arguments(cflags UNIX_COMMAND "${output}")
    foreach(header tokenizer.h scan.h token.h settings.h input.h command.h)
        set(source ${scratch}/include-${header}.cpp)
        file(WRITE ${source} "#include <karvelo/${header}>\n")
        execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only ${source} ${cflags}
            RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
        string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${out}${err}")
        list(LENGTH errors count)
        if(status EQUAL 0 OR NOT count EQUAL 1 OR NOT errors MATCHES "Karvelo's headers need C\\+\\+20")
            message(FATAL_ERROR "<karvelo/${header}> under -std=c++17 gives ${count} error lines, "
                "not the one that says Karvelo's headers need C++20 (exit status ${status}):\n${out}${err}")
        endif()
        run_checked(${CXX} -std=c++20 -fsyntax-only ${source} ${cflags})
    endforeach()
endfunction()

# The parent gets our two libraries and nothing else: no tests in its ctest,
# no programs, no install rules, no flags on its own targets.
# The guide's FetchContent_Declare as written, which takes Karvelo from the
# path of a clone: here a clone of the source folder's commit (what is
# committed is what a user fetches), with its branch main there, in place of
# the guide's path. An address that is not a path, such as a server's that
# does not exist, fails.
function(write_guide_declaration into)
    file(STRINGS ${SOURCE_DIR}/docs/library.md lines REGEX "^ +FetchContent_Declare\\(karvelo ")
    list(LENGTH lines found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "docs/library.md has ${found} FetchContent_Declare lines for karvelo, not one")
    endif()
    if(NOT lines MATCHES " GIT_REPOSITORY (/[^ )]+)[ )]")
        string(REGEX MATCH "(GIT_REPOSITORY|URL) [^ )]+" address "${lines}")
        message(FATAL_ERROR "docs/library.md's FetchContent_Declare takes Karvelo from '${address}', not from the path of a clone (GIT_REPOSITORY /...)")
    endif()
    set(guide_path ${CMAKE_MATCH_1})
    find_program(GIT git REQUIRED)
    set(clone ${scratch}/karvelo)
    run_checked(${GIT} clone --quiet ${SOURCE_DIR} ${clone})
    run_checked(${GIT} -C ${clone} checkout --quiet -B main)
    string(REPLACE " GIT_REPOSITORY ${guide_path}" " GIT_REPOSITORY ${clone}" declaration "${lines}")
    file(WRITE ${into} "${declaration}\n")
endfunction()

function(check_parent way)
    set(parent ${scratch}/parent)
    set(declaration "")
    if(way STREQUAL "fetchcontent_git")
        write_guide_declaration(${scratch}/declaration.cmake)
        set(declaration ${scratch}/declaration.cmake)
    endif()
    run_checked(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumers/parent -B ${parent} -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DKARVELO_SOURCE_DIR=${SOURCE_DIR} -DKARVELO_WAY=${way}
        -DKARVELO_DECLARATION=${declaration}
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
    run_checked(${CMAKE_COMMAND} --build ${parent})
    expect_counting_works(${parent}/count_tokens)
    execute_process(COMMAND ${parent}/run_test_case WORKING_DIRECTORY ${scratch}/work
        OUTPUT_VARIABLE output RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the parent's run_test_case exited with ${status}:\n${output}")
    endif()
    expect_match("the parent's run_test_case" "Test Case - Passed!")

    run_checked(ctest --test-dir ${parent} -N)
    expect_match("the parent's ctest -N" "Test +#1: parent_counts_tokens\n\nTotal Tests: 1\n")
    file(GLOB_RECURSE programs ${parent}/pondrix ${parent}/karvelo-tokenize ${parent}/karvelo_tests)
    if(programs)
        message(FATAL_ERROR "the parent's build made programs of ours: ${programs}")
    endif()
    run_checked(${CMAKE_COMMAND} --install ${parent} --prefix ${scratch}/parent-prefix)
    if(EXISTS ${scratch}/parent-prefix)
        file(GLOB_RECURSE installed ${scratch}/parent-prefix/*)
        message(FATAL_ERROR "the parent's install took in our files: ${installed}")
    endif()
    file(READ ${parent}/compile_commands.json commands)
    string(REGEX MATCH "[^\n]*run_test_case.cpp.o[^\n]*" own_command "${commands}")
    if(NOT own_command)
        message(FATAL_ERROR "no compile command for the parent's run_test_case in ${parent}/compile_commands.json")
    endif()
    if(own_command MATCHES "-fvisibility|-fsanitize|-W")
        message(FATAL_ERROR "our settings leaked into the parent's own target: ${own_command}")
    endif()
endfunction()

function(check_deb)
    set(packages ${scratch}/packages)
    run_checked(cpack -G DEB -B ${packages} --config ${BUILD_DIR}/CPackConfig.cmake)
    run_checked(dpkg --print-architecture)
    string(STRIP "${output}" arch)
    set(deb ${packages}/karvelo_${VERSION}_${arch}.deb)
    if(NOT EXISTS ${deb})
        file(GLOB made ${packages}/*.deb)
        message(FATAL_ERROR "cpack made ${made}, not ${deb}")
    endif()
    run_checked(dpkg-deb -I ${deb})
    expect_match("dpkg-deb -I" "\n Maintainer: [^\n]+<[^\n]+@[^\n]+>\n")
    expect_match("dpkg-deb -I" "\n Depends: [^\n]*libc6[^\n]*\n")
    expect_match("dpkg-deb -I" "\n Depends: [^\n]*libstdc\\+\\+6[^\n]*\n")
    expect_match("dpkg-deb -I" "License: MIT")

    set(root ${scratch}/root)
    run_checked(dpkg-deb -x ${deb} ${root})
    set(wanted usr/bin/pondrix usr/bin/karvelo-tokenize usr/include/karvelo/tokenizer.h usr/include/karvelo/command.h
        usr/share/doc/karvelo/LICENSE usr/share/doc/karvelo/copyright usr/share/doc/karvelo/changelog.gz
        usr/share/man/man1/pondrix.1.gz usr/share/bash-completion/completions/karvelo-tokenize)
    # The man page, when the build could make one.
    if(EXISTS ${BUILD_DIR}/tools/tokenize/karvelo-tokenize.1)
        list(APPEND wanted usr/share/man/man1/karvelo-tokenize.1.gz)
    endif()
    foreach(installed ${wanted})
        if(NOT EXISTS ${root}/${installed})
            message(FATAL_ERROR "the Debian package lacks /${installed}")
        endif()
    endforeach()
    run_checked(${root}/usr/bin/karvelo-tokenize --count ${input})
    expect_match("the packaged karvelo-tokenize" "${count_line}")
    expect_pondrix_passes(${root}/usr/bin/pondrix)

    # The changelog's trailer names the maintainer of the Maintainer field.
    run_checked(dpkg-deb --field ${deb} Maintainer)
    string(STRIP "${output}" maintainer)
    run_checked(gzip -dc ${root}/usr/share/doc/karvelo/changelog.gz)
    string(REGEX MATCH "[^\n]*\n?$" trailer "${output}")
    string(STRIP "${trailer}" trailer)
    set(date "(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9][0-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [+-][0-9][0-9][0-9][0-9]")
    set(trailer_date "")
    string(FIND "${trailer}" "-- ${maintainer}  " at)
    if(at EQUAL 0)
        string(LENGTH "-- ${maintainer}  " length)
        string(SUBSTRING "${trailer}" ${length} -1 trailer_date)
    endif()
    if(NOT trailer_date MATCHES "^${date}$")
        message(FATAL_ERROR "the Debian changelog's trailer is '${trailer}', not '-- ${maintainer}  DATE' "
            "with the package's Maintainer and an RFC 5322 date")
    endif()

    # Debian's own checks: no errors, and no warnings but the ones
    # docs/library.md explains, each a consequence of one package holding a
    # library, its headers and programs together, or of its layout.
    find_program(LINTIAN lintian)
    if(NOT LINTIAN)
        message(FATAL_ERROR "lintian is needed for this case (tools/install-deps installs it)")
    endif()
    run_checked(${OBJDUMP} -p ${root}/usr/lib/libkarvelo.so)
    if(NOT output MATCHES "\n +SONAME +libkarvelo\\.so\\.([^\n]+)\n")
        message(FATAL_ERROR "objdump -p finds no SONAME in the packaged libkarvelo.so:\n${output}")
    endif()
    set(soname_version ${CMAKE_MATCH_1})
    set(explained
        "link-to-shared-library-in-wrong-package usr/lib/libkarvelo.so.${VERSION} [usr/lib/libkarvelo.so]"
        "package-name-doesnt-match-sonames libkarvelo${soname_version}"
        "pkg-config-unavailable-for-cross-compilation [usr/lib/pkgconfig/karvelo-tokenizer.pc]"
        "pkg-config-unavailable-for-cross-compilation [usr/lib/pkgconfig/karvelo.pc]")
    execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 ${deb}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    # lintian exits with 1 when it finds errors, and with 2 when it could not check.
    if(NOT status MATCHES "^[01]$")
        message(FATAL_ERROR "lintian could not check ${deb} (${status}):\n${output}${errors}")
    endif()
    if(output MATCHES "(^|\n)E: ")
        message(FATAL_ERROR "lintian finds errors in ${deb}:\n${output}${errors}")
    endif()
    string(REGEX MATCHALL "(^|\n)W: karvelo: [^\n]+" found "${output}")
    set(warnings)
    foreach(line IN LISTS found)
        string(REGEX REPLACE "^\nW: karvelo: |^W: karvelo: " "" warning "${line}")
        list(APPEND warnings "${warning}")
    endforeach()
    set(unexplained ${warnings})
    list(REMOVE_ITEM unexplained ${explained})
    set(gone ${explained})
    list(REMOVE_ITEM gone ${warnings})
    if(unexplained OR gone)
        list(JOIN unexplained "\n  " unexplained)
        list(JOIN gone "\n  " gone)
        message(FATAL_ERROR "lintian's warnings are not those docs/library.md explains; "
            "new:\n  ${unexplained}\nno longer reported:\n  ${gone}\nlintian printed:\n${output}${errors}")
    endif()
    file(READ ${SOURCE_DIR}/docs/library.md guide)
    foreach(warning IN LISTS explained)
        string(REGEX MATCH "^[^ ]+" tag "${warning}")
        string(FIND "${guide}" "`${tag}`" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "docs/library.md does not explain lintian's warning ${tag}")
        endif()
    endforeach()
endfunction()

# What karvelo-tokenize --count says of the test case's input.
set(count_line ": tokens 9 \\(word 6, operator 2, special 1, newline 0, literal 0, comment 0\\), lines 0, brace depth 0\n$")
set(scratch ${BUILD_DIR}/consumers/${CASE})
set(prefix ${scratch}/prefix)
set(input ${scratch}/dummyTestInput.txt)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/work)
file(COPY ${SOURCE_DIR}/dummyTestInput.txt DESTINATION ${scratch})

if(CASE STREQUAL "find_package")
    check_find_package()
elseif(CASE STREQUAL "pkg_config")
    check_pkg_config()
elseif(CASE STREQUAL "subdirectory" OR CASE STREQUAL "fetchcontent" OR CASE STREQUAL "fetchcontent_git")
    check_parent(${CASE})
elseif(CASE STREQUAL "deb")
    check_deb()
else()
    message(FATAL_ERROR "unknown case '${CASE}'")
endif()
file(REMOVE_RECURSE ${scratch})
