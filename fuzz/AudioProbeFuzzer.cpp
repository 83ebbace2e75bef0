#include "AudioFileChecks.h"
#include "FuzzChecks.h"

// Any bytes as an audio file, only as far as orlenta-render's first look at it goes: the
// chunk walk, libsndfile's open (the container and codec headers) and the first two reads,
// from memory and from a file on disk. Without reading whole files it runs many times more
// inputs than the whole-file target.

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_checks::check (audio_file_checks::brokenReaderRule (data, size, 512, 1024));
    fuzz_checks::check (audio_file_checks::brokenFileReaderRule (data, size, 512, 1024));
    return 0;
}
