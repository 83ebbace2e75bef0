# One set of warnings for every target of ours (plug-in code, engine, tools, tests, benchmarks,
# fuzzers, host tests); the framework's own sources keep their flags. The test command turns
# them into errors (ORLENTA_WARNINGS_AS_ERRORS), so a new warning cannot slip in.
option(ORLENTA_WARNINGS_AS_ERRORS "Fail the build on any warning in our own code" OFF)

add_library(orlenta_warnings INTERFACE)
target_compile_options(orlenta_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${ORLENTA_WARNINGS_AS_ERRORS}>:-Werror>)
