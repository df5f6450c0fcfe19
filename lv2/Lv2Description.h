#pragma once

// The LV2 plug-in's port layout and the Turtle number form, shared by the plug-in, its description writer and the
// factory preset writer. Plain C++: no framework types.

#include "ParameterTable.h"

#include <charconv>
#include <cstdint>
#include <string>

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
