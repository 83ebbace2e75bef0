#include "FuzzChecks.h"
#include "editor/PresetFiles.h"

// Any bytes as a preset file's contents through the preset reader alone (its size limits,
// then the state blob reader), with no editor or processor behind it: the parse-level twin of
// orlenta-fuzz-preset-load, many times faster.

namespace
{
std::unique_ptr<juce::XmlElement> readPresetFile (const void* data, size_t size)
{
    return PresetFiles::parseStateBlob (juce::MemoryBlock (data, size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_checks::check (fuzz_checks::brokenReaderRule (data, size, readPresetFile));
    return 0;
}
