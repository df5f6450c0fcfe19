#pragma once

// The command-line fuzz target's input encoding and its check of what the parser returns, shared by the fuzz
// target (tests/fuzz/options_fuzzer.cpp) and the replay of its kept corpus in the test suite. No GoogleTest here.

#include "render/Options.h"

#include <string>
#include <vector>
#include <sys/stat.h>

namespace vivoravi::test
{
/** The parser's answer for an argument vector from fuzz bytes: split at every zero byte into at most 64 arguments
    (so any argv a shell can pass is reachable), read as main() reads them. An argument that is not UTF-8 is an
    error before parsing, as in main(). */
inline vivoravi::render::ParsedArguments parseArgumentBytes (const uint8_t* data, size_t size)
{
    std::vector<std::string> words (1);
    for (size_t i = 0; i < size && words.size() <= 64; ++i)
    {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += (char) data[i];
    }
    if (words.size() > 64)
        words.resize (64);
    std::vector<const char*> argv;
    for (const auto& w : words)
        argv.push_back (w.c_str());

    juce::StringArray args;
    vivoravi::render::ParsedArguments parsed;
    parsed.error = vivoravi::render::readArguments ((int) argv.size(), argv.data(), args);
    if (parsed.error.isEmpty())
        parsed = vivoravi::render::tryParseArguments (args);
    return parsed;
}

/** Why the parser's answer is not one the renderer can act on as it was read (a mode without its paths, a value
    a parameter would not hold, an output that may replace a file of another kind), or "". */
inline juce::String faultOfParsedArguments (const vivoravi::render::ParsedArguments& parsed)
{
    using namespace vivoravi::render;
    if (parsed.help)
        return parsed.usage.isEmpty() ? "help without the usage text" : "";
    if (parsed.error.isNotEmpty())
        return {};

    const auto& o = parsed.options;
    const int paths = o.positional.size();
    switch (o.mode)
    {
        case Mode::single:   if (paths != 2 || o.positional[1].endsWithChar ('/')) return "single render without two paths"; break;
        case Mode::analyze:  if (paths != 1) return "analysis without one input"; break;
        case Mode::batch:    if (paths < 1 || o.outDir.isEmpty()) return "batch without inputs or folder"; break;
        case Mode::plotOnly: if (paths != 0) return "plot-only mode with paths"; break;
    }
    for (const auto& [id, value] : o.settings.sets)
    {
        const int index = vivoravi::params::indexOf (id.toStdString());
        if (index == vivoravi::params::count || vivoravi::state::faultOf (index, value) != vivoravi::state::ValueFault::none)
            return "accepted --set " + id + "=" + juce::String (value);
    }
    if (o.settings.blockSize < 1 || o.jobs < 0 || o.jobs > 256 || o.analyzeSeconds < 0 || o.analyzeSeconds > 8
        || o.settings.preset < 0 || o.settings.preset > 4)
        return "a number outside its range";
    for (const auto& [path, extension] : { std::pair { o.plotPath, ".png" }, std::pair { o.plotDataPath, ".csv" },
                                           std::pair { o.saveStatePath, ".vstpreset" } })
    {
        struct stat st {};
        const bool deviceOrFifo = ::stat (path.toRawUTF8(), &st) == 0 && (S_ISCHR (st.st_mode) || S_ISFIFO (st.st_mode));
        if (path.isNotEmpty() && (path.endsWithChar ('/') || ! (path.endsWithIgnoreCase (extension) || deviceOrFifo)))
            return "accepted an output named " + path;
    }
    return {};
}
} // namespace vivoravi::test
