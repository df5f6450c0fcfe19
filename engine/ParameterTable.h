#pragma once

// The plug-in's parameters, written out once: identifier, name, range, step, default, kind and unit, in the
// order the host sees them. Everything else that lists parameters (the parameter layout, the engine's per-block
// settings, the comparison slots, the factory presets, the editor) is derived from this table or checked
// against it at compile time. Plain C++: no framework types.

#include <array>
#include <cstddef>
#include <string_view>

namespace vivoravi::params
{
enum class Kind
{
    real,    // a continuous value with a step
    choice,  // an index into a list of names (Harmonics Mode: "Odd", "Even")
    toggle   // off (0) or on (1)
};

struct Parameter
{
    std::string_view id;
    std::string_view name;
    float minimum, maximum, step, defaultValue;
    Kind kind;
    std::string_view unit; // of the real value: "dB", "%" or "Hz"; empty for Mid-Hi Tune (a 0 to 1 position), choices and switches
};

/** Positions in the table, which is the host's order. */
enum Index : int
{
    input, drive, bassAmount, bassComp, clarityFreq, clarity, midFocus, airFreq, air, harmonicsMode,
    harmonicsAmount, width, monoBass, monoBassOn, monoBassSolo, output, mix, outputDrive, ceiling, oversample,
    bypass, count
};

constexpr std::array<Parameter, count> table { {
    { "input",           "Input",               -20.0f,    6.0f, 0.01f,    0.0f, Kind::real,   "dB" },
    { "drive",           "Harmonics Drive",       0.0f,  100.0f, 0.01f,    0.0f, Kind::real,   "%" },
    { "bassamount",      "Bass Sound",         -100.0f,  100.0f, 0.01f,    0.0f, Kind::real,   "%" },
    { "basscomp",        "Bass Comp",             0.0f,  100.0f, 0.01f,    8.0f, Kind::real,   "%" },
    { "clarityfreq",     "Mid-Hi Tune",           0.0f,    1.0f, 0.01f,   0.54f, Kind::real,   "" },
    { "clarity",         "Process",               0.0f,  100.0f, 0.01f,   20.0f, Kind::real,   "%" },
    { "midfocus",        "Focus Mid",             0.0f,  100.0f, 0.01f,    0.0f, Kind::real,   "%" },
    { "airfreq",         "LC-EQ Frequency",    2000.0f, 20000.0f, 1.0f, 9500.0f, Kind::real,   "Hz" },
    { "air",             "Intensity",             0.0f,  100.0f, 0.01f,   10.0f, Kind::real,   "%" },
    { "harmonicsmode",   "Harmonics Mode",        0.0f,    1.0f,  1.0f,    0.0f, Kind::choice, "" },
    { "harmonicsamount", "Harmonics Amount",      0.0f,  100.0f, 0.01f,    0.0f, Kind::real,   "%" },
    { "width",           "Stereo Expander",       0.0f,  100.0f, 0.01f,   12.0f, Kind::real,   "%" },
    { "monobass",        "Mono Bass Frequency",  20.0f,  250.0f,  1.0f,  100.0f, Kind::real,   "Hz" },
    { "monobasson",      "Mono Maker",            0.0f,    1.0f,  1.0f,    0.0f, Kind::toggle, "" },
    { "monobassolo",     "Mono Maker Solo",       0.0f,    1.0f,  1.0f,    0.0f, Kind::toggle, "" },
    { "output",          "Output Gain",         -24.0f,   24.0f, 0.01f,    0.0f, Kind::real,   "dB" },
    { "mix",             "Dry / Wet",             0.0f,  100.0f, 0.01f,  100.0f, Kind::real,   "%" },
    { "outputdrive",     "Output Drive",          0.0f,  100.0f, 0.01f,    0.0f, Kind::real,   "%" },
    { "ceiling",         "Soft Ceiling",        -12.0f,    0.0f,  0.1f,    0.0f, Kind::real,   "dB" },
    { "oversample",      "High Quality 4x",       0.0f,    1.0f,  1.0f,    0.0f, Kind::toggle, "" },
    { "bypass",          "Bypass",                0.0f,    1.0f,  1.0f,    0.0f, Kind::toggle, "" },
} };

/** The names of the choices of Harmonics Mode, index 0 first. */
constexpr std::array<std::string_view, 2> harmonicsModeChoices { "Odd", "Even" };

/** The table position of an identifier, or count when there is none. */
constexpr int indexOf (std::string_view id) noexcept
{
    for (int i = 0; i < count; ++i)
        if (table[(std::size_t) i].id == id)
            return i;
    return count;
}

constexpr const char* idOf (Index i) noexcept { return table[(std::size_t) i].id.data(); }

/** The identifiers in table order. */
constexpr std::array<const char*, count> identifiers() noexcept
{
    std::array<const char*, count> ids {};
    for (std::size_t i = 0; i < table.size(); ++i)
        ids[i] = table[i].id.data();
    return ids;
}

/** A value for every parameter, in table order, as real (unnormalised) values. */
using Values = std::array<float, count>;

constexpr Values defaultValues() noexcept
{
    Values v {};
    for (std::size_t i = 0; i < table.size(); ++i)
        v[i] = table[i].defaultValue;
    return v;
}

template <std::size_t n>
constexpr bool contains (const std::array<const char*, n>& ids, std::string_view id) noexcept
{
    for (const char* entry : ids)
        if (id == entry)
            return true;
    return false;
}

/** True when every identifier of an ordering names a parameter and none appears twice. */
template <std::size_t n>
constexpr bool isOrderingOfTable (const std::array<const char*, n>& ids) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        if (indexOf (ids[i]) == count)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (std::string_view (ids[i]) == ids[j])
                return false;
    }
    return true;
}
} // namespace vivoravi::params
