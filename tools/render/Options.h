#pragma once

// Command line of vivoravi-render: one table of options, each with its value kind, help text and the
// field it fills. A new option is one more row in the table (Options.cpp).

#include "RenderJob.h"

namespace vivoravi::render
{
enum class Mode
{
    single,   // INPUT OUTPUT
    batch,    // --out-dir DIR INPUT...
    analyze,  // --analyze [SECONDS] INPUT
    plotOnly  // --plot / --plot-data / --save-state without any input
};

struct Options
{
    Mode mode = Mode::single;
    RenderSettings settings;
    bool analyze = false;
    int analyzeSeconds = 0; // 0: the processor's default duration
    juce::String outDir;    // batch output folder as given
    int jobs = 0;           // 0: one per core
    juce::String plotPath, plotDataPath;
    juce::String statePath, saveStatePath; // --state, --save-state as given
    juce::StringArray positional;
};

struct ParsedArguments
{
    Options options;
    bool help = false;  // --help or -h: `usage` holds the text, nothing else was read
    juce::String usage;
    juce::String error; // one line; empty when the arguments were accepted
};

/** The arguments as main() receives them (without the program name), each checked to be UTF-8 before the
    framework converts it: its conversion of invalid UTF-8 writes past the end of the text it makes. Returns "" with
    the arguments in `args`, or a one-line reason naming the argument that is not UTF-8. */
juce::String readArguments (int count, const char* const* arguments, juce::StringArray& args);

/** Parses the arguments (without the program name) and returns what was found or wrong; never exits, never
    throws. An argument "--" ends the options: every later one is an INPUT or OUTPUT path. */
ParsedArguments tryParseArguments (const juce::StringArray& args);

/** tryParseArguments for main(): bad arguments end the process with a one-line error and status 2; --help prints
    the usage text and exits with 0. */
Options parseArguments (const juce::StringArray& args);

/** Prints "vivoravi-render: error: MESSAGE" on stderr and exits with status 2. */
[[noreturn]] void fail (const juce::String& message);

/** True for a character device or FIFO (/dev/null, a pipe): written in place, whatever its name. */
bool isDeviceOrFifo (const juce::String& path);

/** True when `path` is the file the standard output goes to (/dev/stdout, or the pipe or file it names). */
bool isStandardOutput (const juce::String& path);

/** Prints "vivoravi-render: warning: MESSAGE" on stderr. */
void warn (const juce::String& message);
} // namespace vivoravi::render
