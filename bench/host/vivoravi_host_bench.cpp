// vivoravi_host_bench: our VST3 against Debian's Calf Exciter LV2, both loaded through the framework's hosting
// layers in one process, as a host would run them: 48 kHz stereo, 512-sample blocks (--block N for another size),
// default settings (--everything: our plug-in with every section, the harmonics and Mono Maker engaged).
// Rounds are interleaved (each round runs every instance in turn on the same material), and each instance's
// time is the CPU time of this thread while it processes. Our plug-in runs twice, with "High Quality 4x" off
// and on; more VST3 builds can be added with --vst3 LABEL=PATH (e.g. an older build for a before/after table).
//
// A benchmark, not a test: it prints figures and asserts nothing. Without the Calf plug-ins it says so and
// exits with status 0.

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr const char* calfExciterUri = "http://calf.sourceforge.net/plugins/Exciter";
constexpr double sampleRate = 48000.0;
int blockSize = 512;

/** "Everything on": every section, the harmonics and Mono Maker engaged (parameter identifier, value). */
const std::vector<std::pair<const char*, float>> everythingOn {
    { "bassamount", 60.0f }, { "basscomp", 100.0f }, { "clarity", 100.0f }, { "midfocus", 100.0f }, { "air", 100.0f },
    { "drive", 60.0f }, { "harmonicsamount", 80.0f }, { "width", 100.0f }, { "monobasson", 1.0f },
    { "outputdrive", 60.0f }, { "ceiling", -3.0f }
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Entry
{
    juce::String label;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<double> roundSeconds;
    double totalSeconds = 0.0;
};

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& id, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, id);
    if (types.isEmpty())
    {
        error = "no plug-in found at " + id;
        return {};
    }
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

/** Sets the parameter with the table name of identifier id to a real value (the ranges are linear). */
bool setByName (juce::AudioPluginInstance& instance, const char* id, float value)
{
    const int index = vivoravi::params::indexOf (id);
    if (index >= vivoravi::params::count)
        return false;
    const auto& p = vivoravi::params::table[(std::size_t) index];
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == juce::String (std::string (p.name)))
        {
            parameter->setValueNotifyingHost ((value - p.minimum) / (p.maximum - p.minimum));
            return true;
        }
    return false;
}

std::unique_ptr<juce::AudioPluginInstance> loadVST3 (const juce::String& bundle, bool highQuality, bool everything,
                                                     juce::String& error)
{
    juce::VST3PluginFormat format;
    auto instance = load (format, bundle, error);
    if (instance == nullptr)
        return {};

    if (! setByName (*instance, "oversample", highQuality ? 1.0f : 0.0f))
    {
        error = bundle + " has no \"High Quality 4x\" parameter";
        return {};
    }
    if (everything)
        for (const auto& [id, value] : everythingOn)
            if (! setByName (*instance, id, value))
            {
                error = bundle + " has no parameter for " + id;
                return {};
            }
    return instance;
}

void prepare (juce::AudioPluginInstance& instance)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    instance.setBusesLayout (layout);
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

/** Two seconds of stereo material: a few tones and noise at a moderate level, different in each channel. */
juce::AudioBuffer<float> makeMaterial()
{
    const int length = (int) sampleRate * 2;
    juce::AudioBuffer<float> material (2, length);
    std::mt19937 rng (20261213);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            const double tones = 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * (55.0 + 5.0 * ch) * t)
                               + 0.12 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)
                               + 0.06 * std::sin (2.0 * juce::MathConstants<double>::pi * (3100.0 + 40.0 * ch) * t);
            material.setSample (ch, i, (float) tones + noise (rng));
        }
    return material;
}

int usage()
{
    std::fprintf (stderr, "usage: vivoravi_host_bench [--rounds N] [--blocks-per-round N] [--block N] [--everything]\n"
                          "                           [--vst3 LABEL=BUNDLE]...\n"
                          "  without --vst3 the build's own bundle is measured (label \"VIVORAVI\")\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    int rounds = 30;
    int blocksPerRound = 0; // 0: about one second of audio per instance and round
    bool everything = false;
    juce::StringArray labels, bundles;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if ((a == "--rounds" || a == "--blocks-per-round" || a == "--block") && i + 1 < argc)
        {
            const int value = juce::String (argv[++i]).getIntValue();
            if (value <= 0 || (a == "--block" && value > 8192))
                return usage();
            (a == "--rounds" ? rounds : (a == "--block" ? blockSize : blocksPerRound)) = value;
        }
        else if (a == "--everything")
        {
            everything = true;
        }
        else if (a == "--vst3" && i + 1 < argc && juce::String (argv[i + 1]).contains ("="))
        {
            const juce::String spec (argv[++i]);
            labels.add (spec.upToFirstOccurrenceOf ("=", false, false));
            bundles.add (spec.fromFirstOccurrenceOf ("=", false, false));
        }
        else
        {
            return usage();
        }
    }
    if (blocksPerRound == 0)
        blocksPerRound = std::max (1, (int) std::lround (sampleRate / blockSize));
    if (bundles.isEmpty())
    {
        labels.add ("VIVORAVI");
        // The binary sits in <bundle>/Contents/<arch>/
        bundles.add (juce::File (VIVORAVI_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName());
    }

    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::LV2PluginFormat lv2;
    const auto found = lv2.searchPathsForPlugins (lv2.getDefaultLocationsToSearch(), true, false);
    if (! found.contains (calfExciterUri))
    {
        std::printf ("vivoravi_host_bench: Calf Exciter LV2 (%s) is not installed (Debian package calf-plugins); "
                     "nothing to compare against, skipped.\n", calfExciterUri);
        return 0;
    }

    std::vector<Entry> entries;
    juce::String error;
    {
        Entry calf;
        calf.label = "Calf Exciter";
        calf.instance = load (lv2, calfExciterUri, error);
        if (calf.instance == nullptr)
        {
            std::fprintf (stderr, "vivoravi_host_bench: error: cannot load the Calf Exciter LV2: %s\n", error.toRawUTF8());
            return 1;
        }
        entries.push_back (std::move (calf));
    }
    for (int b = 0; b < bundles.size(); ++b)
    {
        for (bool hq : { false, true })
        {
            Entry e;
            e.label = labels[b] + (hq ? " HQ on" : " HQ off");
            e.instance = loadVST3 (bundles[b], hq, everything, error);
            if (e.instance == nullptr)
            {
                std::fprintf (stderr, "vivoravi_host_bench: error: cannot load %s: %s\n", bundles[b].toRawUTF8(), error.toRawUTF8());
                return 1;
            }
            entries.push_back (std::move (e));
        }
    }

    for (auto& e : entries)
        prepare (*e.instance);

    const auto material = makeMaterial();
    const int materialBlocks = material.getNumSamples() / blockSize;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0; // block index into the material, the same sequence for every instance

    auto runBlocks = [&] (juce::AudioPluginInstance& instance, int count, int start)
    {
        for (int k = 0; k < count; ++k)
        {
            const int at = ((start + k) % materialBlocks) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, material, ch, at, blockSize);
            midi.clear();
            instance.processBlock (buffer, midi);
        }
    };

    // Warm-up: parameter changes reach the plug-ins, caches and branch predictors settle, latency reports arrive.
    for (auto& e : entries)
        runBlocks (*e.instance, 20, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Each instance has its own settings applied: with "High Quality 4x" on, the output must differ from HQ off.
    for (size_t i = 1; i + 1 < entries.size(); i += 2)
    {
        juce::AudioBuffer<float> off (2, blockSize), on (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            off.copyFrom (ch, 0, material, ch, 0, blockSize);
            on.copyFrom (ch, 0, material, ch, 0, blockSize);
        }
        entries[i].instance->processBlock (off, midi);
        entries[i + 1].instance->processBlock (on, midi);
        bool differs = false;
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < blockSize; ++s)
                differs = differs || off.getSample (ch, s) != on.getSample (ch, s);
        if (! differs)
            std::printf ("warning: %s gives the same output as %s: \"High Quality 4x\" did not take effect\n",
                         entries[i + 1].label.toRawUTF8(), entries[i].label.toRawUTF8());
    }

    for (int r = 0; r < rounds; ++r)
    {
        // Alternate the order from round to round, so no instance always runs right after the same one.
        for (size_t k = 0; k < entries.size(); ++k)
        {
            auto& e = entries[(r % 2 == 0) ? k : entries.size() - 1 - k];
            const double t0 = threadCpuSeconds();
            runBlocks (*e.instance, blocksPerRound, position);
            const double t1 = threadCpuSeconds();
            e.roundSeconds.push_back (t1 - t0);
            e.totalSeconds += t1 - t0;
        }
        position += blocksPerRound;
    }

    const double audioSecondsPerRound = blocksPerRound * blockSize / sampleRate;
    const double audioSeconds = rounds * audioSecondsPerRound;
    const auto& calf = entries.front();

    auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    };
    std::vector<double> calfRounds = calf.roundSeconds;

    std::printf ("48 kHz stereo, %d-sample blocks, %s; %d interleaved rounds of %.2f s audio each "
                 "(%.1f s per instance), thread CPU time\n\n", blockSize,
                 everything ? "ours with everything on, Calf at its defaults" : "default settings", rounds,
                 audioSecondsPerRound, audioSeconds);
    std::printf ("%-22s %12s %12s %10s %14s %14s %10s\n", "plug-in", "CPU ms", "us/block", "x realtime", "ratio to Calf",
                 "median ratio", "ns/frame");
    for (const auto& e : entries)
    {
        std::vector<double> ratios;
        for (size_t r = 0; r < e.roundSeconds.size(); ++r)
            ratios.push_back (e.roundSeconds[r] / calfRounds[r]);
        const double blocks = (double) rounds * blocksPerRound;
        std::printf ("%-22s %12.1f %12.2f %10.1f %14.3f %14.3f %10.1f\n", e.label.toRawUTF8(), 1000.0 * e.totalSeconds,
                     1.0e6 * e.totalSeconds / blocks, audioSeconds / e.totalSeconds, e.totalSeconds / calf.totalSeconds,
                     median (ratios), 1.0e9 * e.totalSeconds / (blocks * blockSize));
    }

    for (auto& e : entries)
        e.instance->releaseResources();
    entries.clear();
    return 0;
}
