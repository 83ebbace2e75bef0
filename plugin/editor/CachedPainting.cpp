/*
 * Keeps one image at physical pixel density. Drawing goes through render, which rebuilds the image
 * only when its pixel size or scale no longer fits, then stretches it back to logical size.
 * Changed content alone goes unnoticed until the image is invalidated.
 */
#include "CachedPainting.h"

const juce::Image& CachedPainting::render (juce::Graphics& g, int width, int height, bool opaque,
                                           const std::function<void (juce::Graphics&)>& paintLayer)
{
    if (width <= 0 || height <= 0)
    {
        image = {};
        return image;
    }

    const auto wantedScale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto imageWidth = juce::roundToInt ((float) width * wantedScale);
    const auto imageHeight = juce::roundToInt ((float) height * wantedScale);

    // The scale is compared as well because rounding can hide a change: a width of 10 gives 10
    // pixels at both 1.0 and 1.04.
    if (image.isNull() || image.getWidth() != imageWidth || image.getHeight() != imageHeight
        || std::abs (scale - wantedScale) > 0.001f)
    {
        // An opaque image is not cleared first, so paintLayer must fill it completely.
        image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, imageWidth, imageHeight, ! opaque);
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (wantedScale));
        paintLayer (layer);
        scale = wantedScale;
    }

    return image;
}

void CachedPainting::draw (juce::Graphics& g, int width, int height, bool opaque,
                           const std::function<void (juce::Graphics&)>& paintLayer)
{
    if (! render (g, width, height, opaque, paintLayer).isValid() || g.getClipBounds().isEmpty())
        return;

    // Dividing by the rounded image size keeps the edges exact: 101 wide at scale 1.25 gives 126
    // pixels, and 101/126 brings them back to 101.
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) width / (float) image.getWidth(),
                                                                 (float) height / (float) image.getHeight()));
}
