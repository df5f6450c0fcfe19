// Value read-outs of the fifteen knobs.

#include "PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
struct FormatCase
{
    const char* paramId;
    double value;
    const char* expected;
};

const FormatCase formatCases[] = {
    // Worked examples.
    { "input", -3.456, "-3.5 dB" },
    { "input", -0.04, "0.0 dB" },
    { "clarityfreq", 0.54, "4.4 kHz" },
    { "clarityfreq", 1.0, "1.1 kHz" },
    { "airfreq", 9500, "9.5 kHz" },
    { "monobass", 100, "100 Hz" },
    { "bassamount", -37.5, "SOFT  37.5" },
    { "bassamount", 0.3, "0" },
    { "bassamount", 25, "TIGHT  25" },
    { "basscomp", 8, "8 %" },
    // Negative zero never shows, on either gain knob.
    { "output", -0.0, "0.0 dB" },
    { "output", -0.049, "0.0 dB" },
    { "input", 0.04, "0.0 dB" },
    // Ends of the gain ranges.
    { "input", 6, "6.0 dB" },
    { "output", -24, "-24.0 dB" },
    { "output", 23.96, "24.0 dB" },
    // Mid-Hi Tune runs 22 kHz to 1.1 kHz and clamps outside 0..1.
    { "clarityfreq", 0.0, "22.0 kHz" },
    { "clarityfreq", -0.5, "22.0 kHz" },
    { "clarityfreq", 1.7, "1.1 kHz" },
    // Hz below 1 kHz, kHz from 1 kHz on.
    { "monobass", 20, "20 Hz" },
    { "monobass", 250, "250 Hz" },
    { "airfreq", 999.4, "999 Hz" },
    { "airfreq", 1000, "1.0 kHz" },
    { "airfreq", 2000, "2.0 kHz" },
    { "airfreq", 20000, "20.0 kHz" },
    // Integer rounding is half to even.
    { "mix", 12.5, "12 %" },
    { "mix", 13.5, "14 %" },
    { "width", 0.5, "0 %" },
    { "drive", 100, "100 %" },
    { "harmonicsamount", 99.6, "100 %" },
    { "clarity", 20, "20 %" },
    { "midfocus", 0, "0 %" },
    { "air", 10, "10 %" },
    { "outputdrive", 42.49, "42 %" },
    { "monobass", 100.5, "100 Hz" },
    { "monobass", 101.5, "102 Hz" },
    // Bass Sound: neutral below 0.5 either way, general notation of the magnitude otherwise.
    { "bassamount", -0.4, "0" },
    { "bassamount", -0.5, "SOFT  0.5" },
    { "bassamount", 0.5, "TIGHT  0.5" },
    { "bassamount", 12.345678, "TIGHT  12.3457" },
    { "bassamount", 100, "TIGHT  100" },
    { "bassamount", -100, "SOFT  100" },
};
} // namespace

TEST (KnobFormat, EveryRowOfTheTable)
{
    for (const auto& c : formatCases)
        EXPECT_EQ (vivoravi::formatKnobValue (c.paramId, c.value), juce::String (c.expected))
            << c.paramId << " at " << c.value;
}

TEST (KnobFormat, EveryKnobHasItsOwnFormat)
{
    // A mid-range value of each knob formats with that knob's unit (no knob falls through to a default).
    const std::pair<const char*, const char*> units[] = {
        { "input", " dB" }, { "output", " dB" }, { "clarityfreq", " kHz" }, { "airfreq", " kHz" },
        { "monobass", " Hz" }, { "width", " %" }, { "mix", " %" }, { "harmonicsamount", " %" },
        { "basscomp", " %" }, { "clarity", " %" }, { "midfocus", " %" }, { "air", " %" },
        { "outputdrive", " %" }, { "drive", " %" }
    };
    for (const auto& [id, unit] : units)
    {
        const double v = juce::String (id) == "clarityfreq" ? 0.5 : juce::String (id) == "airfreq" ? 5000.0 : 50.0;
        EXPECT_TRUE (vivoravi::formatKnobValue (id, v).endsWith (unit)) << id;
    }
    EXPECT_TRUE (vivoravi::formatKnobValue ("bassamount", 50.0).startsWith ("TIGHT  "));
}
