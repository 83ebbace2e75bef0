#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A picture of the parts of a component that only change with its size: gradients, hatching,
// grids and labels cost far more to draw than to copy, and the displays repaint up to sixty
// times a second. Rendered at the screen's pixel scale, so a cached picture is as sharp as
// drawing directly; drawn again only when the size or the scale changes, or on request.
class CachedPainting
{
public:
    // Draws the cached picture over the whole component, first rendering it with paintLayer
    // when it is missing or stale. `opaque` says paintLayer covers every pixel, which lets
    // the copy skip blending.
    void draw (juce::Graphics& g, int width, int height, bool opaque,
               const std::function<void (juce::Graphics&)>& paintLayer);

    // The picture itself, rendered first when it is missing or stale, for drawing that
    // composes it with more than a plain copy.
    const juce::Image& render (juce::Graphics& g, int width, int height, bool opaque,
                               const std::function<void (juce::Graphics&)>& paintLayer);

    void invalidate() noexcept { image = {}; }

    const juce::Image& picture() const noexcept { return image; }
    float pictureScale() const noexcept { return scale; }

private:
    juce::Image image;
    float scale = 1.0f;
};
