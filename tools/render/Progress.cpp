/*
 * Turns the latest batch figures into one text line and writes it over the previous one with
 * terminal escape codes. An update stores its figures, formats them for the current width and
 * writes only if the text differs or the bar was cleared. The remembered line and the visible flag
 * decide this together, and the destructor clears what is still drawn.
 */
#include "Progress.h"

#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
int terminalWidth()
{
    winsize size {};
    // A failed query or a width of 20 columns or less falls back to 80.
    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}
} // namespace

ProgressDisplay::ProgressDisplay (std::ostream& s, bool shouldDraw) : stream (s), enabled (shouldDraw) {}

ProgressDisplay::~ProgressDisplay() { clear(); }

bool ProgressDisplay::stderrIsTerminal() { return isatty (STDERR_FILENO) != 0; }

void ProgressDisplay::show (int filesFinished, int fileCount, const juce::StringArray& filesRunning, double newFraction)
{
    finished = filesFinished;
    count = fileCount;
    running = filesRunning;
    fraction = juce::jlimit (0.0, 1.0, newFraction);
    if (! enabled)
        return;

    // Drawn only when it changes, so a slow file does not flood a terminal's scrollback.
    const auto line = formatLine (terminalWidth());
    if (visible && line == lastLine)
        return;
    stream << "\r\033[2K" << line << std::flush;
    lastLine = line;
    visible = true;
}

void ProgressDisplay::clear()
{
    if (! enabled || ! visible)
        return;
    stream << "\r\033[2K" << std::flush;
    visible = false;
}

juce::String ProgressDisplay::formatLine (int width) const
{
    // Rounding down keeps 100% for a fraction of exactly 1; 0.999 still shows 99%.
    const auto percent = (int) std::floor (fraction * 100.0);
    const juce::String counter = "[" + juce::String (finished) + "/" + juce::String (count) + "] ";
    const juce::String tail = " " + juce::String (percent).paddedLeft (' ', 3) + "%";

    // The bar takes what is left after the counter, up to 32 characters of names and the tail.
    auto names = running.isEmpty() ? juce::String() : running[0];
    if (running.size() > 1)
        names << " +" << (running.size() - 1);
    if (names.length() > 32)
        names = names.substring (0, 31) + "~";
    // The 4 counts two spaces and two brackets, and the 1 leaves the last column free so the line
    // does not wrap. Width 60 with a 6-character counter, 8 of names and a 5-character tail gives
    // 60 - 1 - 6 - 8 - 5 - 4 = 36.
    const int barWidth = juce::jlimit (10, 50, width - 1 - counter.length() - names.length() - tail.length() - 4);
    const int filled = (int) std::round (fraction * barWidth);

    return counter + names + "  [" + juce::String::repeatedString ("#", filled)
           + juce::String::repeatedString ("-", barWidth - filled) + "]" + tail;
}
