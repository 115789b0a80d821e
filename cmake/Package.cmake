# The installed package: CMake targets Karvelo::karvelo and Karvelo::tokenizer
# with a version file, a pkg-config file for each library, the licence, and a
# Debian package of all of it made by `cpack -G DEB` in the build folder.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Karvelo)
install(EXPORT KarveloTargets NAMESPACE Karvelo:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KarveloConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/KarveloConfig.cmake
    INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KarveloConfigVersion.cmake
    COMPATIBILITY ${karvelo_version_compatibility})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KarveloConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/KarveloConfigVersion.cmake
    DESTINATION ${package_dir})

# Relative to the .pc file, so that the package works wherever it is installed.
file(RELATIVE_PATH PC_DIR_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PC_DIR_TO_PREFIX "${PC_DIR_TO_PREFIX}")
foreach(pc karvelo karvelo-tokenizer)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Whoever builds a package for others puts their own address here. The
# changelog's trailer names it as the Maintainer field does, so it is set
# before the changelog is written: in a new build folder the variable exists
# only from this set() on, and only a second configure would have filled in
# a trailer written before it.
set(KARVELO_PACKAGE_MAINTAINER "The Karvelo developers <karvelo@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# What Debian's policy asks of a package's documentation folder: the licence
# as a machine-readable copyright file, and a changelog, gzipped.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder "${licence}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Karvelo

Files: *
Copyright: ${CMAKE_MATCH_1}
License: MIT
 ${licence}
")
string(TIMESTAMP karvelo_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
find_program(GZIP gzip)
if(GZIP)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        COMMAND ${GZIP} -9 -n -f -k ${CMAKE_CURRENT_BINARY_DIR}/changelog
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
        COMMENT "Compressing the Debian changelog" VERBATIM)
    add_custom_target(karvelo-changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Pondrix's man page, as Debian's policy wants one for each program: written
# by hand, as Pondrix has no --help for help2man to read.
if(TARGET pondrix AND GZIP)
    set(pondrix_manual ${CMAKE_CURRENT_BINARY_DIR}/pondrix.1)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/pondrix.1 ${pondrix_manual} @ONLY)
    add_custom_command(OUTPUT ${pondrix_manual}.gz
        COMMAND ${GZIP} -9 -n -f -k ${pondrix_manual}
        DEPENDS ${pondrix_manual}
        COMMENT "Compressing the man page of pondrix" VERBATIM)
    add_custom_target(pondrix-manual ALL DEPENDS ${pondrix_manual}.gz)
    install(FILES ${pondrix_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The Debian package: karvelo_VERSION_ARCH.deb, installing to /usr.
set(CPACK_PACKAGE_NAME karvelo)
set(CPACK_PACKAGE_VENDOR "The Karvelo developers")
set(CPACK_PACKAGE_CONTACT "${KARVELO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Karvelo splits C-like source text into words, operator runs, special
characters, quoted literals and comments, counting lines and braces. The
package holds the karvelo-tokenize command, the Pondrix test runner with the
shared library it loads, the static tokenizer library with its C++20 header,
and CMake and pkg-config files. License: MIT.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# dpkg-shlibdeps finds what the programs need; libkarvelo itself is in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The shared library is registered by dpkg's ldconfig trigger, and by it
# alone: CPack's own postinst and postrm, which call ldconfig, are taken out
# of the package once it is made.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebLdconfigScripts.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
