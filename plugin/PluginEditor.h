#pragma once

#include "PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

class TessaryAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit TessaryAudioProcessorEditor (TessaryAudioProcessor&);
    ~TessaryAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    TessaryAudioProcessor& processorRef;
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaryAudioProcessorEditor)
};
