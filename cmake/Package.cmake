# The installed package: CMake targets Karvelo::karvelo and Karvelo::tokenizer
# with a version file, and a pkg-config file for each library.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Karvelo)
install(EXPORT KarveloTargets NAMESPACE Karvelo:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KarveloConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/KarveloConfig.cmake
    INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KarveloConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KarveloConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/KarveloConfigVersion.cmake
    DESTINATION ${package_dir})

# Relative to the .pc file, so that the package works wherever it is installed.
file(RELATIVE_PATH PC_DIR_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PC_DIR_TO_PREFIX "${PC_DIR_TO_PREFIX}")
foreach(pc karvelo karvelo-tokenizer)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
