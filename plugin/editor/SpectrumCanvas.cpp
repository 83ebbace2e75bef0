#include "SpectrumCanvas.h"

#include "dsp/VectorClones.h"

#include <algorithm>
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
        const auto tiles = (size_t) ((w + columnsPerTile - 1) / columnsPerTile);
        tileLinesTop.assign (tiles, 0);
        tileLinesBottom.assign (tiles, h);
        tileDirtyTop.assign (tiles, 0);
        tileDirtyBottom.assign (tiles, h);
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
        std::fill (tileDirtyTop.begin(), tileDirtyTop.end(), 0);
        std::fill (tileDirtyBottom.begin(), tileDirtyBottom.end(), h);
    }
}

// The rows each strip of columns must be drawn on this frame: those the lines reach, give or
// take a row (whole-number conversions here are cheaper than rounding and only widen them).
void SpectrumCanvas::markLineRows (const float* xs, int numPoints, std::initializer_list<Line> lines)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    const int lastTile = (int) tileLinesTop.size() - 1;
    std::fill (tileLinesTop.begin(), tileLinesTop.end(), h);
    std::fill (tileLinesBottom.begin(), tileLinesBottom.end(), 0);
    const auto column = [w] (float x) { return (int) juce::jlimit (0.0f, (float) (w - 1), x); };
    const auto row = [h] (float y) { return (int) juce::jlimit (-1.0f, (float) h + 1.0f, y); };

    for (const auto& line : lines)
    {
        // A pixel beyond the half width covers the anti-aliased edge and rounding.
        const float reach = 0.5f * line.width * scale + 1.0f;
        for (int i = 0; i + 1 < numPoints; ++i)
        {
            const float x0 = xs[i] * scale, y0 = line.ys[i] * scale, x1 = xs[i + 1] * scale,
                        y1 = line.ys[i + 1] * scale;
            if (! (std::isfinite (x0) && std::isfinite (y0) && std::isfinite (x1) && std::isfinite (y1)))
                continue; // rasterise skips such segments too

            const int firstTile = column (juce::jmin (x0, x1) - reach) / columnsPerTile;
            const int endTile = juce::jmin (lastTile, column (juce::jmax (x0, x1) + reach) / columnsPerTile);
            const int top = juce::jmax (0, row (juce::jmin (y0, y1) - reach) - 1);
            const int bottom = juce::jmin (h, row (juce::jmax (y0, y1) + reach) + 1);
            for (int tile = firstTile; tile <= endTile; ++tile)
            {
                tileLinesTop[(size_t) tile] = juce::jmin (tileLinesTop[(size_t) tile], top);
                tileLinesBottom[(size_t) tile] = juce::jmax (tileLinesBottom[(size_t) tile], bottom);
            }
        }
    }
}

// Puts back the backdrop where the last frame or this one draws and lays the area over it.
// The picture is worked on in strips of columns: in each, only the rows between the highest
// and the lowest of the lines and the area's edge, this frame's and the last one's, can
// differ from what is already there. Rows below every column's edge in the strip are copied
// whole from the shaded backdrop, the rest column by column, the pixel the edge passes
// through getting the share of it that lies below the curve.
void SpectrumCanvas::fillArea (const juce::Image& backdrop, const float* xs, int numPoints, const Area& area,
                               juce::Rectangle<float> areaBounds)
{
    const int w = picture.getWidth(), h = picture.getHeight();
    const int left = juce::jmax (0, juce::roundToInt (areaBounds.getX() * scale));
    const int right = juce::jmin (w, juce::roundToInt (areaBounds.getRight() * scale));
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

    const juce::Image::BitmapData plain (backdrop, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData source (shaded, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);

    for (size_t tile = 0; tile < tileLinesTop.size(); ++tile)
    {
        const int firstColumn = (int) tile * columnsPerTile;
        const int endColumn = juce::jmin (w, firstColumn + columnsPerTile);
        const int areaFrom = juce::jmax (firstColumn, left), areaTo = juce::jmin (endColumn, right);

        int highestBoundary = endRow, lowestBoundary = -1;
        for (int px = areaFrom; px < areaTo; ++px)
        {
            highestBoundary = juce::jmin (highestBoundary, (int) areaTop[(size_t) px]);
            lowestBoundary = juce::jmax (lowestBoundary, (int) areaTop[(size_t) px]);
        }
        // A strip beside the plot has no area: its rows all come from the plain backdrop.
        const int fullyShadedFrom = lowestBoundary < 0 ? endRow : juce::jmin (endRow, lowestBoundary + 1);

        const int drawnTop = juce::jmin (tileLinesTop[tile], highestBoundary);
        const int drawnBottom = juce::jmin (h, juce::jmax (tileLinesBottom[tile], lowestBoundary + 1));
        const int restoreTop = juce::jmax (0, juce::jmin (tileDirtyTop[tile], drawnTop));
        const int restoreBottom = juce::jmax (tileDirtyBottom[tile], drawnBottom);
        tileDirtyTop[tile] = drawnTop;
        tileDirtyBottom[tile] = drawnBottom;

        const auto spanBytes = (size_t) ((endColumn - firstColumn) * pixels.pixelStride);
        for (int py = restoreTop; py < restoreBottom; ++py)
            std::memcpy (pixels.getPixelPointer (firstColumn, py),
                         (py >= fullyShadedFrom && py < endRow ? source : plain).getPixelPointer (firstColumn, py),
                         spanBytes);

        for (int px = areaFrom; px < areaTo; ++px)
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

        // Only columns whose centre lies within reach of the segment's horizontal extent: in
        // the others every pixel is farther away than that.
        const int left = juce::jmax (0, (int) std::ceil (juce::jmin (x0, x1) - reach - 0.5f));
        const int right = juce::jmin (w - 1, (int) std::floor (juce::jmax (x0, x1) + reach - 0.5f));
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
    const auto backdrop =
        anyBackdrop.getFormat() == juce::Image::RGB ? anyBackdrop : anyBackdrop.convertedToFormat (juce::Image::RGB);

    scale = (float) backdrop.getWidth() / (float) width;
    const auto areaBounds = juce::Rectangle<float>::leftTopRightBottom (xs[0], 0.0f, xs[numPoints - 1], area.bottom);
    prepare (backdrop, area, areaBounds);

    markLineRows (xs, numPoints, lines);
    fillArea (backdrop, xs, numPoints, area, areaBounds);

    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
        for (const auto& line : lines)
        {
            rasterise (xs, line.ys, numPoints, line.width);
            composite (pixels, line.colour);
        }
    }

    // Only the part inside the clip is handed over: the framework prepares the whole area of the
    // image it is given, however little of it the clip lets through. Opaque, so the copy
    // ignores whatever colour or opacity the context was left with.
    const auto toComponent = juce::AffineTransform::scale ((float) width / (float) picture.getWidth(),
                                                           (float) height / (float) picture.getHeight());
    const auto visible = (g.getClipBounds().toFloat().transformedBy (toComponent.inverted()))
                             .getSmallestIntegerContainer()
                             .getIntersection (picture.getBounds());
    if (visible.isEmpty())
        return;

    g.setOpacity (1.0f);
    g.drawImageTransformed (
        picture.getClippedImage (visible),
        juce::AffineTransform::translation ((float) visible.getX(), (float) visible.getY()).followedBy (toComponent));
}
