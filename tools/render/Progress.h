#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

// A one-line progress bar for a run over several files, redrawn in place on a terminal: the
// files finished, those in progress and the share of the whole batch done. When the stream
// is not a terminal (a log, a pipe, CI) it stays silent, so logs hold only the reports.
class ProgressDisplay
{
public:
    ProgressDisplay (std::ostream& stream, bool enabled);
    ~ProgressDisplay();

    // True when the standard error stream is a terminal.
    static bool stderrIsTerminal();

    void show (int filesFinished, int fileCount, const juce::StringArray& filesRunning, double fraction);

    // Removes the bar so that other text can be printed; the next update draws it again.
    void clear();

    // The line as it would be drawn, for a given width in characters.
    juce::String formatLine (int width) const;

private:
    std::ostream& stream;
    const bool enabled;
    int finished = 0, count = 0;
    juce::StringArray running;
    double fraction = 0.0;
    bool visible = false;
    juce::String lastLine;
};
