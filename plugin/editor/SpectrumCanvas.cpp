#include "SpectrumCanvas.h"

#include "engine/VectorClones.h"

#include <cmath>
#include <cstring>
#include <tuple>

void SpectrumCanvas::prepare (const juce::Image& backdrop, const Area& area, juce::Rectangle<float> areaBounds)
{
    const int w = backdrop.getWidth(), h = backdrop.getHeight();
    if (! picture.isValid() || picture.getWidth() != w || picture.getHeight() != h)
    {
        picture = juce::Image (juce::Image::RGB, w, h, false);
        coverage.assign ((size_t) (w * h + rowsPerBlock), 0.0f);
        lineTop.assign ((size_t) w, h);
        lineBottom.assign ((size_t) w, 0);
        areaTop.assign ((size_t) w, (float) h);
        touchedTop = 0;
        touchedBottom = h;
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
        touchedTop = 0;
        touchedBottom = h;
    }
}

// Restores the rows the last frame drew on and lays the area over them: rows below every
// column's curve are copied whole from the shaded backdrop, the rest column by column, the
// pixel the curve passes through getting the share of it that lies below the curve.
void SpectrumCanvas::fillArea (const juce::Image& backdrop, const float* xs, int numPoints, const Area& area,
                               juce::Rectangle<float> areaBounds, int linesTop, int linesBottom)
{
    const int h = picture.getHeight();
    const int left = juce::jmax (0, juce::roundToInt (areaBounds.getX() * scale));
    const int right = juce::jmin (picture.getWidth(), juce::roundToInt (areaBounds.getRight() * scale));
    const int endRow = juce::jmin (h, juce::roundToInt (areaBounds.getBottom() * scale));

    int highestBoundary = endRow, lowestBoundary = 0;
    int segment = 0;
    for (int px = left; px < right; ++px)
    {
        const float x = ((float) px + 0.5f) / scale;
        while (segment + 2 < numPoints && xs[segment + 1] < x)
            ++segment;
        const float x0 = xs[segment], x1 = xs[segment + 1];
        const float t = x1 > x0 ? juce::jlimit (0.0f, 1.0f, (x - x0) / (x1 - x0)) : 0.0f;
        const float y = (area.ys[segment] + t * (area.ys[segment + 1] - area.ys[segment])) * scale;
        const float top = std::isfinite (y) ? juce::jlimit (0.0f, (float) endRow, y) : (float) endRow;
        areaTop[(size_t) px] = top;
        highestBoundary = juce::jmin (highestBoundary, (int) top);
        lowestBoundary = juce::jmax (lowestBoundary, (int) top);
    }
    const int fullyShadedFrom = juce::jmin (endRow, lowestBoundary + 1);

    const int restoreTop = juce::jmin (touchedTop, juce::jmin (highestBoundary, linesTop));
    const int restoreBottom = juce::jlimit (0, h, juce::jmax (touchedBottom, juce::jmax (endRow, linesBottom)));
    touchedTop = juce::jmax (0, juce::jmin (highestBoundary, linesTop));
    touchedBottom = juce::jmin (h, juce::jmax (endRow, linesBottom));

    const juce::Image::BitmapData plain (backdrop, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData source (shaded, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
    const auto rowBytes = (size_t) (picture.getWidth() * pixels.pixelStride);
    for (int py = juce::jmax (0, restoreTop); py < restoreBottom; ++py)
        std::memcpy (pixels.getLinePointer (py),
                     (py >= fullyShadedFrom && py < endRow ? source : plain).getLinePointer (py), rowBytes);

    for (int px = left; px < right; ++px)
    {
        const float top = areaTop[(size_t) px];
        const int boundary = (int) top;
        if (boundary >= fullyShadedFrom)
            continue;

        auto* to = pixels.getPixelPointer (px, boundary);
        const auto* from = source.getPixelPointer (px, boundary);
        const float share = (float) (boundary + 1) - top;
        for (int k = 0; k < 3; ++k)
            to[k] = (juce::uint8) juce::roundToInt ((float) to[k] + share * (float) (from[k] - to[k]));

        for (int py = boundary + 1; py < fullyShadedFrom; ++py)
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
ORLENTA_VECTOR_CLONES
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

        const float slope = std::abs (dx) > 1.0e-6f ? dy / dx : 0.0f;

        for (int px = left; px <= right; ++px)
        {
            const float cx = (float) px + 0.5f - x0;
            float* column = coverage.data() + (size_t) px * (size_t) h;

            // Rows this column can reach: the segment's heights within one reach of the
            // column's centre, widened by the reach; a steep segment spans its whole height.
            int rowFrom = top, rowTo = bottom;
            if (std::abs (dx) > 1.0e-6f)
            {
                const float from = juce::jlimit (juce::jmin (0.0f, dx), juce::jmax (0.0f, dx), cx - reach);
                const float to = juce::jlimit (juce::jmin (0.0f, dx), juce::jmax (0.0f, dx), cx + reach);
                const float ya = y0 + slope * from, yb = y0 + slope * to;
                rowFrom = juce::jmax (top, (int) std::floor (juce::jmin (ya, yb) - reach));
                rowTo = juce::jmin (bottom, (int) std::ceil (juce::jmax (ya, yb) + reach));
            }

            // Eight rows at a time, branch-free: the block is one or two SIMD registers wide,
            // without the lead-in and tail loops a variable row count costs, and a column
            // rarely needs more than eight. A pixel out of reach gets a negative share and a
            // row past rowTo a zero one, neither of which the maximum keeps (coverage is never
            // negative); the buffer's padding lets the last column's block run past its end.
            for (int blockTop = rowFrom; blockTop <= rowTo; blockTop += rowsPerBlock)
            {
                float* rows = column + blockTop;
                for (int k = 0; k < rowsPerBlock; ++k)
                {
                    const float cy = (float) (blockTop + k) + 0.5f - y0;
                    const float t = juce::jlimit (0.0f, 1.0f, (cx * dx + cy * dy) * inverseLengthSquared);
                    const float ex = cx - t * dx, ey = cy - t * dy;
                    const float share = juce::jmin (reach - std::sqrt (ex * ex + ey * ey), 1.0f);
                    rows[k] = juce::jmax (rows[k], blockTop + k <= rowTo ? share : 0.0f);
                }
            }

            if (rowFrom <= rowTo)
            {
                lineTop[(size_t) px] = juce::jmin (lineTop[(size_t) px], rowFrom);
                lineBottom[(size_t) px] = juce::jmax (lineBottom[(size_t) px], rowTo + 1);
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

void SpectrumCanvas::draw (juce::Graphics& g, const juce::Image& anyBackdrop, int width, int height, const float* xs,
                           int numPoints, const Area& area, std::initializer_list<Line> lines)
{
    if (width <= 0 || height <= 0 || ! anyBackdrop.isValid() || numPoints < 2)
        return;

    // The picture is composed in 24-bit pixels, copied row by row from the backdrop; an opaque
    // cached painting already is one, anything else is converted.
    const auto backdrop = anyBackdrop.getFormat() == juce::Image::RGB ? anyBackdrop
                                                                       : anyBackdrop.convertedToFormat (juce::Image::RGB);

    scale = (float) backdrop.getWidth() / (float) width;
    const auto areaBounds = juce::Rectangle<float>::leftTopRightBottom (xs[0], 0.0f, xs[numPoints - 1], area.bottom);
    prepare (backdrop, area, areaBounds);

    // The rows the lines can reach this frame.
    float highest = area.bottom, lowest = 0.0f, widest = 0.0f;
    for (const auto& line : lines)
    {
        widest = juce::jmax (widest, line.width);
        for (int i = 0; i < numPoints; ++i)
            if (std::isfinite (line.ys[i]))
            {
                highest = juce::jmin (highest, line.ys[i]);
                lowest = juce::jmax (lowest, line.ys[i]);
            }
    }
    const float reach = 0.5f * widest * scale + 1.5f;
    fillArea (backdrop, xs, numPoints, area, areaBounds, (int) std::floor (highest * scale - reach),
              (int) std::ceil (lowest * scale + reach));

    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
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
