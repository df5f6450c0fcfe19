#pragma once

// The LV2 plug-in's port layout and the Turtle number form, shared by the plug-in, its description writer and the
// factory preset writer. Plain C++: no framework types.

#include "ParameterTable.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace vivoravi::lv2
{
/** Port indices. The parameter ports follow the parameter table, one input control port per parameter. */
enum Port : std::uint32_t
{
    audioInLeft = 0,
    audioInRight,
    audioOutLeft,
    audioOutRight,
    firstParameter,
    enabled = firstParameter + (std::uint32_t) params::count, // the host's bypass switch (lv2:enabled)
    latency,               // output: the plug-in's latency in samples
    gainReduction,         // output: the bass compressor's gain reduction, dB
    correlation,           // output: the output's correlation, -1 to +1
    outputPeakLeft,        // output: the block's output peak, dBFS
    outputPeakRight,
    numPorts
};

constexpr std::uint32_t portOf (params::Index parameter) noexcept { return firstParameter + (std::uint32_t) parameter; }

/** The lowest level the peak ports show, dBFS (silence reads as this). */
constexpr float peakFloorDb = -100.0f;

/** The LV2 version of the description (LV2 has no major version: the URI is the major version, so it stays the
    same from one release of the project to the next). The minor version is 2 x (100 x MAJOR + MINOR) and the micro
    version 2 x PATCH of the project's version MAJOR.MINOR.PATCH: both even, as LV2 marks a release, and the minor
    above 0 (a minor version 0 marks an experimental plug-in that hosts may hide). Every later project version has a
    larger pair, a new MAJOR or MINOR a larger minor version. MINOR stays below 100. */
struct Version
{
    std::uint32_t minor, micro;
};

constexpr Version versionOf (std::uint32_t major, std::uint32_t minor, std::uint32_t patch) noexcept
{
    return { 2u * (100u * major + minor), 2u * patch };
}

/** The label an LV2 preset carries for a preset of the panel: the same words, with "&" written as "and" and each run
    of spaces as one space. Several LV2 hosts show preset labels in menus that take "&" as the mark of a keyboard
    accelerator (Audacity, hosts built on Qt), so "Warm  &  Wide" would lose its ampersand there. */
inline std::string presetLabel (std::string_view panelName)
{
    std::string label;
    for (char c : panelName)
    {
        if (c == '&')
            label += "and";
        else if (c != ' ' || (! label.empty() && label.back() != ' '))
            label += c;
    }
    while (! label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

/** The shortest decimal text that reads back as the same float, always with a decimal point or an exponent, so
    that Turtle reads it as a decimal (xsd:decimal or xsd:double), never as an integer. */
inline std::string turtleNumber (float value)
{
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    std::string s (text, result.ptr);
    if (s.find_first_of (".eEn") == std::string::npos)
        s += ".0";
    return s;
}
} // namespace vivoravi::lv2
