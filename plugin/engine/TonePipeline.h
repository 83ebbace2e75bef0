#pragma once

#include "engine/TonePasses.h"

// A block's way through the tone stages' passes (TonePasses.h), tile by tile, with three tiles in
// flight, each in another group of sample steps: COLOR's bands on the newest, COLOR's harmonics
// and WARMTH's powers on the one before, WARMTH's lift and the drive's level on the one before
// that. The tile passes run when a tile is finished. Every pass still goes through its own
// samples in order with the same operations, so the output is the same bits as running the
// passes one after another; what changes is that the processor overlaps three chains of dependent
// operations instead of waiting on one.
//
// A loop that produces a block's samples tile by tile can hand them over as they come: each tile
// enters with startTile(), goes one sample further with sample (i) once its sample i is final,
// and finishTile() completes the step.
namespace orlenta::engine::tone_passes
{
template <int numChannels>
class Pipeline
{
public:
    static constexpr int depth = 3;

    // The block's channels are processed in place (numSamples oversampled samples, factor per host
    // sample); the state is taken from `home` and stored back by finish().
    Pipeline (State& stateHome, const Coefficients& coefficients, float* const* blockChannels, int blockSamples,
              Smoother& warmthGlide, int oversamplingFactor) noexcept
        : home (stateHome)
        , s (stateHome)
        , k (coefficients)
        , glide (warmthGlide)
        , previousWarmth (warmthGlide.getCurrentValue())
        , factor (oversamplingFactor)
        , numSamples (blockSamples)
        , numTiles ((blockSamples + tileLength - 1) / tileLength)
    {
        for (int c = 0; c < numChannels; ++c)
            channels[c] = blockChannels[c];
    }

    // The next tile of the block enters (its samples from the block as they are by the time they
    // go through sample ()); the tiles before it move on to their next group of steps.
    void startTile() noexcept
    {
        color = inFlight (0);
        warmth = inFlight (1);
        drive = inFlight (2);
        if (color != nullptr)
        {
            const int start = step * tileLength;
            color->count = juce::jmin (tileLength, numSamples - start);
            for (int c = 0; c < numChannels; ++c)
                color->samples[c] = channels[c] + start;
        }
        if (warmth != nullptr)
            warmthGlide (*warmth, glide, previousWarmth, factor);
    }

    // Sample i of every tile in flight.
    void sample (int i) noexcept { sample (s, i); }

    // Samples from `done` on of every tile in flight, then the tile passes.
    void finishTile (int done) noexcept
    {
        const int longest = juce::jmax (color != nullptr ? color->count : 0, warmth != nullptr ? warmth->count : 0,
                                        drive != nullptr ? drive->count : 0);
        // A copy the compiler can hold in registers through the loop.
        auto state = s;
        for (int i = done; i < longest; ++i)
            sample (state, i);
        s = state;

        if (color != nullptr)
            colorCurve (*color);
        if (warmth != nullptr)
            warmthEasing (*warmth);
        if (drive != nullptr)
            driveAndCeiling (*drive);
        ++step;
    }

    // After the block's last tile: the tiles still in flight through the steps they have left,
    // and the state stored.
    void finish() noexcept
    {
        while (step < numTiles + depth - 1)
        {
            startTile();
            finishTile (0);
        }
        home = s;
    }

    // The whole block at once, its samples as they are.
    void run() noexcept
    {
        for (int t = 0; t < numTiles; ++t)
        {
            startTile();
            finishTile (0);
        }
        finish();
    }

private:
    void sample (State& state, int i) noexcept
    {
        if (color != nullptr && i < color->count)
            colorBands (state, k, *color, i);
        if (warmth != nullptr && i < warmth->count)
        {
            colorHarmonics (state, k, *warmth, i);
            warmthPowers (state, k, *warmth, i);
        }
        if (drive != nullptr && i < drive->count)
        {
            warmthLift (state, k, *drive, i);
            driveLevel (state, k, *drive, i);
        }
    }

    Tile<numChannels>* inFlight (int stage) noexcept
    {
        const int index = step - stage;
        return index >= 0 && index < numTiles ? &tiles[index % depth] : nullptr;
    }

    State& home;
    State s;
    const Coefficients k;
    Smoother& glide;
    float previousWarmth;
    const int factor, numSamples, numTiles;
    float* channels[numChannels] {};

    Tile<numChannels> tiles[depth];
    Tile<numChannels>*color = nullptr, *warmth = nullptr, *drive = nullptr;
    int step = 0; // the newest tile's index in the block

    JUCE_DECLARE_NON_COPYABLE (Pipeline)
};
} // namespace orlenta::engine::tone_passes
