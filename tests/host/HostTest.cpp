// Loads the built VST3 and LV2 bundles through the framework's hosting layers and checks what a host sees.

#include "HostSupport.h"

#include <cmath>
#include <iterator>
#include <ostream>

using namespace vivoravi::host;

namespace
{
/** Neutral settings in normalised form: Process, Focus Mid, Intensity, Stereo Expander 0; Dry / Wet 100. */
void setNeutral (juce::AudioPluginInstance& instance)
{
    for (auto* name : { "Process", "Focus Mid", "Intensity", "Stereo Expander", "Harmonics Drive", "Output Drive" })
        setByName (instance, name, 0.0f);
    setByName (instance, "Dry / Wet", 1.0f);
}

/** Processes a test signal and checks that the output is the input delayed by the reported latency. */
void expectDelayedPassThrough (juce::AudioPluginInstance& instance)
{
    const int block = 256;
    const double rate = 48000.0;
    instance.setRateAndBufferSizeDetails (rate, block);
    instance.prepareToPlay (rate, block);
    // After preparing: the LV2 host layer re-creates the plug-in there and restores the control ports from the values
    // they held at their last run, so settings made before would be lost.
    setNeutral (instance);

    juce::MidiBuffer midi;
    // A silent block first, so that parameter changes queued by the host layer reach the plug-in and the
    // latency (an output port in LV2, an asynchronous restart request in VST3) reaches the host.
    juce::AudioBuffer<float> warmUp (2, block);
    warmUp.clear();
    instance.processBlock (warmUp, midi);
    pumpMessages (200);
    const int latency = instance.getLatencySamples();
    EXPECT_GT (latency, 0);

    const int total = block * 24;
    juce::AudioBuffer<float> in (2, total);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            in.setSample (ch, i, (float) (0.6 * std::sin (0.013 * i * (ch + 1)) + 0.2 * std::sin (0.31 * i)));

    juce::AudioBuffer<float> out (in);
    for (int pos = 0; pos < total; pos += block)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, pos, block);
        instance.processBlock (view, midi);
    }

    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < total; ++i)
            worst = std::max (worst, (double) std::abs (out.getSample (ch, i) - in.getSample (ch, i - latency)));
    EXPECT_LT (worst, 1.0e-5);
    instance.releaseResources();
}

/** How a host finds the built plug-in and what its hosting layer passes on: the two formats share every other check. */
struct HostFormat
{
    const char* name;
    std::unique_ptr<juce::AudioPluginFormat> (*makeFormat)();
    juce::File (*bundle)();
    /** Finds the bundle as a host would; returns the identifier the format loads it by, or an empty string. */
    juce::String (*locate) (juce::AudioPluginFormat&);
    /** VST3 shows the plug-in's own texts in the table's order; LV2 control ports carry real values (the host
        formats them itself) and are listed in the host's own order. */
    bool parametersAsTexts;
    /** The framework's LV2 host layer reports no tail of its own (always zero), so only VST3 passes the
        plug-in's tail on. */
    bool reportsTail;
    /** VST3 shows the plug-in's own bypass parameter; the LV2 layer wraps the lv2:enabled port in a parameter it
        names itself, so there only its presence is the plug-in's. */
    bool bypassNamedByPlugin;
};

void PrintTo (const HostFormat& host, std::ostream* os) { *os << host.name; }

juce::File lv2Bundle() { return juce::File (VIVORAVI_LV2_BUNDLE); }

juce::String locateVST3 (juce::AudioPluginFormat&)
{
    const auto bundle = vst3Bundle();
    EXPECT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    return bundle.isDirectory() ? bundle.getFullPathName() : juce::String();
}

juce::String locateLV2 (juce::AudioPluginFormat& format)
{
    const auto bundle = lv2Bundle();
    EXPECT_TRUE (bundle.getChildFile ("manifest.ttl").existsAsFile()) << bundle.getFullPathName();
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                    true, false);
    EXPECT_TRUE (uris.contains (VIVORAVI_LV2_URI)) << uris.joinIntoString (", ");
    return uris.contains (VIVORAVI_LV2_URI) ? juce::String (VIVORAVI_LV2_URI) : juce::String();
}

const HostFormat hostFormats[] = {
    { "VST3", [] () -> std::unique_ptr<juce::AudioPluginFormat> { return std::make_unique<juce::VST3PluginFormat>(); },
      vst3Bundle, locateVST3, true, true, true },
    { "LV2", [] () -> std::unique_ptr<juce::AudioPluginFormat> { return std::make_unique<juce::LV2PluginFormat>(); },
      lv2Bundle, locateLV2, false, false, false },
};

void checkParameters (juce::AudioPluginInstance& instance, const HostFormat& host)
{
    ASSERT_GE (instance.getParameters().size(), (int) std::size (expectedParams));
    for (int i = 0; i < (int) std::size (expectedParams); ++i)
    {
        const auto& e = expectedParams[i];
        auto* p = host.parametersAsTexts ? instance.getParameters()[i] : findByName (instance, e.name);
        ASSERT_NE (p, nullptr) << e.name;
        EXPECT_EQ (p->getName (100), juce::String (e.name));
        if (host.parametersAsTexts)
            EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText) << e.name;
        else
            EXPECT_NEAR (p->getCurrentValueAsText().getFloatValue(), e.defaultValue, 1.0e-4) << e.name;
    }
}

class Host : public ::testing::TestWithParam<HostFormat>
{
};
} // namespace

TEST_P (Host, LoadsAndBehavesAsAHostSeesIt)
{
    const auto& host = GetParam();
    const auto format = host.makeFormat();
    const auto id = host.locate (*format);
    ASSERT_TRUE (id.isNotEmpty());

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, id);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "TALVEX VIVORAVI");
    EXPECT_FALSE (types[0]->isInstrument);

    juce::String error;
    auto instance = format->createInstanceFromDescription (*types[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (runsCodeFrom (host.bundle())) << "a copy of the plug-in from outside " << host.bundle().getFullPathName();
    EXPECT_EQ (instance->getName(), "TALVEX VIVORAVI");
    if (host.reportsTail)
        EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());

    checkParameters (*instance, host);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    if (host.bypassNamedByPlugin)
        EXPECT_EQ (bypass->getName (100), "Bypass");

    expectDelayedPassThrough (*instance);
}

INSTANTIATE_TEST_SUITE_P (Formats, Host, ::testing::ValuesIn (hostFormats),
                          [] (const ::testing::TestParamInfo<HostFormat>& info) { return std::string (info.param.name); });
