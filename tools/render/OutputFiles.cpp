#include "OutputFiles.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputFiles
{
namespace
{
// The system's reason, written as the renderer's other messages are: in lower case, and
// naming folders as folders.
juce::String reasonFor (int error)
{
    if (error == ENOENT)
        return "no such folder";
    if (error == ENOTDIR)
        return "a part of the path is a file, not a folder";
    const juce::String reason (std::strerror (error));
    return reason.substring (0, 1).toLowerCase() + reason.substring (1);
}
} // namespace

bool isReadOnly (const juce::File& file)
{
    struct stat info = {};
    const auto path = file.getFullPathName().toRawUTF8();
    if (stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access (path, W_OK) != 0;
}

juce::String whyUnwritable (const juce::File& folder)
{
    if (access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0)
        return folder.isDirectory() ? juce::String() : reasonFor (ENOTDIR);
    return reasonFor (errno);
}

juce::String createFolder (const juce::File& folder)
{
    if (folder.isDirectory() || folder.createDirectory().wasOk())
        return {};
    if (folder.exists())
        return "it is a file, not a folder";
    // The reason lies with the deepest part of the path that exists.
    auto existing = folder.getParentDirectory();
    while (! existing.exists() && existing != existing.getParentDirectory())
        existing = existing.getParentDirectory();
    const auto reason = whyUnwritable (existing);
    return reason.isNotEmpty() ? reason : juce::String ("it could not be made");
}
} // namespace OutputFiles
