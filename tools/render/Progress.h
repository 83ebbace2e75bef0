#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

// A one-line progress bar for runs over several files, redrawn in place on a terminal.
// When the stream is not a terminal (a log, a pipe, CI) it stays silent, so logs hold only
// the reports.
class ProgressDisplay
{
public:
    ProgressDisplay (std::ostream& stream, bool enabled);
    ~ProgressDisplay();

    // True when the standard error stream is a terminal.
    static bool stderrIsTerminal();

    void startFile (int index, int count, const juce::String& name);
    void setFraction (double fraction);
    void setStatus (const juce::String& status); // e.g. "measuring", "writing"

    // Removes the bar so that other text can be printed; the next update draws it again.
    void clear();

    // The line as it would be drawn, for a given width in characters.
    juce::String formatLine (int width) const;

private:
    void draw (bool force);

    std::ostream& stream;
    const bool enabled;
    int fileIndex = 0, fileCount = 0;
    juce::String fileName, status;
    double fraction = 0.0;
    bool visible = false;
    juce::uint32 lastDrawMs = 0;
    int lastPercent = -1;
};
