#include "SoakHost.h"
#include "processor/ParameterIds.h"

namespace
{
// Per block, an automation lane moves at most this much of a parameter's range: a sweep
// over the whole range takes a few seconds, as drawn automation does.
constexpr float smoothStep = 0.004f;
} // namespace

SoakHost::SoakHost (TessaryAudioProcessor& p, const std::vector<juce::MemoryBlock>& presetBlobs, juce::int64 seed)
    : processor (p), presets (presetBlobs), random (seed)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ranged->paramID == ParameterIds::inputOutputLink)
            continue;

        if (ranged->paramID == ParameterIds::oversampling)
            oversampling = ranged;
        else if (ranged->isDiscrete())
            discrete.push_back (ranged);
        else
            continuous.push_back (ranged);
    }

    for (auto* parameter : continuous)
        targets.push_back (parameter->getValue());
}

SoakHost::Change SoakHost::beforeBlock()
{
    // The lanes glide towards targets that are picked anew now and then.
    for (size_t i = 0; i < continuous.size(); ++i)
    {
        auto* parameter = continuous[i];
        if (random.nextInt (400) == 0)
            targets[i] = random.nextFloat();

        const float now = parameter->getValue();
        if (now != targets[i])
        {
            parameter->setValueNotifyingHost (now + juce::jlimit (-smoothStep, smoothStep, targets[i] - now));
            ++smoothMoves;
        }
    }

    // About one jump every two seconds at 48 kHz in blocks of 512.
    if (random.nextInt (190) != 0)
        return {};

    const int kind = random.nextInt (10);
    if (kind < 3 && ! presets.empty())
    {
        const auto& blob = presets[(size_t) random.nextInt ((int) presets.size())];
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        for (size_t i = 0; i < continuous.size(); ++i)
            targets[i] = continuous[i]->getValue();
        ++presetLoads;
        return { true, "preset load" };
    }

    if (kind < 5)
    {
        oversampling->setValueNotifyingHost (oversampling->getValue() < 0.5f ? 1.0f : 0.0f);
        ++oversamplingSwitches;
        return { true, "oversampling switch" };
    }

    if (kind < 8)
    {
        auto* parameter = discrete[(size_t) random.nextInt ((int) discrete.size())];
        parameter->setValueNotifyingHost (random.nextFloat());
        ++otherJumps;
        return { true, parameter->paramID + " switched" };
    }

    const auto i = (size_t) random.nextInt ((int) continuous.size());
    targets[i] = random.nextFloat();
    continuous[i]->setValueNotifyingHost (targets[i]);
    ++otherJumps;
    return { true, continuous[i]->paramID + " jumped" };
}
