#pragma once

// The plug-in's parameters, written out once. Each row of VIVORAVI_PARAMETERS below says everything about one
// parameter: its position in the host's order, identifier, name, range, step, default, kind and unit; where the
// A/B comparison slots keep it and what the factory presets do with it; and the field of the engine's per-block
// settings it becomes, with the conversion. The parameter layout, the engine's BlockSettings (BlockSettings.h),
// the slots, the presets, the LV2 ports, the editor's snapshots and the manual's lists are all derived from it.
// Plain C++: no framework types.

#include <array>
#include <cstddef>
#include <string_view>

// One row per parameter, in the host's order: the host's parameter indices, the LV2 ports and saved projects
// follow it, so rows are never reordered and a new parameter is appended.
//
// index    the name of its position (params::Index)
// id       identifier: the host's parameter ID, the LV2 port symbol, the name in saved documents and in --set
// name     the name hosts show
// minimum, maximum, step, default: real values (linear ranges)
// kind     real (a continuous value with a step), choice (Harmonics Mode: an index into harmonicsModeChoices) or
//          toggle (off 0, on 1)
// unit     of the real value: "dB", "%" or "Hz"; empty for Mid-Hi Tune (a 0 to 1 position), choices and switches
// slot     its position in a saved A/B slot, which is part of the saved document (-1: in no slot)
// role     setting: held by the A/B slots; a factory preset sets it to the preset's value, else to the default
//          monitor: held by the A/B slots; every preset switches it back to its default, after the settings
//          bypass: the host's bypass switch; neither the slots nor the presets touch it
// field    the member of vivoravi::BlockSettings the engine reads
// form     how the real value becomes that member (BlockSettings.h): gain (dB to linear), fraction (% / 100),
//          hertz (as it is), tune (0..1 to 22 kHz..1.1 kHz), flag (on at 0.5 and above)
// clang-format off
#define VIVORAVI_PARAMETERS(X) \
/*   index            id                 name                   minimum maximum step  default kind    unit  slot role     field              form     */ \
   X(input,           "input",           "Input",                 -20,      6, 0.01,    0,   real,   "dB",  0, setting, inputGain,         gain)     \
   X(drive,           "drive",           "Harmonics Drive",         0,    100, 0.01,    0,   real,   "%",   1, setting, harmonicDrive,     fraction) \
   X(bassAmount,      "bassamount",      "Bass Sound",           -100,    100, 0.01,    0,   real,   "%",   2, setting, bassAmount,        fraction) \
   X(bassComp,        "basscomp",        "Bass Comp",               0,    100, 0.01,    8,   real,   "%",   3, setting, bassCompression,   fraction) \
   X(clarityFreq,     "clarityfreq",     "Mid-Hi Tune",             0,      1, 0.01, 0.54,   real,   "",    4, setting, tuneFrequency,     tune)     \
   X(clarity,         "clarity",         "Process",                 0,    100, 0.01,   20,   real,   "%",   5, setting, process,           fraction) \
   X(midFocus,        "midfocus",        "Focus Mid",               0,    100, 0.01,    0,   real,   "%",   6, setting, focus,             fraction) \
   X(airFreq,         "airfreq",         "LC-EQ Frequency",      2000,  20000,    1, 9500,   real,   "Hz",  7, setting, lcEqFrequency,     hertz)    \
   X(air,             "air",             "Intensity",               0,    100, 0.01,   10,   real,   "%",   8, setting, intensity,         fraction) \
   X(harmonicsMode,   "harmonicsmode",   "Harmonics Mode",          0,      1,    1,    0,   choice, "",   10, setting, harmonicsEven,     flag)     \
   X(harmonicsAmount, "harmonicsamount", "Harmonics Amount",        0,    100, 0.01,    0,   real,   "%",  11, setting, harmonicsAmount,   fraction) \
   X(width,           "width",           "Stereo Expander",         0,    100, 0.01,   12,   real,   "%",   9, setting, width,             fraction) \
   X(monoBass,        "monobass",        "Mono Bass Frequency",    20,    250,    1,  100,   real,   "Hz", 12, setting, monoBassFrequency, hertz)    \
   X(monoBassOn,      "monobasson",      "Mono Maker",              0,      1,    1,    0,   toggle, "",   13, setting, monoMakerOn,       flag)     \
   X(monoBassSolo,    "monobassolo",     "Mono Maker Solo",         0,      1,    1,    0,   toggle, "",   14, monitor, monoMakerSolo,     flag)     \
   X(output,          "output",          "Output Gain",           -24,     24, 0.01,    0,   real,   "dB", 15, setting, outputGain,        gain)     \
   X(mix,             "mix",             "Dry / Wet",               0,    100, 0.01,  100,   real,   "%",  16, setting, mix,               fraction) \
   X(outputDrive,     "outputdrive",     "Output Drive",            0,    100, 0.01,    0,   real,   "%",  17, setting, outputDrive,       fraction) \
   X(ceiling,         "ceiling",         "Soft Ceiling",          -12,      0,  0.1,    0,   real,   "dB", 18, setting, ceilingGain,       gain)     \
   X(oversample,      "oversample",      "High Quality 4x",         0,      1,    1,    0,   toggle, "",   19, setting, oversampling,      flag)     \
   X(bypass,          "bypass",          "Bypass",                  0,      1,    1,    0,   toggle, "",   -1, bypass,  bypassed,          flag)
// clang-format on

namespace vivoravi::params
{
enum class Kind
{
    real,    // a continuous value with a step
    choice,  // an index into a list of names (Harmonics Mode: "Odd", "Even")
    toggle   // off (0) or on (1)
};

/** What the A/B slots and the factory presets do with a parameter (the role column above). */
enum class Role
{
    setting,
    monitor,
    bypass
};

struct Parameter
{
    std::string_view id;
    std::string_view name;
    float minimum, maximum, step, defaultValue;
    Kind kind;
    std::string_view unit;
    int slot;
    Role role;
};

/** Positions in the table, which is the host's order. */
enum Index : int
{
#define VIVORAVI_INDEX(index, id, name, minimum, maximum, step, defaultValue, kind, unit, slot, role, field, form) index,
    VIVORAVI_PARAMETERS (VIVORAVI_INDEX)
#undef VIVORAVI_INDEX
    count
};

constexpr std::array<Parameter, count> table { {
#define VIVORAVI_ROW(index, id, name, minimum, maximum, step, defaultValue, kind, unit, slot, role, field, form) \
    { id, name, static_cast<float> (minimum), static_cast<float> (maximum), static_cast<float> (step), static_cast<float> (defaultValue), \
      Kind::kind, unit, slot, Role::role },
    VIVORAVI_PARAMETERS (VIVORAVI_ROW)
#undef VIVORAVI_ROW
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

/** How many parameters an A/B slot holds: every one with a slot position. */
constexpr int numSlotParameters = [] {
    int n = 0;
    for (const auto& p : table)
        n += p.slot >= 0 ? 1 : 0;
    return n;
}();

/** The parameters of an A/B slot in slot order, the order of the saved slot's attributes. */
constexpr std::array<Index, numSlotParameters> slotOrder() noexcept
{
    std::array<Index, numSlotParameters> order {};
    for (int i = 0; i < count; ++i)
        if (table[(std::size_t) i].slot >= 0 && table[(std::size_t) i].slot < numSlotParameters)
            order[(std::size_t) table[(std::size_t) i].slot] = (Index) i;
    return order;
}

/** The identifiers of slotOrder(). */
constexpr std::array<const char*, numSlotParameters> slotIdentifiers() noexcept
{
    std::array<const char*, numSlotParameters> ids {};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = idOf (slotOrder()[i]);
    return ids;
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

/** The table holds together: identifiers are distinct, each default lies in its range, the slot positions number
    0 to numSlotParameters - 1 once each and are given to exactly the parameters that are not the bypass switch,
    and there is one bypass switch. */
constexpr bool tableIsConsistent() noexcept
{
    if (! isOrderingOfTable (identifiers()))
        return false;
    int bypassSwitches = 0;
    for (const auto& p : table)
    {
        if (p.defaultValue < p.minimum || p.defaultValue > p.maximum || ! (p.step > 0.0f))
            return false;
        if ((p.slot < 0) != (p.role == Role::bypass) || p.slot >= numSlotParameters)
            return false;
        bypassSwitches += p.role == Role::bypass ? 1 : 0;
        for (const auto& q : table)
            if (&p != &q && p.slot >= 0 && p.slot == q.slot)
                return false;
    }
    return bypassSwitches == 1;
}
static_assert (tableIsConsistent());
} // namespace vivoravi::params
