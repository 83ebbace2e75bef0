/*
 * Draws one run as a single image and saves it as a PNG. writeRunPlot tests the target first, has
 * drawRunPlot build the whole image in memory, encodes it to a temporary file and only then
 * replaces the target. drawRunPlot divides the image by fixed margins and shares, then draws the
 * header, three panels and the time labels. The panels and the labels share one Canvas, whose plot
 * area and duration turn a time into the same x everywhere. A panel function calls Canvas::panel
 * before drawing its data, because that call paints the background and returns the rectangle the
 * data must fit.
 */
#include "RunPlot.h"

#include "Interrupt.h"
#include "OutputFiles.h"

#include "editor/LentraLookAndFeel.h"

namespace
{
using Rect = juce::Rectangle<float>;

// The editor's palette, so the picture looks like the product; the bands get three hues of
// their own that stay apart on the dark background.
const juce::Colour bandColours[3] = { juce::Colour (0xFFE8A33D), palette::accent, juce::Colour (0xFF5FB4D6) };
// Shares its index with bandColours and with the reductionDb and upwardDb arrays of a frame, so
// all of them must keep the same band order.
const char* bandNames[3] = { "LOW", "MID", "HIGH" };

// The step sets the precision: 7.5 s reads "7.5 s" with a step of 0.5 but has no decimals from a
// step of 1 up. 75 s reads "1:15".
juce::String formatTime (double seconds, double step)
{
    // Testing the step as well makes the label at zero read "0:00" when the grid runs in whole
    // minutes.
    if (seconds >= 60.0 || step >= 60.0)
    {
        const auto minutes = (int) (seconds / 60.0);
        return juce::String (minutes) + ":"
               + juce::String ((int) std::round (seconds - minutes * 60.0)).paddedLeft ('0', 2);
    }
    return juce::String (seconds, step < 1.0 ? 1 : 0) + " s";
}

juce::String formatLevel (double value, const char* unit)
{
    // Any value that is not finite prints as "-inf". trimEnd removes the space left over when the
    // unit is empty, as it is for the "before" figure in the header.
    return ((std::isfinite (value) ? juce::String (value, 1) : juce::String ("-inf")) + " " + unit).trimEnd();
}

// Picks the smallest listed step that keeps grid lines at least 90 pixels apart. For 12 s across
// 1480 pixels, 0.5 s gives about 62 pixels and is rejected, while 1 s gives about 123 and is
// taken. The lower limit on seconds prevents a division by zero.
double niceTimeStep (double seconds, float width)
{
    for (double step : { 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1200.0 })
        if (width * step / juce::jmax (1.0e-3, seconds) >= 90.0)
            return step;
    // For programmes too long for the list, this step is used even if its lines come closer than
    // 90 pixels.
    return 1800.0;
}

// Holds the Graphics by reference, so it must not outlive it, and its const methods still draw.
// The duration must be above zero because xForTime divides by it.
struct Canvas
{
    juce::Graphics& g;
    Rect plotArea; // the horizontal extent shared by all panels
    double seconds;

    // Does not clamp: a time past the end lands to the right of the plot area. With the default
    // width, 6 s of 12 s gives 92 + 0.5 * 1480 = 832.
    float xForTime (double t) const { return plotArea.getX() + (float) (t / seconds) * plotArea.getWidth(); }

    // A panel with a title and a legend in its top strip; returns the area for the data,
    // spanning the shared horizontal extent.
    Rect panel (Rect area, const juce::String& title,
                std::initializer_list<std::pair<juce::String, juce::Colour>> legendEntries) const
    {
        g.setColour (palette::deckBottom);
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (palette::controlEdge);
        g.drawRoundedRectangle (area, 6.0f, 1.0f);

        // removeFromTop also shortens the local area, so the content rectangle below starts under
        // this strip.
        auto strip = area.removeFromTop (30.0f).reduced (16.0f, 0.0f);
        g.setColour (palette::textMuted);
        g.setFont (uiFont (15.0f, FontRole::caption, 0.1f));
        g.drawText (title, strip, juce::Justification::centredLeft);

        g.setFont (uiFont (14.0f, FontRole::label));
        float right = strip.getRight();
        // Entries are placed from the right edge inwards, so the list is walked backwards to make
        // it read in the given order. Each one takes its text width plus 40 pixels: 20 for the
        // colour swatch and its gap, 20 to separate it from its neighbour.
        for (auto it = std::rbegin (legendEntries); it != std::rend (legendEntries); ++it)
        {
            const float w = getTextWidth (g.getCurrentFont(), it->first);
            g.setColour (palette::textPrimary);
            g.drawText (it->first, Rect (right - w, strip.getY(), w, strip.getHeight()),
                        juce::Justification::centredLeft);
            g.setColour (it->second);
            g.fillRoundedRectangle (Rect (right - w - 20.0f, strip.getCentreY() - 4.0f, 14.0f, 8.0f), 2.0f);
            right -= w + 40.0f;
        }

        // The x extent comes from plotArea and not from the panel, which is wider. The height
        // leaves 4 pixels above the data and 10 below.
        const auto content = Rect (plotArea.getX(), area.getY() + 4.0f, plotArea.getWidth(), area.getHeight() - 14.0f);

        // Vertical time grid, the same in every panel so events line up by eye.
        const double step = niceTimeStep (seconds, plotArea.getWidth());
        g.setColour (palette::deckHighlight.withAlpha (0.35f));
        // Starts one step in and stops short of the end, so neither edge gets a line. The small
        // margin absorbs the rounding error that repeated addition builds up.
        for (double t = step; t < seconds - 1.0e-9; t += step)
            g.drawVerticalLine ((int) xForTime (t), content.getY(), content.getBottom());
        return content;
    }

    // y is the centre of the label. The text is right-aligned and ends 8 pixels left of the plot
    // area, so the left margin must leave room for it.
    void axisLabel (float y, const juce::String& text) const
    {
        g.setColour (palette::textMuted);
        g.setFont (uiFont (13.0f, FontRole::label));
        g.drawText (text, Rect (plotArea.getX() - 64.0f, y - 8.0f, 56.0f, 16.0f), juce::Justification::centredRight);
    }
};

// Mirrored min/max envelope of all channels, one column per pixel.
juce::Path envelopePath (const WaveformEnvelope& envelope, juce::int64 n, Rect area)
{
    juce::Path path;
    const int columns = juce::jmax (1, (int) area.getWidth());
    std::vector<float> top ((size_t) columns), bottom ((size_t) columns);
    for (int x = 0; x < columns; ++x)
    {
        // Each column ends where the next begins, so no sample is skipped: 10 samples in 4 columns
        // start at 0, 2, 5 and 7. The product is 64-bit, which keeps long programmes from
        // overflowing.
        const auto start = n * x / columns;
        // With fewer samples than columns the plain division could give an empty range, so each
        // column covers at least one sample and neighbours may show the same one. Only a programme
        // of length zero yields an empty range.
        const auto end = juce::jmin (n, juce::jmax (start + 1, n * (x + 1) / columns));
        const auto range = envelope.over (start, end);
        // Values beyond full scale are held at the edge of the area so they cannot draw into the
        // next panel. The subtraction is there because y grows downwards.
        top[(size_t) x] = area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.high) * area.getHeight() * 0.5f;
        bottom[(size_t) x] = area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.low) * area.getHeight() * 0.5f;
    }
    // Runs left to right along the maxima and back along the minima, which gives one closed
    // outline that can be either filled or stroked.
    path.startNewSubPath (area.getX(), top[0]);
    for (int x = 1; x < columns; ++x)
        path.lineTo (area.getX() + (float) x, top[(size_t) x]);
    for (int x = columns - 1; x >= 0; --x)
        path.lineTo (area.getX() + (float) x, bottom[(size_t) x]);
    path.closeSubPath();
    return path;
}

void drawHeader (juce::Graphics& g, Rect area, const RunPlotData& data)
{
    auto top = area.removeFromTop (40.0f);
    const auto titleFont = uiFont (34.0f, FontRole::title, 0.06f);
    g.setColour (palette::accent);
    g.setFont (titleFont);
    g.drawText ("ORLENTA", top, juce::Justification::centredLeft);
    // Measured with the same font the name was drawn in, so the title and subtitle start clear of
    // it.
    top.removeFromLeft (getTextWidth (titleFont, "ORLENTA") + 24.0f);

    g.setColour (palette::textBright);
    g.setFont (uiFont (20.0f, FontRole::bodyBold));
    g.drawText (data.title, top.removeFromTop (24.0f).translated (0.0f, 2.0f), juce::Justification::centredLeft, true);
    g.setColour (palette::textMuted);
    g.setFont (uiFont (14.0f, FontRole::body));
    g.drawText (data.subtitle, top.translated (0.0f, 1.0f), juce::Justification::centredLeft, true);

    // Only the second figure carries the unit. The separator goes through CharPointer_UTF8 because
    // juce::String expects plain ASCII from a bare char pointer.
    const auto change = [] (double before, double after, const char* unit) {
        return formatLevel (before, "") + juce::String (juce::CharPointer_UTF8 ("  \xe2\x86\x92  "))
               + formatLevel (after, unit);
    };
    const auto& in = data.loudnessIn;
    const auto& out = data.loudnessOut;
    const std::pair<juce::String, juce::String> figures[] = {
        { "INTEGRATED", change (in.integratedLufs, out.integratedLufs, "LUFS") },
        { "LOUDNESS RANGE", change (in.loudnessRangeLu, out.loudnessRangeLu, "LU") },
        { "TRUE PEAK", change (in.truePeakDbtp, out.truePeakDbtp, "dBTP") },
        { "LENGTH", formatTime ((double) data.numSamples / data.sampleRate, 0.1) + " at "
                        + juce::String (data.sampleRate / 1000.0, 1) + " kHz" },
    };

    auto row = area.removeFromTop (48.0f).translated (0.0f, 8.0f);
    const auto labelFont = uiFont (13.0f, FontRole::caption, 0.1f);
    const auto valueFont = uiFont (18.0f, FontRole::bodyBold);
    for (const auto& [label, value] : figures)
    {
        // The wider of label and value decides the box width. The extra 30 pixels match the 15
        // taken off each side when the text is drawn.
        const float w = juce::jmax (getTextWidth (labelFont, label), getTextWidth (valueFont, value)) + 30.0f;
        auto pill = row.removeFromLeft (w);
        row.removeFromLeft (12.0f);
        g.setColour (palette::raised);
        g.fillRoundedRectangle (pill, 6.0f);
        g.setColour (palette::textMuted);
        g.setFont (labelFont);
        g.drawText (label, pill.reduced (15.0f, 5.0f), juce::Justification::topLeft);
        g.setColour (palette::textBright);
        g.setFont (valueFont);
        g.drawText (value, pill.reduced (15.0f, 4.0f), juce::Justification::bottomLeft);
    }
}

void drawWaveforms (const Canvas& canvas, Rect area, const RunPlotData& data)
{
    auto& g = canvas.g;
    const auto plot =
        canvas.panel (area, "WAVEFORM", { { "input", palette::textBright }, { "output", palette::accent } });

    g.setColour (palette::deckHighlight.withAlpha (0.7f));
    g.drawHorizontalLine ((int) plot.getCentreY(), plot.getX(), plot.getRight());
    // Lines are drawn on both sides of the centre but labelled only above it. A level of 0.5 gives
    // 20 * log10 (0.5), about -6.02, and is labelled -6 dB; 1.0 is 0 dB at the edge.
    for (float level : { 0.5f, 1.0f })
    {
        g.setColour (palette::deckHighlight.withAlpha (0.3f));
        for (float sign : { -1.0f, 1.0f })
            g.drawHorizontalLine ((int) (plot.getCentreY() - sign * level * plot.getHeight() * 0.5f), plot.getX(),
                                  plot.getRight());
        canvas.axisLabel (plot.getCentreY() - level * plot.getHeight() * 0.5f,
                          juce::String (juce::roundToInt (20.0 * std::log10 (level))) + " dB");
    }

    // The output filled, the input as an outline over it: both stay visible whichever is louder.
    g.setColour (palette::accent.withAlpha (0.85f));
    g.fillPath (envelopePath (data.output, data.numSamples, plot));
    g.setColour (palette::textBright.withAlpha (0.7f));
    g.strokePath (envelopePath (data.input, data.numSamples, plot), juce::PathStrokeType (1.0f));
}

void drawBandMeters (const Canvas& canvas, Rect area, const BandMeterTrace& trace)
{
    auto& g = canvas.g;

    // One shared scale for all six meters, so the bands compare directly.
    float largest = 0.0f;
    for (const auto& frame : trace.frames())
        for (size_t b = 0; b < 3; ++b)
            largest = juce::jmax (largest, frame.reductionDb[b], frame.upwardDb[b]);
    // Rounds up to a multiple of 3 dB, and never below 3, so a quiet run still has a usable scale
    // and no division by zero follows. A largest value of 7.2 gives 9.
    const float range = juce::jmax (3.0f, 3.0f * std::ceil (largest / 3.0f));

    const auto content = canvas.panel (area,
                                       "BAND GAIN  (lanes span " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb1"))
                                           + juce::String (juce::roundToInt (range)) + " dB)",
                                       { { "upward gain (above the line)", palette::textPrimary.withAlpha (0.45f) },
                                         { "gain reduction (below)", palette::textPrimary } });

    const float laneHeight = content.getHeight() / 3.0f;
    const auto& frames = trace.frames();
    // Band 0 takes the top lane and band 2 the bottom one.
    for (size_t b = 0; b < 3; ++b)
    {
        const auto lane = content.withY (content.getY() + laneHeight * (float) b).withHeight (laneHeight);
        const float zero = lane.getCentreY();
        // Pixels per dB. The 3 pixels held back keep a full-range peak off the border of the next
        // lane.
        const float scale = (lane.getHeight() * 0.5f - 3.0f) / range;

        if (b > 0)
        {
            g.setColour (palette::frameEdge);
            g.drawHorizontalLine ((int) lane.getY(), lane.getX(), lane.getRight());
        }
        g.setColour (palette::deckHighlight.withAlpha (0.7f));
        g.drawHorizontalLine ((int) zero, lane.getX(), lane.getRight());

        g.setColour (bandColours[b]);
        g.setFont (uiFont (14.0f, FontRole::caption, 0.1f));
        g.drawText (bandNames[b], Rect (lane.getX() - 64.0f, zero - 8.0f, 56.0f, 16.0f),
                    juce::Justification::centredRight);

        // Both paths start and end on the zero line, so each fill covers just the area between
        // curve and line. Reduction is a positive number here and is added to y, which makes it
        // hang downwards.
        juce::Path upward, reduction;
        upward.startNewSubPath (lane.getX(), zero);
        reduction.startNewSubPath (lane.getX(), zero);
        const double frameSeconds = trace.frameSeconds();
        for (size_t f = 0; f < frames.size(); ++f)
        {
            // The half places each value at the middle of the time its frame covers.
            const float x = canvas.xForTime (((double) f + 0.5) * frameSeconds);
            upward.lineTo (x, zero - juce::jmin (range, frames[f].upwardDb[b]) * scale);
            reduction.lineTo (x, zero + juce::jmin (range, frames[f].reductionDb[b]) * scale);
        }
        upward.lineTo (lane.getRight(), zero);
        reduction.lineTo (lane.getRight(), zero);
        upward.closeSubPath();
        reduction.closeSubPath();

        g.setColour (bandColours[b].withAlpha (0.3f));
        g.fillPath (upward);
        g.setColour (bandColours[b].withAlpha (0.85f));
        g.fillPath (reduction);
    }
}

void drawLoudness (const Canvas& canvas, Rect area, const RunPlotData& data)
{
    auto& g = canvas.g;
    const auto plot = canvas.panel (area, "LOUDNESS  (LUFS)",
                                    { { "input short-term", palette::textBright },
                                      { "output short-term", palette::accentBright },
                                      { "integrated (dashed)", palette::textMuted } });

    // The scale fits the programme: from a little above its loudest moment down to below
    // its quietest short-term reading, at least 18 LU and at most 48 LU.
    float loudest = -120.0f, quietest = 0.0f;
    for (const auto* loudness : { &data.loudnessIn, &data.loudnessOut })
    {
        // The top follows the momentary values, which are drawn too and can peak above the
        // short-term ones. Short-term readings of -70 or lower, including minus infinity, are left
        // out so that silence does not stretch the scale downwards.
        for (auto v : loudness->momentaryLufs)
            loudest = juce::jmax (loudest, v);
        for (auto v : loudness->shortTermLufs)
            if (v > -70.0f)
                quietest = juce::jmin (quietest, v);
    }
    // With a loudest value of -9.5 and a quietest of -31, top is -6 and bottom is -36. With
    // silence throughout, loudest is raised to -60 and quietest stays 0, so the scale becomes -57
    // to -75.
    const float top = 3.0f * std::ceil ((juce::jmax (loudest, -60.0f) + 2.0f) / 3.0f);
    const float bottom = juce::jlimit (top - 48.0f, top - 18.0f, 6.0f * std::floor ((quietest - 3.0f) / 6.0f));
    // Clamping comes before the arithmetic, so a reading of minus infinity lies on the bottom edge
    // and does not put an infinite coordinate into a path.
    const auto yFor = [&] (double lufs) {
        return plot.getBottom()
               - (float) ((juce::jlimit ((double) bottom, (double) top, lufs) - bottom) / (top - bottom))
                     * plot.getHeight();
    };

    // Begins at the first multiple of 6 inside the scale, since a clamped bottom need not be one:
    // from -75 the first line is at -72.
    for (float level = 6.0f * std::ceil (bottom / 6.0f); level <= top; level += 6.0f)
    {
        g.setColour (palette::deckHighlight.withAlpha (0.3f));
        g.drawHorizontalLine ((int) yFor (level), plot.getX(), plot.getRight());
        canvas.axisLabel (yFor (level), juce::String (juce::roundToInt (level)));
    }

    const double step = 0.1; // the curves hold one value per 100 ms
    const auto curvePath = [&] (const std::vector<float>& curve) {
        juce::Path path;
        for (size_t i = 0; i < curve.size(); ++i)
        {
            // Value i is placed at the end of its 100 ms step, so the first one sits at 0.1 s and
            // not at zero.
            const auto point = juce::Point<float> (canvas.xForTime ((double) (i + 1) * step), yFor (curve[i]));
            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        return path;
    };

    const std::pair<const LoudnessMeasurement*, juce::Colour> series[] = {
        { &data.loudnessIn, palette::textBright }, { &data.loudnessOut, palette::accentBright }
    };
    // Both momentary curves are drawn before either short-term curve, so the thin, faint lines
    // never cover the thick ones.
    for (const auto& [loudness, colour] : series)
    {
        g.setColour (colour.withAlpha (0.25f));
        g.strokePath (curvePath (loudness->momentaryLufs), juce::PathStrokeType (1.0f));
    }
    for (const auto& [loudness, colour] : series)
    {
        g.setColour (colour.withAlpha (0.9f));
        g.strokePath (curvePath (loudness->shortTermLufs), juce::PathStrokeType (2.2f, juce::PathStrokeType::curved));
        // Without this test an integrated level of minus infinity would be clamped to the bottom
        // edge and look like a real reading.
        if (std::isfinite (loudness->integratedLufs))
        {
            const float y = yFor (loudness->integratedLufs);
            const float dashes[] = { 6.0f, 5.0f };
            juce::Path line, dashed;
            line.startNewSubPath (plot.getX(), y);
            line.lineTo (plot.getRight(), y);
            // createDashedStroke returns the outlines of the dashes, 6 pixels on and 5 off, which
            // is why the result is filled and not stroked.
            juce::PathStrokeType (1.2f).createDashedStroke (dashed, line, dashes, 2);
            g.fillPath (dashed);
        }
    }
}

void drawTimeAxis (const Canvas& canvas, float y)
{
    auto& g = canvas.g;
    // Must use the same duration and width as Canvas::panel, or the labels would no longer stand
    // under the grid lines.
    const double step = niceTimeStep (canvas.seconds, canvas.plotArea.getWidth());
    g.setColour (palette::textMuted);
    g.setFont (uiFont (13.0f, FontRole::label));
    // Unlike the grid, the labels include zero and the end; the margin keeps rounding from
    // dropping a label that falls exactly on the end.
    for (double t = 0.0; t <= canvas.seconds + 1.0e-9; t += step)
        g.drawText (formatTime (t, step), Rect (canvas.xForTime (t) - 40.0f, y, 80.0f, 16.0f),
                    juce::Justification::centred);
}
} // namespace

juce::Image drawRunPlot (const RunPlotData& data, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (palette::frame);

    const float w = (float) width, h = (float) height;
    const float left = 92.0f, right = 28.0f;
    // An empty programme is given a length of 1 ms, which keeps xForTime and the grid loops well
    // defined.
    const Canvas canvas { g, Rect (left, 0.0f, w - left - right, h),
                          juce::jmax (1.0e-3, (double) data.numSamples / juce::jmax (1.0, data.sampleRate)) };

    drawHeader (g, Rect (28.0f, 18.0f, w - 56.0f, 96.0f), data);

    // Shares of the height below the header: waveform, band meters, loudness, time axis.
    const float top = 126.0f, gap = 14.0f, axis = 30.0f;
    // What remains after the header, the two gaps and the time axis. The three shares add up to 1,
    // so changing one means changing another. At the default height this is 806 pixels, split into
    // about 242, 306 and 258.
    const float usable = h - top - axis - 2.0f * gap - 10.0f;
    const auto waveform = Rect (20.0f, top, w - 40.0f, usable * 0.3f);
    const auto bands = Rect (20.0f, waveform.getBottom() + gap, w - 40.0f, usable * 0.38f);
    const auto loudness = Rect (20.0f, bands.getBottom() + gap, w - 40.0f, usable * 0.32f);

    drawWaveforms (canvas, waveform, data);
    drawBandMeters (canvas, bands, data.bands);
    drawLoudness (canvas, loudness, data);
    drawTimeAxis (canvas, loudness.getBottom() + 8.0f);
    return image;
}

juce::String writeRunPlot (const juce::File& file, const RunPlotData& data)
{
    // Both tests come before the drawing, so an unusable target costs no work and gets a specific
    // message.
    if (! file.getParentDirectory().isDirectory())
        return "cannot write the plot '" + file.getFullPathName() + "': no such folder";
    // Tested explicitly because the target is replaced and not opened for writing, so a read-only
    // flag need not make a later step fail.
    if (OutputFiles::isReadOnly (file))
        return "cannot write the plot '" + file.getFullPathName() + "': it is read-only, so it is left as it is";

    const auto image = drawRunPlot (data);
    const Interrupt::TemporaryOutput temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the replacement below; an open file cannot be
        // moved on some platforms.
        auto stream = temporary.getFile().createOutputStream();
        juce::PNGImageFormat png;
        if (stream == nullptr || ! png.writeImageToStream (image, *stream))
            return "cannot write the plot '" + file.getFullPathName() + "'";
        // The stream buffers its writes, so a full disk may show only when the rest is flushed.
        // The status is read after that, while the error can still be returned.
        stream->flush();
        if (stream->getStatus().failed())
            return "cannot write the plot '" + file.getFullPathName() + "': " + stream->getStatus().getErrorMessage();
    }
    // The first step that touches the target: every earlier return leaves an existing picture as
    // it was.
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot write the plot '" + file.getFullPathName() + "': could not replace the file";
    return {};
}
