#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

// Rendering components and drawing calls into images, for pixel checks and for PNG
// snapshots a person can look at. Everything here is deterministic: no screen, no timers.
namespace ImageHelpers
{
// Paints the component (and its children) at the given pixel scale into an opaque image.
inline juce::Image renderComponent (juce::Component& component, float scale = 1.0f)
{
    const auto width = juce::roundToInt ((float) component.getWidth() * scale);
    const auto height = juce::roundToInt ((float) component.getHeight() * scale);
    juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

// Runs any drawing code on a fresh image, optionally on a solid background.
inline juce::Image renderDrawing (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                                  juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

// Where snapshots go: $ORLENTA_SNAPSHOT_DIR, else <build>/snapshots.
inline juce::File snapshotDirectory()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("ORLENTA_SNAPSHOT_DIR", {});
#ifdef ORLENTA_BINARY_DIR
    const juce::String fallback = juce::String (ORLENTA_BINARY_DIR) + "/snapshots";
#else
    const juce::String fallback = juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots").getFullPathName();
#endif
    const juce::File directory (fromEnvironment.isNotEmpty() ? fromEnvironment : fallback);
    directory.createDirectory();
    return directory;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

// Largest per-channel difference, alpha included.
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (
        std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
        std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

// Pixels of the area whose colour lies within tolerance of the given colour.
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;

    return count;
}

// The brightest pixel of an area: on text over a dark panel, the colour of a glyph's core.
inline juce::Colour brightestPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best;
    auto bestSum = -1;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto sum = (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue();

            if (sum > bestSum)
            {
                bestSum = sum;
                best = c;
            }
        }

    return best;
}
} // namespace ImageHelpers
