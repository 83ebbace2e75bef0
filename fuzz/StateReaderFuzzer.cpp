#include "FuzzChecks.h"

// Any bytes through the state blob reader alone, as a host's saved state reaches it, with no
// processor behind it: the parse-level twin of orlenta-fuzz-state, many times faster.

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_checks::check (fuzz_checks::brokenReaderRule (data, size, fuzz_checks::readStateBlob));
    return 0;
}
