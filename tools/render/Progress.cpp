#include "Progress.h"

#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
int terminalWidth()
{
    winsize size {};
    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}
} // namespace

ProgressDisplay::ProgressDisplay (std::ostream& s, bool shouldDraw) : stream (s), enabled (shouldDraw) {}

ProgressDisplay::~ProgressDisplay() { clear(); }

bool ProgressDisplay::stderrIsTerminal() { return isatty (STDERR_FILENO) != 0; }

void ProgressDisplay::startFile (int index, int count, const juce::String& name)
{
    fileIndex = index;
    fileCount = count;
    fileName = name;
    status = {};
    fraction = 0.0;
    lastPercent = -1;
    draw (true);
}

void ProgressDisplay::setFraction (double newFraction)
{
    fraction = juce::jlimit (0.0, 1.0, newFraction);
    draw (false);
}

void ProgressDisplay::setStatus (const juce::String& newStatus)
{
    status = newStatus;
    draw (true);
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
    const auto percent = (int) std::floor (fraction * 100.0);
    const juce::String counter = "[" + juce::String (fileIndex) + "/" + juce::String (fileCount) + "] ";
    const juce::String tail =
        status.isNotEmpty() ? " " + status : " " + juce::String (percent).paddedLeft (' ', 3) + "%";

    // The bar takes what is left after the counter, a name of up to 32 characters and the tail.
    auto name = fileName;
    if (name.length() > 32)
        name = name.substring (0, 31) + "~";
    const int barWidth = juce::jlimit (10, 50, width - 1 - counter.length() - name.length() - tail.length() - 4);
    const int filled = (int) std::round (fraction * barWidth);

    return counter + name + "  [" + juce::String::repeatedString ("#", filled)
           + juce::String::repeatedString ("-", barWidth - filled) + "]" + tail;
}

void ProgressDisplay::draw (bool force)
{
    if (! enabled)
        return;

    // Redraw at most ten times a second, or when the percentage moves.
    const auto now = juce::Time::getMillisecondCounter();
    const auto percent = (int) std::floor (fraction * 100.0);
    if (! force && percent == lastPercent && now - lastDrawMs < 100)
        return;
    lastDrawMs = now;
    lastPercent = percent;

    stream << "\r\033[2K" << formatLine (terminalWidth()) << std::flush;
    visible = true;
}
