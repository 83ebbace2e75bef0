#include "SpectrumCanvas.h"

#include <cmath>
#include <cstring>
#include <tuple>

void SpectrumCanvas::prepare (const juce::Image& backdrop, const Area& area, juce::Rectangle<float> areaBounds)
{
    const int w = backdrop.getWidth(), h = backdrop.getHeight();
    if (! picture.isValid() || picture.getWidth() != w || picture.getHeight() != h)
    {
        picture = juce::Image (juce::Image::RGB, w, h, false);
        coverage.assign ((size_t) (w * h), 0.0f);
        lineTop.assign ((size_t) w, h);
        lineBottom.assign ((size_t) w, 0);
        areaTop.assign ((size_t) w, (float) h);
    }

    // Below the curve every pixel is the backdrop under the gradient, whatever the curve does:
    // that picture is drawn once (by the framework, as it fills any shape) and copied from.
    const auto key = std::make_tuple (backdrop.getPixelData().get(), areaBounds, area.gradientTop,
                                      area.topColour.getARGB(), area.bottomColour.getARGB());
    if (key != shadedKey || ! shaded.isValid())
    {
        shaded = backdrop.createCopy();
        juce::Graphics layer (shaded);
        layer.addTransform (juce::AffineTransform::scale (scale));
        layer.setGradientFill (juce::ColourGradient (area.topColour, 0.0f, area.gradientTop, area.bottomColour, 0.0f,
                                                     areaBounds.getBottom(), false));
        layer.fillRect (areaBounds);
        shadedKey = key;
    }

    const juce::Image::BitmapData source (backdrop, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData destination (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        std::memcpy (destination.getLinePointer (y), source.getLinePointer (y), (size_t) (w * source.pixelStride));
}

// Below the curve the shaded backdrop, in the pixel the curve passes through the share of it
// that lies below the curve.
void SpectrumCanvas::fillArea (juce::Image::BitmapData& pixels, const float* xs, int numPoints, const Area& area,
                               juce::Rectangle<float> areaBounds)
{
    const int h = picture.getHeight();
    const int left = juce::jmax (0, juce::roundToInt (areaBounds.getX() * scale));
    const int right = juce::jmin (picture.getWidth(), juce::roundToInt (areaBounds.getRight() * scale));
    const int endRow = juce::jmin (h, juce::roundToInt (areaBounds.getBottom() * scale));

    int segment = 0;
    for (int px = left; px < right; ++px)
    {
        const float x = ((float) px + 0.5f) / scale;
        while (segment + 2 < numPoints && xs[segment + 1] < x)
            ++segment;
        const float x0 = xs[segment], x1 = xs[segment + 1];
        const float t = x1 > x0 ? juce::jlimit (0.0f, 1.0f, (x - x0) / (x1 - x0)) : 0.0f;
        const float y = (area.ys[segment] + t * (area.ys[segment + 1] - area.ys[segment])) * scale;
        areaTop[(size_t) px] = std::isfinite (y) ? juce::jlimit (0.0f, (float) endRow, y) : (float) endRow;
    }

    // Column by column, so only the pixels below the curve are visited.
    const juce::Image::BitmapData source (shaded, juce::Image::BitmapData::readOnly);
    for (int px = left; px < right; ++px)
    {
        const float top = areaTop[(size_t) px];
        const int boundary = (int) top;
        if (boundary >= endRow)
            continue;

        auto* to = pixels.getPixelPointer (px, boundary);
        const auto* from = source.getPixelPointer (px, boundary);
        const float share = (float) (boundary + 1) - top;
        for (int k = 0; k < 3; ++k)
            to[k] = (juce::uint8) juce::roundToInt ((float) to[k] + share * (float) (from[k] - to[k]));

        for (int py = boundary + 1; py < endRow; ++py)
        {
            to += pixels.lineStride;
            from += source.lineStride;
            std::memcpy (to, from, 3);
        }
    }
}

// Coverage of every pixel within reach of each segment: the pixel centre's distance d to the
// segment gives clamp(half width + 1/2 - d, 0, 1), the share of a pixel a straight edge at
// that distance covers; across segments the largest share wins, so joints and ends are round.
void SpectrumCanvas::rasterise (const float* xs, const float* ys, int numPoints, float lineWidth)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    const float reach = 0.5f * lineWidth * scale + 0.5f;

    for (int i = 0; i + 1 < numPoints; ++i)
    {
        const float x0 = xs[i] * scale, y0 = ys[i] * scale, x1 = xs[i + 1] * scale, y1 = ys[i + 1] * scale;
        if (! (std::isfinite (x0) && std::isfinite (y0) && std::isfinite (x1) && std::isfinite (y1)))
            continue;

        const float dx = x1 - x0, dy = y1 - y0;
        const float lengthSquared = dx * dx + dy * dy;
        const float inverseLengthSquared = lengthSquared > 1.0e-12f ? 1.0f / lengthSquared : 0.0f;

        const int left = juce::jmax (0, (int) std::floor (juce::jmin (x0, x1) - reach));
        const int right = juce::jmin (w - 1, (int) std::ceil (juce::jmax (x0, x1) + reach));
        const int top = juce::jmax (0, (int) std::floor (juce::jmin (y0, y1) - reach));
        const int bottom = juce::jmin (h - 1, (int) std::ceil (juce::jmax (y0, y1) + reach));

        for (int px = left; px <= right; ++px)
        {
            const float cx = (float) px + 0.5f - x0;
            float* column = coverage.data() + (size_t) px * (size_t) h;
            int firstRow = bottom + 1, lastRow = top - 1;

            for (int py = top; py <= bottom; ++py)
            {
                const float cy = (float) py + 0.5f - y0;
                const float t = juce::jlimit (0.0f, 1.0f, (cx * dx + cy * dy) * inverseLengthSquared);
                const float ex = cx - t * dx, ey = cy - t * dy;
                const float share = reach - std::sqrt (ex * ex + ey * ey);
                if (share <= 0.0f)
                    continue;

                column[py] = juce::jmax (column[py], juce::jmin (share, 1.0f));
                firstRow = juce::jmin (firstRow, py);
                lastRow = py;
            }

            if (firstRow <= lastRow)
            {
                lineTop[(size_t) px] = juce::jmin (lineTop[(size_t) px], firstRow);
                lineBottom[(size_t) px] = juce::jmax (lineBottom[(size_t) px], lastRow + 1);
            }
        }
    }
}

// Lays the current line over the picture, clearing its coverage for the next one.
void SpectrumCanvas::composite (juce::Image::BitmapData& pixels, juce::Colour colour)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    const auto source = colour.getPixelARGB();

    for (int px = 0; px < w; ++px)
    {
        float* column = coverage.data() + (size_t) px * (size_t) h;
        for (int py = lineTop[(size_t) px]; py < lineBottom[(size_t) px]; ++py)
        {
            if (column[py] > 0.0f)
            {
                auto pixel = source;
                pixel.multiplyAlpha (column[py]);
                reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (px, py))->blend (pixel);
                column[py] = 0.0f;
            }
        }
        lineTop[(size_t) px] = h;
        lineBottom[(size_t) px] = 0;
    }
}

void SpectrumCanvas::draw (juce::Graphics& g, const juce::Image& backdrop, int width, int height, const float* xs,
                           int numPoints, const Area& area, std::initializer_list<Line> lines)
{
    if (width <= 0 || height <= 0 || ! backdrop.isValid() || numPoints < 2)
        return;

    scale = (float) backdrop.getWidth() / (float) width;
    const auto areaBounds = juce::Rectangle<float>::leftTopRightBottom (xs[0], 0.0f, xs[numPoints - 1], area.bottom);
    prepare (backdrop, area, areaBounds);
    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
        fillArea (pixels, xs, numPoints, area, areaBounds);
        for (const auto& line : lines)
        {
            rasterise (xs, line.ys, numPoints, line.width);
            composite (pixels, line.colour);
        }
    }

    // Opaque, so the copy ignores whatever colour or opacity the context was left with.
    g.setOpacity (1.0f);
    g.drawImageTransformed (picture, juce::AffineTransform::scale ((float) width / (float) picture.getWidth(),
                                                                   (float) height / (float) picture.getHeight()));
}
