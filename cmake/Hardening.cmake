# The hardening Debian builds its own packages with, as dpkg-buildflags gives it with every
# hardening feature on (hardening=+all): the stack protector, fortified string and memory
# calls, format-string checks, and relocations made read-only and bound at load. Only those
# flags are taken from it; its optimisation and debug flags are not, so every target keeps its
# own (-O3, and the engine's rule against contracting arithmetic into fused multiply-adds) and
# the sound stays bit for bit the same. The flags reach everything compiled here, the
# framework's modules included, since they are built into our targets.
#
# The AddressSanitizer tree builds without them: the sanitizers check the same calls their own
# way, and the fortified wrappers would hide those calls from them. The ThreadSanitizer tree
# takes them like the plain one, so that the framework modules it leaves uninstrumented compile
# with exactly the plain tree's command and come out of ccache; its instrumented code drops
# the fortified calls again (cmake/Sanitizers.cmake). Where dpkg-buildflags is missing (not a
# Debian system) the build goes on unhardened and says so.
option(ORLENTA_HARDENING "Build with dpkg-buildflags' hardening flags" ON)

set(ORLENTA_HARDENING_FLAG_PATTERN
    "^(-fstack-protector.*|-fstack-clash-protection|-fcf-protection.*|-mbranch-protection=.*|-[DU]_FORTIFY_SOURCE.*|-Wformat.*|-Werror=format-security|-Wl,-z,(relro|now))$")

function(orlenta_dpkg_hardening_flags kind out_var)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${ORLENTA_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags INCLUDE REGEX "${ORLENTA_HARDENING_FLAG_PATTERN}")
    set(${out_var} ${flags} PARENT_SCOPE)
endfunction()

if(ORLENTA_HARDENING AND (NOT ORLENTA_SANITIZE OR ORLENTA_SANITIZE STREQUAL "thread"))
    find_program(ORLENTA_DPKG_BUILDFLAGS dpkg-buildflags)
    if(ORLENTA_DPKG_BUILDFLAGS)
        orlenta_dpkg_hardening_flags(CPPFLAGS ORLENTA_HARDENING_CPPFLAGS)
        orlenta_dpkg_hardening_flags(CXXFLAGS ORLENTA_HARDENING_CXXFLAGS)
        orlenta_dpkg_hardening_flags(LDFLAGS ORLENTA_HARDENING_LDFLAGS)
        # Fortified calls need the optimiser; a Debug build would only warn about them.
        if(CMAKE_BUILD_TYPE STREQUAL "Debug")
            list(FILTER ORLENTA_HARDENING_CPPFLAGS EXCLUDE REGEX "_FORTIFY_SOURCE")
        endif()
        add_compile_options(${ORLENTA_HARDENING_CPPFLAGS} ${ORLENTA_HARDENING_CXXFLAGS})
        add_link_options(${ORLENTA_HARDENING_LDFLAGS})
        list(JOIN ORLENTA_HARDENING_CPPFLAGS " " _cpp)
        list(JOIN ORLENTA_HARDENING_CXXFLAGS " " _cxx)
        list(JOIN ORLENTA_HARDENING_LDFLAGS " " _ld)
        message(STATUS "Hardening (dpkg-buildflags): ${_cpp} ${_cxx} ${_ld}")
    else()
        message(STATUS "Hardening: dpkg-buildflags not found, building without it")
    endif()
endif()
