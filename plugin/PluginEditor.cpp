#include "PluginEditor.h"

TessaryAudioProcessorEditor::TessaryAudioProcessorEditor (TessaryAudioProcessor& p)
    : AudioProcessorEditor (&p), processorRef (p), generic (p)
{
    addAndMakeVisible (generic);
    setResizable (true, true);
    setSize (1020, 640);
}

TessaryAudioProcessorEditor::~TessaryAudioProcessorEditor() = default;

void TessaryAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void TessaryAudioProcessorEditor::resized()
{
    generic.setBounds (getLocalBounds());
}
