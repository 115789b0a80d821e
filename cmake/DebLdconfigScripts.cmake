# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives every .deb with a shared library in /usr/lib a postinst and a
# postrm that call ldconfig, and offers no setting to leave them out. This
# package registers its library through dpkg's ldconfig trigger (the file
# `triggers`), which is what Debian asks for instead, so the two scripts only
# ran ldconfig a second time; they are taken out of the control archive here,
# and the package is built again from the same files with dpkg-deb.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    find_program(DPKG_DEB dpkg-deb)
    if(NOT DPKG_DEB)
        message(FATAL_ERROR "dpkg-deb is needed to take CPack's ldconfig scripts out of ${package}")
    endif()
    set(tree ${CPACK_TOPLEVEL_DIRECTORY}/without-ldconfig-scripts)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree}
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --raw-extract ${package} failed: ${errors}")
    endif()
    foreach(script postinst postrm)
        set(file ${tree}/DEBIAN/${script})
        if(NOT EXISTS ${file})
            continue()
        endif()
        # Only CPack's own script goes, word for word: one a maintainer adds
        # through CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA stays.
        if(script STREQUAL "postinst")
            set(action configure)
        else()
            set(action remove)
        endif()
        file(READ ${file} text)
        if(text STREQUAL "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"${action}\" ]; then\n\tldconfig\nfi\n")
            file(REMOVE ${file})
        endif()
    endforeach()
    # As CPack made it: owned by root, gzipped.
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zgzip --build ${tree} ${package}
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --build of ${package} without CPack's ldconfig scripts failed: ${errors}")
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
