#include "HostedOrlenta.h"
#include "helpers/XErrors.h"

// A validating host's editor round, many times over in one process: load the VST3, open its
// editor in a real window, let the message loop run, resize it, close it and delete the
// instance, with other instances created and deleted in between. Closing and deleting happen
// inside messages of the host's own queue, as in a host that drives its tests from another
// thread, so the plug-in's message queue and X connection often have something to read in the
// same round of the host's event loop as the deletion that unloads the plug-in. A host built
// on the framework then calls back into its freed run loop unless the plug-in keeps its
// descriptors out of that loop (scripts/juce-patches/vst3-linux-host-timer.patch).
namespace
{
using HostKit::Format;
using namespace HostedOrlenta;

TEST (HostEditorLifecycle, EditorOpenCloseAndDeletionManyTimesLeaveTheHostRunning)
{
    ignoreXErrorsLikeAnApplication();

    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE (round);
        auto plugin = load (Format::vst3);
        ASSERT_NE (plugin, nullptr);
        std::unique_ptr<juce::AudioPluginInstance> neighbour;
        if (round % 3 == 1)
            neighbour = load (Format::vst3);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (20 + (round % 4) * 10);
        editor->setSize (editor->getWidth() + 40, editor->getHeight() + 30);
        pumpMessages (10);
        onHostMessage ([&] { editor.reset(); });

        if (round % 3 == 2)
            neighbour = load (Format::vst3);
        onHostMessage ([&] { plugin.reset(); });
        pumpMessages (round % 2 == 0 ? 0 : 5);
        onHostMessage ([&] { neighbour.reset(); });
    }
}
} // namespace
