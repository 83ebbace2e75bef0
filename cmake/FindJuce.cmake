# Where scripts/setup.sh keeps what it fetches and builds: $ORLENTA_DEPS, or ~/.cache/orlenta.
if(DEFINED ENV{ORLENTA_DEPS})
    set(ORLENTA_DEPS_DIR $ENV{ORLENTA_DEPS})
else()
    set(ORLENTA_DEPS_DIR $ENV{HOME}/.cache/orlenta)
endif()

# orlenta_setup_path(VARIABLE FILE DOC): VARIABLE, unless given, from the path setup wrote into
# FILE of its cache.
function(orlenta_setup_path variable file doc)
    if(NOT ${variable} AND EXISTS ${ORLENTA_DEPS_DIR}/${file})
        file(READ ${ORLENTA_DEPS_DIR}/${file} path)
        string(STRIP "${path}" path)
        set(${variable} ${path} CACHE PATH "${doc}")
    endif()
endfunction()

# Locate the JUCE tree that scripts/setup.sh fetched (Debian 13's source package).
# Override with -DORLENTA_JUCE_DIR=/path/to/juce.
orlenta_setup_path(ORLENTA_JUCE_DIR juce-path "JUCE source tree")
if(NOT ORLENTA_JUCE_DIR OR NOT EXISTS ${ORLENTA_JUCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "JUCE not found: run scripts/setup.sh, or pass -DORLENTA_JUCE_DIR")
endif()
