#pragma once

#include "engine/ToneStages.h"

// The tone stages on their own at an oversampled rate, one frame at a time: COLOR (0..1) and
// the MODE's drive as they were prepared, WARMTH (0..1) steady for the frame.
struct ToneStagesRig
{
    explicit ToneStagesRig (double oversampledRate, float colorAmount = 0.0f, int modeIndex = 0)
    {
        stages.prepare (oversampledRate);
        stages.setTargets (colorAmount, modeIndex);
    }

    void process (float* frame, int numChannels, float warmth = 0.0f)
    {
        float* channels[2] = { frame, frame + 1 };
        warmthGlide.setCurrentAndTargetValue (warmth);
        stages.process (channels, numChannels, 1, warmthGlide, 1);
    }

    orlenta::engine::ToneStages stages;
    orlenta::engine::Smoother warmthGlide;
};
