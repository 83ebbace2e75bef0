# One time for everything a build would otherwise stamp with the moment it ran, as Debian's
# own builds do it: SOURCE_DATE_EPOCH when the environment sets it, else the date of the newest
# entry of the package's changelog. The compilers take it for __DATE__ and __TIME__ (the
# framework keeps them as its compilation date, in every binary), and CPack for the times of the
# package's files, so two builds of one commit give the same bytes wherever and whenever they
# run. The changelog's newest entry must also be this version, which keeps the two in step.
set(ORLENTA_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)

find_program(ORLENTA_DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(NOT ORLENTA_DPKG_PARSECHANGELOG)
    message(FATAL_ERROR "dpkg-parsechangelog is missing: run scripts/setup.sh first (dpkg-dev)")
endif()
function(orlenta_changelog_field field out_var)
    execute_process(COMMAND ${ORLENTA_DPKG_PARSECHANGELOG} -l ${ORLENTA_CHANGELOG} -S ${field}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

orlenta_changelog_field(Version ORLENTA_CHANGELOG_VERSION)
if(NOT ORLENTA_CHANGELOG_VERSION STREQUAL ORLENTA_VERSION_STRING)
    message(FATAL_ERROR "packaging/changelog's newest entry is ${ORLENTA_CHANGELOG_VERSION}, but this is "
                        "${ORLENTA_VERSION_STRING}: add an entry for it (and to packaging/NEWS and the metainfo's releases)")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ORLENTA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    orlenta_changelog_field(Timestamp ORLENTA_SOURCE_DATE_EPOCH)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORLENTA_CHANGELOG})

# Every compile runs with it in its environment, through the compiler launcher (ccache, when
# there is one, comes after it).
set(ORLENTA_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ORLENTA_SOURCE_DATE_EPOCH})
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    list(APPEND ORLENTA_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
set(CMAKE_C_COMPILER_LAUNCHER ${ORLENTA_COMPILER_LAUNCHER})
set(CMAKE_CXX_COMPILER_LAUNCHER ${ORLENTA_COMPILER_LAUNCHER})
