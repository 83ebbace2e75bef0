#include "HostedOrlenta.h"

namespace
{
HostKit::PluginHost* runHost = nullptr;
}

HostKit::PluginHost& HostedOrlenta::host() { return *runHost; }

// The plug-ins under test run their editors and timers on the framework's message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    HostKit::isolateFromUserPlugins();
    juce::ScopedJuceInitialiser_GUI juce;
    HostKit::PluginHost host;
    runHost = &host;
    return RUN_ALL_TESTS();
}
