# How every shipped binary (the VST3, the LV2, the Standalone and orlenta-render) links, so that
# it loads on any x86-64 desktop with the glibc it was built against or newer:
# - statically: the C++ runtime, and every library that desktops do not all carry under one
#   name (Highway, PNG, JPEG, zlib; libsndfile with its codecs for the renderer);
# - dynamically: only what packaging/runtime-libraries.txt allows (glibc, the X11 client
#   libraries, FreeType, Fontconfig, ALSA). JACK is opened at run time.
# scripts/check-linkage.sh checks the result against the same list.
#
# Debian ships no static archives of Highway, libsndfile or mpg123: scripts/static-deps.sh
# builds them from Debian's source packages into the prefix that setup records.
orlenta_setup_path(ORLENTA_STATIC_PREFIX static-path "Static archives built by scripts/static-deps.sh")
if(NOT ORLENTA_STATIC_PREFIX OR NOT EXISTS ${ORLENTA_STATIC_PREFIX}/lib/libsndfile.a)
    message(FATAL_ERROR "static archives not found: run scripts/setup.sh, or pass -DORLENTA_STATIC_PREFIX")
endif()

# Highway's own package configuration, from the static build only (never a cached system one).
unset(hwy_DIR CACHE)
find_package(hwy REQUIRED CONFIG PATHS ${ORLENTA_STATIC_PREFIX} NO_DEFAULT_PATH)

# orlenta_static_library(NAME ARCHIVE... [LINKS ...]): an imported target orlenta::NAME made of
# static archives, looked up in the static prefix first and then where the system keeps them.
function(orlenta_static_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ARCHIVES;LINKS")
    set(archives)
    foreach(archive IN LISTS arg_ARCHIVES)
        unset(ORLENTA_ARCHIVE_${archive} CACHE)
        find_library(ORLENTA_ARCHIVE_${archive} NAMES lib${archive}.a PATHS ${ORLENTA_STATIC_PREFIX}/lib NO_DEFAULT_PATH)
        find_library(ORLENTA_ARCHIVE_${archive} NAMES lib${archive}.a REQUIRED)
        list(APPEND archives ${ORLENTA_ARCHIVE_${archive}})
    endforeach()
    add_library(orlenta::${name} INTERFACE IMPORTED GLOBAL)
    target_link_libraries(orlenta::${name} INTERFACE ${archives} ${arg_LINKS})
endfunction()

orlenta_static_library(z ARCHIVES z)
orlenta_static_library(png ARCHIVES png16 LINKS orlenta::z m)
orlenta_static_library(jpeg ARCHIVES jpeg)
# libsndfile before the codecs it calls, each codec before what it needs.
orlenta_static_library(sndfile ARCHIVES sndfile vorbisenc vorbis FLAC opus ogg mpg123 mp3lame LINKS m)
target_include_directories(orlenta::sndfile INTERFACE ${ORLENTA_STATIC_PREFIX}/include)

# The framework (as Debian's source package builds it) links the system's zlib, libpng and
# libjpeg by their shared names: its targets take the static archives instead.
function(orlenta_link_framework_statically)
    get_target_property(core_links juce_core INTERFACE_LINK_LIBRARIES)
    list(TRANSFORM core_links REPLACE "^z$" orlenta::z)
    set_property(TARGET juce_core PROPERTY INTERFACE_LINK_LIBRARIES ${core_links})
    if(TARGET pkgconfig_JUCE_IMG_LINUX_DEPS)
        set_property(TARGET pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES orlenta::png orlenta::jpeg)
    endif()
endfunction()

# The link options of a shipped binary. The static C++ runtime's symbols stay inside a plug-in
# (--exclude-libs), so a host with its own C++ runtime never binds to ours or we to its.
function(orlenta_apply_link_rules target)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
        target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    endif()
endfunction()
