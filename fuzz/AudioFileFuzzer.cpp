#include "AudioFileChecks.h"
#include "FuzzChecks.h"

// Any bytes as an audio file, read through to the end the way orlenta-render reads it.

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A claimed length of hours costs the fuzzer time, not coverage: reading stops at a
    // million frames.
    fuzz_checks::check (audio_file_checks::brokenReaderRule (data, size, 4096, 1 << 20));
    return 0;
}
