# Every product source under plugin/ goes into the shared code that the plug-in formats,
# the tests, the renderer and the benchmarks link.
file(GLOB_RECURSE ORLENTA_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/plugin/*.cpp
    ${CMAKE_SOURCE_DIR}/plugin/*.h)
