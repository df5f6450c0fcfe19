// Loads the built VST3 and LV2 bundles through the framework's hosting layers and checks what a host sees.

#include "HostSupport.h"

#include <cmath>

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

/** VST3 shows the plug-in's own texts in the table's order; LV2 control ports carry real values (the host
    formats them itself) and are listed in the host's own order. */
void checkParameters (juce::AudioPluginInstance& instance, bool isVST3)
{
    for (int i = 0; i < (int) std::size (expectedParams); ++i)
    {
        const auto& e = expectedParams[i];
        auto* p = isVST3 ? instance.getParameters()[i] : findByName (instance, e.name);
        ASSERT_NE (p, nullptr) << e.name;
        EXPECT_EQ (p->getName (100), e.name);
        if (isVST3)
            EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText) << e.name;
        else
            EXPECT_NEAR (p->getCurrentValueAsText().getFloatValue(), e.defaultValue, 1.0e-4) << e.name;
    }
}
} // namespace

TEST (HostVST3, LoadsAndBehavesAsAHostSeesIt)
{
    const auto bundle = vst3Bundle();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "TALVEX VIVORAVI");
    EXPECT_FALSE (types[0]->isInstrument);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "TALVEX VIVORAVI");
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());

    ASSERT_GE (instance->getParameters().size(), 21);
    checkParameters (*instance, true);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");

    expectDelayedPassThrough (*instance);
}

TEST (HostLV2, LoadsAndBehavesAsAHostSeesIt)
{
    const juce::File bundle (VIVORAVI_LV2_BUNDLE);
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").existsAsFile()) << bundle.getFullPathName();

    juce::LV2PluginFormat format;
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                    true, false);
    ASSERT_TRUE (uris.contains (VIVORAVI_LV2_URI)) << uris.joinIntoString (", ");

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VIVORAVI_LV2_URI);
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "TALVEX VIVORAVI");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    checkParameters (*instance, false);

    expectDelayedPassThrough (*instance);
}
