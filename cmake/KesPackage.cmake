# The package as a user installs it: the folder build/package/KesTools AE/
# with the eight 32-bit .AEX files and the manual beside them, and the same
# folder as build/package/KesTools AE.zip. Built with everything else when
# the 32-bit Windows build and the manual are.

if(NOT TARGET kes_windows_i686 OR NOT TARGET kes_manual)
    message(STATUS "No 32-bit Windows build or no manual: the package is not made")
    return()
endif()

set(KES_PACKAGE_DIR "${CMAKE_BINARY_DIR}/package")
set(_folder "${KES_PACKAGE_DIR}/KesTools AE")
set(_files "${KES_MANUAL_PDF}")
foreach(p ${KES_PLUGINS})
    list(APPEND _files "${KES_WINDOWS_DIR}/i686/plugins/${p}.AEX")
endforeach()
add_custom_target(kes_package ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${KES_PACKAGE_DIR}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_folder}"
    COMMAND ${CMAKE_COMMAND} -E copy ${_files} "${_folder}"
    COMMAND ${CMAKE_COMMAND} -E chdir "${KES_PACKAGE_DIR}"
        ${CMAKE_COMMAND} -E tar cf "KesTools AE.zip" --format=zip "KesTools AE"
    DEPENDS kes_windows_i686 kes_manual
    COMMENT "Packaging the 32-bit plug-ins and the manual"
    VERBATIM)
