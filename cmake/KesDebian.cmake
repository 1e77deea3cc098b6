# The Debian package, kestrivale-effects_<version>_<arch>.deb: kesfx, the
# plug-ins, the frei0r modules, the man page, bash completion and the manual,
# laid out under /usr as `cmake --install build --prefix /usr` lays them out.
# `cpack -G DEB` in the build folder makes it (scripts/package.sh); the
# libraries it needs are read from the programs by dpkg-shlibdeps.

# Debian's own files: the copyright file and the changelog, which names the
# version. The changelog and the man pages are compressed as Debian keeps
# them (gzip -n: no name or time stamp, so the same sources give the same
# bytes).
set(_deb "${CMAKE_BINARY_DIR}/deb")
configure_file("${CMAKE_SOURCE_DIR}/cmake/deb/changelog.in" "${_deb}/changelog" @ONLY)
add_custom_command(
    OUTPUT "${_deb}/changelog.gz"
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip "${_deb}/changelog" "${_deb}/changelog.gz"
    DEPENDS "${_deb}/changelog"
    VERBATIM)
add_custom_target(kes_deb_changelog ALL DEPENDS "${_deb}/changelog.gz")
install(FILES "${CMAKE_SOURCE_DIR}/cmake/deb/copyright" "${_deb}/changelog.gz" DESTINATION "${KES_DOC_DIR}")
# The man pages this install has put in place so far (this file is included
# after the folders that install them); the list leaves out DESTDIR, where
# cpack puts the package's files.
install(CODE [[
    foreach(f ${CMAKE_INSTALL_MANIFEST_FILES})
        if(f MATCHES "/share/man/man[1-9]/[^/]+\\.[1-9]$" AND EXISTS "$ENV{DESTDIR}${f}")
            execute_process(COMMAND gzip -9nf "$ENV{DESTDIR}${f}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endforeach()
]])

# cpack packs what the build made, without building the whole tree first
# (its "preinstall"): scripts/package.sh builds before it, and the package's
# test packs the tree ctest is running in, which must not be rebuilt meanwhile.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
# The name is the one in the documentation folder.
get_filename_component(CPACK_PACKAGE_NAME "${KES_DOC_DIR}" NAME)
set(CPACK_PACKAGE_VERSION "${KES_VERSION}")
set(CPACK_PACKAGE_CONTACT "Kestrivale <effects@kestrivale.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video effects, their command-line renderer and frei0r filters")
set(CPACK_PACKAGE_DESCRIPTION "\
Eight video effects: a speed ramp, a long exposure, trails, relief shading,
a median filter against grain, transparent bands, frosted glass and a held
time. kesfx applies them to footage read and written with FFmpeg's
libraries, alone or between two FFmpeg commands, and renders on Slurm
farms. Four of them also come as frei0r filters for FFmpeg, MLT (melt,
Kdenlive, Shotcut) and GStreamer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The control files with the modes dpkg gives them (lintian checks).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
