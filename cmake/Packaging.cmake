# What a system-wide install holds, and the Debian package made of it (scripts/package.sh):
#   /usr/lib/vst3/ORLENTA.vst3, /usr/lib/lv2/ORLENTA.lv2 (with its presets)
#   /usr/bin/ORLENTA, /usr/bin/orlenta-render
#   /usr/share/varnek-audio/orlenta/factory-presets    (the plug-in reads the factory set here)
#   /usr/share/vst3/presets/Varnek Audio/ORLENTA       (VST3 hosts' system-wide preset folder)
#   /usr/share/applications, /usr/share/icons          (the Standalone app's menu entry and icons)
#   /usr/share/metainfo                                (what software centres show of the app)
#   /usr/share/man/man1/ORLENTA.1.gz, orlenta-render.1.gz
#   /usr/share/doc/orlenta: ORLENTA-User-Manual.pdf (the logo menu's "Open User Manual"),
#                           copyright, changelog.gz, NEWS.Debian.gz
#   /usr/share/doc-base/orlenta.orlenta-user-manual    (the manual in the system's document list)
# The install rules name the build's outputs; build them first (scripts/install.sh --targets
# and orlenta-man-page).
set(ORLENTA_ARTEFACTS ${CMAKE_BINARY_DIR}/ORLENTA_artefacts/$<CONFIG>)
set(ORLENTA_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

# The release's history files and the desktop metadata name the build's version as their newest
# entry, so a version cannot be packaged without its changelog, news and release entries.
function(orlenta_check_release_files)
    execute_process(COMMAND ${ORLENTA_DPKG_PARSECHANGELOG} -l ${ORLENTA_PACKAGING}/NEWS -S Version
                    OUTPUT_VARIABLE news OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${ORLENTA_PACKAGING}/com.varnekaudio.orlenta.metainfo.xml metainfo)
    string(REGEX MATCH "<release version=\"([^\"]+)\"" _ "${metainfo}")
    foreach(pair "packaging/NEWS|${news}" "the metainfo's releases|${CMAKE_MATCH_1}")
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 file)
        list(GET pair 1 version)
        if(NOT version STREQUAL ORLENTA_VERSION_STRING)
            message(FATAL_ERROR "${file} starts with ${version}, but this is ${ORLENTA_VERSION_STRING}")
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${ORLENTA_PACKAGING}/NEWS ${ORLENTA_PACKAGING}/com.varnekaudio.orlenta.metainfo.xml)
endfunction()
orlenta_check_release_files()

# The bundles get the modes a package wants whatever the builder's umask was: programs and
# plug-in libraries 0755, everything else 0644.
set(ORLENTA_BUNDLE_PERMISSIONS
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    PATTERN "*.so" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(DIRECTORY ${ORLENTA_ARTEFACTS}/VST3/ORLENTA.vst3 DESTINATION lib/vst3 ${ORLENTA_BUNDLE_PERMISSIONS})
install(DIRECTORY ${ORLENTA_ARTEFACTS}/LV2/ORLENTA.lv2 DESTINATION lib/lv2 ${ORLENTA_BUNDLE_PERMISSIONS})
install(PROGRAMS ${ORLENTA_ARTEFACTS}/Standalone/ORLENTA $<TARGET_FILE:orlenta-render> DESTINATION bin)
install(DIRECTORY ${CMAKE_BINARY_DIR}/factory-presets/ DESTINATION share/varnek-audio/orlenta/factory-presets
    FILES_MATCHING PATTERN "*.oltapreset")
install(DIRECTORY ${CMAKE_BINARY_DIR}/host-presets/vst3/ DESTINATION "share/vst3/presets/Varnek Audio/ORLENTA"
    FILES_MATCHING PATTERN "*.vstpreset")
install(FILES ${ORLENTA_PACKAGING}/com.varnekaudio.orlenta.desktop DESTINATION share/applications)
install(FILES ${ORLENTA_PACKAGING}/com.varnekaudio.orlenta.metainfo.xml DESTINATION share/metainfo)
install(FILES ${ORLENTA_PACKAGING}/com.varnekaudio.orlenta.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${ORLENTA_PACKAGING}/icons/${size}x${size}/com.varnekaudio.orlenta.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/manual/ORLENTA-User-Manual.pdf ${ORLENTA_PACKAGING}/copyright
    DESTINATION share/doc/orlenta)
install(FILES ${ORLENTA_PACKAGING}/orlenta.doc-base DESTINATION share/doc-base RENAME orlenta.orlenta-user-manual)
install(FILES ${ORLENTA_PACKAGING}/lintian-overrides DESTINATION share/lintian/overrides RENAME orlenta)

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

# Manual pages, the changelog and the news are installed compressed as Debian wants them (gzip
# -9, without the name and time stamp gzip would store), so the package is reproducible. The
# target keeps its first name, the manual page, for the scripts that build it.
set(ORLENTA_COMPRESSED_DOCS
    "orlenta-render.1|share/man/man1|orlenta-render.1.gz"
    "ORLENTA.1|share/man/man1|ORLENTA.1.gz"
    "changelog|share/doc/orlenta|changelog.gz"
    "NEWS|share/doc/orlenta|NEWS.Debian.gz")
set(ORLENTA_COMPRESSED_DOC_FILES)
foreach(entry IN LISTS ORLENTA_COMPRESSED_DOCS)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 destination)
    list(GET entry 2 name)
    set(compressed ${CMAKE_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND sh -c "gzip -9n -c '${ORLENTA_PACKAGING}/${source}' > '${compressed}'"
        DEPENDS ${ORLENTA_PACKAGING}/${source}
        VERBATIM)
    list(APPEND ORLENTA_COMPRESSED_DOC_FILES ${compressed})
    install(FILES ${compressed} DESTINATION ${destination})
endforeach()
add_custom_target(orlenta-man-page ALL DEPENDS ${ORLENTA_COMPRESSED_DOC_FILES})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlenta)
set(CPACK_PACKAGE_VERSION ${ORLENTA_VERSION_STRING})
set(CPACK_PACKAGE_VENDOR "Varnek Audio")
set(CPACK_PACKAGE_CONTACT "Varnek Audio <support@varnekaudio.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three-band adaptive compressor (VST3, LV2, Standalone, renderer)")
# The extended description in lines of less than 80 characters, as Debian's tools show it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ORLENTA compresses each of three bands above a threshold that follows the
programme, and lifts quiet passages upward. Four modes (Transparent, Punchy,
Loud, Aggressive) and two detector modes, for single instruments and for whole
mixes, set how it reacts; oversampling, a 1.5 ms lookahead, two tone stages
and a loudness-matched comparison come with it.
.
This package holds the VST3 and LV2 plug-ins with their factory presets, the
Standalone app (ALSA or JACK), and orlenta-render, a command-line renderer that
processes audio files and reports their loudness before and after.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://varnekaudio.com/plugins/orlenta")
# The binaries load only the libraries of packaging/runtime-libraries.txt (the framework opens
# the X11 ones itself at run time), so the package depends on their packages, with the
# alternatives for renamed ones, and on at least the glibc it was built against. JACK is
# opened only if present, and the manual opens through xdg-open.
file(STRINGS ${ORLENTA_PACKAGING}/runtime-libraries.txt ORLENTA_RUNTIME_ROWS REGEX "^[^# ]")
set(ORLENTA_RUNTIME_PACKAGES)
foreach(row IN LISTS ORLENTA_RUNTIME_ROWS)
    string(REGEX MATCH "^[^ ]+ +(.+)$" row "${row}")
    list(APPEND ORLENTA_RUNTIME_PACKAGES "${CMAKE_MATCH_1}")
endforeach()
list(REMOVE_DUPLICATES ORLENTA_RUNTIME_PACKAGES)
execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE ORLENTA_BUILD_GLIBC OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "^glibc " "" ORLENTA_BUILD_GLIBC "${ORLENTA_BUILD_GLIBC}")
list(TRANSFORM ORLENTA_RUNTIME_PACKAGES REPLACE "^libc6$" "libc6 (>= ${ORLENTA_BUILD_GLIBC})")
list(JOIN ORLENTA_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0, jackd2 | pipewire-jack")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# CPack makes the package's folders itself, with the builder's umask unless told otherwise.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The files' times in the package come from SOURCE_DATE_EPOCH, which CPack reads when it runs:
# it is set here, in the script CPack reads first, to the build's (cmake/SourceDateEpoch.cmake),
# so that every cpack run gives the same bytes, whoever runs it.
set(ORLENTA_CPACK_CONFIG ${CMAKE_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
file(WRITE ${ORLENTA_CPACK_CONFIG} "set(ENV{SOURCE_DATE_EPOCH} ${ORLENTA_SOURCE_DATE_EPOCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${ORLENTA_CPACK_CONFIG})
include(CPack)
