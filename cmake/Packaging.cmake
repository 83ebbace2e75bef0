# What a system-wide install holds, and the Debian package made of it (scripts/package.sh):
#   /usr/lib/vst3/ORLENTA.vst3, /usr/lib/lv2/ORLENTA.lv2 (with its presets)
#   /usr/bin/ORLENTA, /usr/bin/orlenta-render
#   /usr/share/varnek-audio/orlenta/factory-presets    (the plug-in reads the factory set here)
#   /usr/share/vst3/presets/Varnek Audio/ORLENTA       (VST3 hosts' system-wide preset folder)
#   /usr/share/applications, /usr/share/icons          (the Standalone app's menu entry)
#   /usr/share/man/man1/orlenta-render.1.gz
#   /usr/share/doc/orlenta/ORLENTA-User-Manual.pdf     (the logo menu's "Open User Manual")
# The install rules name the build's outputs; build them first (scripts/install.sh --targets).
set(ORLENTA_ARTEFACTS ${CMAKE_BINARY_DIR}/ORLENTA_artefacts/$<CONFIG>)
set(ORLENTA_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

install(DIRECTORY ${ORLENTA_ARTEFACTS}/VST3/ORLENTA.vst3 DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${ORLENTA_ARTEFACTS}/LV2/ORLENTA.lv2 DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS ${ORLENTA_ARTEFACTS}/Standalone/ORLENTA $<TARGET_FILE:orlenta-render> DESTINATION bin)
install(DIRECTORY ${CMAKE_BINARY_DIR}/factory-presets/ DESTINATION share/varnek-audio/orlenta/factory-presets
    FILES_MATCHING PATTERN "*.oltapreset")
install(DIRECTORY ${CMAKE_BINARY_DIR}/host-presets/vst3/ DESTINATION "share/vst3/presets/Varnek Audio/ORLENTA"
    FILES_MATCHING PATTERN "*.vstpreset")
install(FILES ${ORLENTA_PACKAGING}/com.varnekaudio.orlenta.desktop DESTINATION share/applications)
install(FILES ${ORLENTA_PACKAGING}/com.varnekaudio.orlenta.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/manual/ORLENTA-User-Manual.pdf ${ORLENTA_PACKAGING}/copyright
    DESTINATION share/doc/orlenta)

# The plug-ins and programs are copied as files, so they are stripped here, after the copy, as
# Debian's dh_strip strips them: symbols no loader needs, and the compiler's notes and comments.
install(CODE "
    file(GLOB binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/vst3/ORLENTA.vst3/Contents/*/ORLENTA.so\"
                       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/lv2/ORLENTA.lv2/*.so\"
                       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/ORLENTA\"
                       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/orlenta-render\")
    foreach(binary IN LISTS binaries)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                                \"\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")

# Manual pages are installed compressed, without a time stamp, so the package is reproducible.
set(ORLENTA_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/orlenta-render.1.gz)
add_custom_command(OUTPUT ${ORLENTA_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n -c '${ORLENTA_PACKAGING}/orlenta-render.1' > '${ORLENTA_MAN_PAGE}'"
    DEPENDS ${ORLENTA_PACKAGING}/orlenta-render.1
    VERBATIM)
add_custom_target(orlenta-man-page ALL DEPENDS ${ORLENTA_MAN_PAGE})
install(FILES ${ORLENTA_MAN_PAGE} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlenta)
set(CPACK_PACKAGE_VENDOR "Varnek Audio")
set(CPACK_PACKAGE_CONTACT "Varnek Audio <support@varnekaudio.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three-band adaptive compressor (VST3, LV2, Standalone, renderer)")
set(CPACK_PACKAGE_DESCRIPTION
    "ORLENTA compresses each of three bands above a threshold that follows the programme and lifts \
quiet passages upward, in four modes, for single instruments and whole mixes. This package holds \
the VST3 and LV2 plug-ins with their factory presets, the Standalone app (ALSA or JACK) and \
orlenta-render, a command-line renderer for audio files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://varnekaudio.com/plugins/orlenta")
# dpkg-shlibdeps finds the libraries the binaries link; the framework opens the X11 libraries
# itself at run time, so those are named here. JACK is opened only if present, and the manual
# opens through xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0, jackd2 | pipewire-jack")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
