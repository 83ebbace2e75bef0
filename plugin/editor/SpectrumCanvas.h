#pragma once

#include <juce_graphics/juce_graphics.h>

#include <tuple>
#include <vector>

// The moving part of the spectrum display in one picture: the cached backdrop, the shaded area
// under the processed curve and the two curves as lines with rounded joints and ends, composed
// in memory and copied to the screen once per frame.
//
// The display redraws two 640-point curves thirty times a second. Through the framework that
// meant copying the backdrop, filling the area path with a gradient and stroking both curves:
// outlines of every segment and joint, scan-converted, several passes over the same pixels,
// most of the open editor's cost. Here the backdrop rows are copied, the area is filled column
// by column, and each line pixel's coverage comes straight from its distance to the nearest
// segment (full within the half width, fading to nothing over one pixel beyond it), which is
// what a round-jointed, round-capped stroke covers; only pixels near a segment are visited.
class SpectrumCanvas
{
public:
    struct Line
    {
        const float* ys;
        float width;
        juce::Colour colour;
    };

    // The area below the curve through (xs, ys) down to `bottom`, shaded from `topColour` at
    // `gradientTop` to `bottomColour` at `bottom` (a vertical linear gradient).
    struct Area
    {
        const float* ys;
        float gradientTop, bottom;
        juce::Colour topColour, bottomColour;
    };

    // Composes and draws the picture over the whole component. `backdrop` is an opaque picture
    // of the component at the screen's pixel scale (best in RGB, which is copied as it is);
    // points are in component coordinates.
    void draw (juce::Graphics& g, const juce::Image& backdrop, int width, int height, const float* xs, int numPoints,
               const Area& area, std::initializer_list<Line> lines);

private:
    void prepare (const juce::Image& backdrop, const Area& area, juce::Rectangle<float> areaBounds);
    void markLineRows (const float* xs, int numPoints, std::initializer_list<Line> lines);
    void fillArea (const juce::Image& backdrop, const float* xs, int numPoints, const Area& area,
                   juce::Rectangle<float> areaBounds);
    void rasterise (const float* xs, const float* ys, int numPoints, float lineWidth);
    void composite (juce::Image::BitmapData& pixels, juce::Colour colour);

    static constexpr int rowsPerBlock = 8;    // rows the rasteriser works on at once
    static constexpr int columnsPerTile = 32; // width of the strips the backdrop is restored in

    juce::Image picture, shaded; // shaded: the backdrop with the whole area's gradient over it
    std::tuple<const void*, juce::Rectangle<float>, float, juce::uint32, juce::uint32> shadedKey {};
    float scale = 1.0f;
    std::vector<float> coverage;                    // one line's coverage, column by column, cleared as composited
    std::vector<int> lineTop, lineBottom;           // the rows of the current line in each column
    std::vector<float> areaTop;                     // where the area starts in each column
    std::vector<int> tileLinesTop, tileLinesBottom; // per strip of columns: the rows this frame's lines reach
    std::vector<int> tileDirtyTop, tileDirtyBottom; // and the rows the last frame drew on
};
