/*
 * Checks the processor's outward frame. It compares the parameter set, in order, against a fixed
 * table of IDs, names, ranges, defaults and default texts. It also checks step snapping and choice
 * texts, the reported identity and single program, which bus layouts are accepted, how
 * prepareToPlay clamps bad rate and block values, and that latency does not change with the
 * oversampling switch, the rate or the block size. Each test builds its own processor, so no state
 * carries from one check to the next.
 */
#include <gtest/gtest.h>
#include "TestHelpers.h"

using namespace vivoravi::test;

namespace
{
// One expected parameter; defaultText is what getCurrentValueAsText shows at the default, e.g.
// "Odd" or "Off" for the two-state ones.
struct ParamRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* defaultText;
};

// Rows are in the order the processor must return its parameters: the test indexes this table and
// getParameters() with the same i, so reordering either side breaks every later row. Row 20 must
// be the bypass parameter.
const ParamRow paramTable[] = {
    { "input", "Input", -20, 6, 0, "0.00" },
    { "drive", "Harmonics Drive", 0, 100, 0, "0.00" },
    { "bassamount", "Bass Sound", -100, 100, 0, "0.00" },
    { "basscomp", "Bass Comp", 0, 100, 8, "8.00" },
    { "clarityfreq", "Mid-Hi Tune", 0, 1, 0.54f, "0.54" },
    { "clarity", "Process", 0, 100, 20, "20.00" },
    { "midfocus", "Focus Mid", 0, 100, 0, "0.00" },
    { "airfreq", "LC-EQ Frequency", 2000, 20000, 9500, "9500" },
    { "air", "Intensity", 0, 100, 10, "10.00" },
    { "harmonicsmode", "Harmonics Mode", 0, 1, 0, "Odd" },
    { "harmonicsamount", "Harmonics Amount", 0, 100, 0, "0.00" },
    { "width", "Stereo Expander", 0, 100, 12, "12.00" },
    { "monobass", "Mono Bass Frequency", 20, 250, 100, "100" },
    { "monobasson", "Mono Maker", 0, 1, 0, "Off" },
    { "monobassolo", "Mono Maker Solo", 0, 1, 0, "Off" },
    { "output", "Output Gain", -24, 24, 0, "0.00" },
    { "mix", "Dry / Wet", 0, 100, 100, "100.00" },
    { "outputdrive", "Output Drive", 0, 100, 0, "0.00" },
    { "ceiling", "Soft Ceiling", -12, 0, 0, "0.0" },
    { "oversample", "High Quality 4x", 0, 1, 0, "Off" },
    { "bypass", "Bypass", 0, 1, 0, "Off" },
};
} // namespace

TEST (ParameterSet, TableOrderNamesRangesDefaultsAndTexts)
{
    KarvoSonicAudioProcessor p;
    const auto& params = p.getParameters();
    // ASSERT stops here so the loop below never indexes past the end of params.
    ASSERT_EQ (params.size(), 21);

    for (int i = 0; i < 21; ++i)
    {
        const auto& row = paramTable[i];
        // Every parameter must be a RangedAudioParameter; a null cast fails the test before any
        // dereference.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // The length limit of 100 keeps the longest names, such as "Mono Bass Frequency", from
        // being shortened.
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, row.minimum);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, row.maximum);
        // The normalised default is converted back to the plain range and compared with the table.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        // A fresh processor must also hold the default in its live raw value, not only report it
        // as the default.
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
        // Precision differs per parameter: "9500" and "100" have no decimals, "0.0" for ceiling
        // has one, most others have two.
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText);
        EXPECT_TRUE (ranged->getLabel().isEmpty());
    }

    EXPECT_EQ (p.getBypassParameter(), params[20]);
    EXPECT_EQ (p.parameters.state.getType().toString(), "ParametersMk3");
}

TEST (ParameterSet, SnappingAndChoiceTexts)
{
    KarvoSonicAudioProcessor p;
    // Each case pairs a value that is set with the value that must be stored, e.g. monobass 123.6
    // is stored as 124, ceiling -3.04 as -3.0 and input 1.234 as 1.23.
    struct Case { const char* id; float in; float snapped; };
    for (auto c : { Case { "airfreq", 9500.4f, 9500.0f }, Case { "monobass", 123.6f, 124.0f },
                    Case { "ceiling", -3.04f, -3.0f }, Case { "input", 1.234f, 1.23f }, Case { "clarityfreq", 0.537f, 0.54f } })
    {
        auto* param = p.parameters.getParameter (c.id);
        // The value goes in normalised, the way a host would send it; the snapping shows in the
        // raw value read back.
        param->setValueNotifyingHost (param->convertTo0to1 (c.in));
        EXPECT_NEAR (p.parameters.getRawParameterValue (c.id)->load(), c.snapped, 1e-4) << c.id;
    }

    auto* mode = p.parameters.getParameter ("harmonicsmode");
    // getText takes normalised values, so 0 and 1 are the two ends of the choice.
    EXPECT_EQ (mode->getText (0.0f, 100), "Odd");
    EXPECT_EQ (mode->getText (1.0f, 100), "Even");
    EXPECT_NEAR (mode->getValueForText ("Even"), 1.0f, 1e-6);
}

TEST (ProcessorFrame, IdentityAndPrograms)
{
    KarvoSonicAudioProcessor p;
    EXPECT_EQ (p.getName(), "TALVEX VIVORAVI");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String ("Default"));
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // Exactly one input and one output bus are expected, with these names.
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorFrame, AcceptsOnlyMatchingMonoOrStereo)
{
    KarvoSonicAudioProcessor p;
    using S = juce::AudioChannelSet;
    struct Case { S in, out; bool ok; };
    // Only equal mono-to-mono or stereo-to-stereo passes; mismatched widths, surround, quad and
    // disabled buses are all refused.
    const Case cases[] = {
        { S::mono(), S::mono(), true },       { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },    { S::stereo(), S::mono(), false },
        { S::create5point1(), S::create5point1(), false }, { S::quadraphonic(), S::quadraphonic(), false },
        { S::stereo(), S::disabled(), false }, { S::disabled(), S::disabled(), false },
    };
    for (const auto& c : cases)
    {
        // Each case builds a layout with one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // A layout with an input but no output bus at all must also be refused.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (S::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noOutput));
}

TEST (ProcessorFrame, PrepareClampsRateAndBlockSize)
{
    struct Case { double rate; int block; double expectedRate; int expectedBlock; };
    // Zero or negative rate and block size come out as 1 and 1; valid values, including a block of
    // 1, pass through unchanged.
    for (auto c : { Case { 0.0, 0, 1.0, 1 }, Case { -44100.0, -5, 1.0, 1 }, Case { 48000.0, 1, 48000.0, 1 },
                    Case { 96000.0, 333, 96000.0, 333 } })
    {
        KarvoSonicAudioProcessor p;
        p.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p.getCurrentSampleRate(), c.expectedRate);
        EXPECT_EQ (p.getMaxBlockSize(), c.expectedBlock);
    }
}

TEST (ProcessorFrame, LatencyIsTheSameWithHQOnOffAtEveryRateAndBlockSize)
{
    // -1 means no reference yet; the first of the 40 combinations (5 rates × 4 blocks × 2 HQ
    // states) sets it, and all others must match it.
    int reference = -1;
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int block : { 1, 64, 512, 4096 })
            for (bool hq : { false, true })
            {
                KarvoSonicAudioProcessor p;
                // The switch is set before prepareToPlay, so the latency is reported with HQ
                // already on or off.
                setParam (p, "oversample", hq ? 1.0f : 0.0f);
                p.prepareToPlay (rate, block);
                const int latency = p.getLatencySamples();
                if (reference < 0)
                    reference = latency;
                EXPECT_EQ (latency, reference) << rate << " " << block << " " << hq;
            }
    // A non-zero latency must be reported at all.
    EXPECT_GT (reference, 0);
}
