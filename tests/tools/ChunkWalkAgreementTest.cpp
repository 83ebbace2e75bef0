#include "render/ChunkWalk.h"

#include <juce_core/juce_core.h>
#include <sndfile.h>

#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

// The walk against libsndfile alone, over every kept audio input (the seeds and the fuzzers'
// minimised corpora): it must refuse exactly the files on which the installed library does not
// come back, from disk as the renderer opens them and from memory as the fuzzers do. A file it
// refused that the library opens, or one it let through on which the library stalls, means the
// walk no longer follows the library (a new libsndfile, say).
namespace
{
struct Memory
{
    const juce::MemoryBlock* bytes;
    sf_count_t position = 0;

    static Memory& of (void* user) { return *static_cast<Memory*> (user); }
    static sf_count_t size (void* user) { return (sf_count_t) of (user).bytes->getSize(); }
    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& m = of (user);
        const auto base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? size (user) : 0;
        return base + offset < 0 ? -1 : (m.position = base + offset);
    }
    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        auto& m = of (user);
        const auto n = std::max<sf_count_t> (0, std::min (count, size (user) - m.position));
        if (n > 0)
            std::memcpy (destination, static_cast<const char*> (m.bytes->getData()) + m.position, (size_t) n);
        m.position += n;
        return n;
    }
    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell (void* user) { return of (user).position; }
};

// Opens the file with libsndfile alone and reads its first 64 blocks, as the probe does.
void openAndRead (const juce::File& file, const juce::MemoryBlock& bytes, ChunkWalk::Access access)
{
    SF_INFO info {};
    Memory memory { &bytes };
    SF_VIRTUAL_IO io { Memory::size, Memory::seek, Memory::read, Memory::write, Memory::tell };
    auto* sf = access == ChunkWalk::Access::onDisk ? sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info)
                                                   : sf_open_virtual (&io, SFM_READ, &info, &memory);
    if (sf != nullptr && info.channels > 0)
    {
        std::vector<float> block ((size_t) info.channels * 1024);
        for (int blocks = 0; blocks < 64 && sf_readf_float (sf, block.data(), 1024) > 0; ++blocks)
        {}
    }
    if (sf != nullptr)
        sf_close (sf);
}

// Which inputs libsndfile alone does not come back from. A child process opens them one after
// the other, each with its own CPU time, and says after each that it is done; the limit ends it
// at a stall, and a new child goes on after that input. (One child for all of them: forking a
// sanitized process costs tens of milliseconds.)
std::vector<bool> libraryAloneStalls (const juce::Array<juce::File>& inputs,
                                      const std::vector<juce::MemoryBlock>& bytes, const std::vector<int>& milliseconds,
                                      ChunkWalk::Access access)
{
    std::vector<bool> stalls ((size_t) inputs.size(), false);
    for (int next = 0; next < inputs.size();)
    {
        int done[2];
        if (pipe (done) != 0)
            return stalls;
        const auto child = fork();
        if (child == 0)
        {
            close (done[0]);
            std::signal (SIGPROF, SIG_DFL);
            for (int i = next; i < inputs.size(); ++i)
            {
                itimerval limit {};
                limit.it_value.tv_sec = milliseconds[(size_t) i] / 1000;
                limit.it_value.tv_usec = milliseconds[(size_t) i] % 1000 * 1000;
                setitimer (ITIMER_PROF, &limit, nullptr);
                openAndRead (inputs[i], bytes[(size_t) i], access);
                const char ok = 1;
                if (write (done[1], &ok, 1) != 1)
                    break;
            }
            _exit (0);
        }
        close (done[1]);
        for (char ok = 0; read (done[0], &ok, 1) == 1;)
            ++next;
        close (done[0]);
        int status = 0;
        waitpid (child, &status, 0);
        if (! WIFSIGNALED (status))
            break;
        stalls[(size_t) next++] = WTERMSIG (status) == SIGPROF;
    }
    return stalls;
}

std::string walk (const juce::MemoryBlock& input, ChunkWalk::Access access)
{
    return ChunkWalk::findStall (
        input.getSize(),
        [&] (std::uint64_t offset, void* destination, std::size_t count) {
            if (offset > input.getSize() || count > input.getSize() - offset)
                return false;
            std::memcpy (destination, static_cast<const char*> (input.getData()) + offset, count);
            return true;
        },
        access);
}
} // namespace

#if defined(__has_feature)
# if __has_feature(address_sanitizer)
#  define ORLENTA_UNDER_ADDRESS_SANITIZER 1
# endif
#endif

TEST (ChunkWalkAgreement, TheWalkRefusesExactlyTheKeptInputsOnWhichTheLibraryAloneStalls)
{
#ifdef ORLENTA_UNDER_ADDRESS_SANITIZER
    // The agreement does not depend on the build, and a sanitized fork takes tens of
    // milliseconds; the walk's reading of the same inputs is checked under the sanitizers by
    // FuzzCorpus.
    GTEST_SKIP() << "the plain suite checks the agreement";
#endif
    const juce::File fuzz (ORLENTA_SOURCE_DIR "/fuzz");
    auto inputs = fuzz.getChildFile ("corpus-audio").findChildFiles (juce::File::findFiles, false);
    for (const auto* target : { "audio-probe", "audio-file" })
        inputs.addArray (
            fuzz.getChildFile ("minimised").getChildFile (target).findChildFiles (juce::File::findFiles, false));
    ASSERT_GE (inputs.size(), 100);

    std::vector<juce::MemoryBlock> bytes ((size_t) inputs.size());
    for (int i = 0; i < inputs.size(); ++i)
        inputs[i].loadFileAsData (bytes[(size_t) i]);

    // A file the walk lets through must come back within two seconds of CPU time; one it refuses
    // must still be running after 50 ms. The walk refuses a parse that loops or reads its header
    // fields a million times, which takes libsndfile longer than that; the slowest kept input
    // that comes back, an AIFF header of a few kilobytes, takes 40 ms.
    int refused = 0;
    for (const auto access : { ChunkWalk::Access::onDisk, ChunkWalk::Access::inMemory })
    {
        std::vector<std::string> reasons;
        std::vector<int> milliseconds;
        for (const auto& input : bytes)
        {
            reasons.push_back (walk (input, access));
            milliseconds.push_back (reasons.back().empty() ? 2000 : 50);
        }
        const auto stalls = libraryAloneStalls (inputs, bytes, milliseconds, access);
        for (int i = 0; i < inputs.size(); ++i)
        {
            const auto& why = reasons[(size_t) i];
            refused += why.empty() ? 0 : 1;
            EXPECT_EQ (! why.empty(), stalls[(size_t) i])
                << inputs[i].getRelativePathFrom (fuzz)
                << (access == ChunkWalk::Access::onDisk ? " on disk" : " in memory") << ": " << why;
        }
    }
    // The seeds alone hold six files on which libsndfile loops from disk and from memory.
    EXPECT_GE (refused, 2 * 6);
}
