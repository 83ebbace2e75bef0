#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the state blob: the framework's binary XML wrapper around the parameter tree, the
// same bytes in host sessions and preset files.
namespace StateBlob
{
// The XML element inside the blob, or nullptr when the bytes are not a blob or hold text the
// framework's XML reader cannot safely parse. Does not look at the root tag.
std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);
} // namespace StateBlob
