// The built LV2 plug-in loaded through lilv, as LV2 hosts load it: control ports against the processor rendering the
// same settings, the latency port, the host's bypass switch, saved state, the factory presets as port values, and
// run() free of allocations and locks.

#include "../AllocationCounter.h"
#include "../TestHelpers.h"
#include "FactoryPresets.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lv2 = vivoravi::lv2;
namespace params = vivoravi::params;
using namespace vivoravi::lv2::test;

//==============================================================================
// Lock counting: the test binary's pthread_mutex_lock counts the calls made by a thread while it counts.
namespace
{
thread_local bool countingLocks = false;
thread_local int lockCalls = 0;
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (countingLocks)
        ++lockCalls;
    return next (mutex);
}

namespace
{
struct ScopedLockCounter
{
    ScopedLockCounter() { lockCalls = 0; countingLocks = true; }
    ~ScopedLockCounter() { countingLocks = false; }
    int count() const { return lockCalls; }
};

//==============================================================================

float testSignal (int channel, int i)
{
    return (float) (0.5 * std::sin (0.0123 * i * (channel + 1)) + 0.25 * std::sin (0.377 * i + channel)
                    + 0.1 * std::sin (0.00041 * (double) i * i / 100.0));
}

using Settings = std::vector<std::pair<params::Index, float>>;

/** The processor itself, rendering the signal in blocks of 512 with the settings, `change` applied at sample
    `changeAt` (where a block is cut short). */
std::vector<float> renderWithProcessor (const Settings& settings, const Settings& change, int changeAt, int total)
{
    auto processor = vivoravi::test::makeProcessor (2, 48000.0, 512);
    for (auto [index, value] : settings)
        vivoravi::test::setParam (*processor, params::idOf (index), value);
    std::vector<float> out ((size_t) total * 2);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int pos = 0, n = 0; pos < total; pos += n)
    {
        if (pos == changeAt)
            for (auto [index, value] : change)
                vivoravi::test::setParam (*processor, params::idOf (index), value);
        n = std::min ({ 512, total - pos, pos < changeAt ? changeAt - pos : 512 });
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, testSignal (ch, pos + i));
        processor->processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out[(size_t) (pos + i) * 2] = buffer.getSample (0, i);
            out[(size_t) (pos + i) * 2 + 1] = buffer.getSample (1, i);
        }
    }
    return out;
}

/** The plug-in through its ports, in host blocks of `hostBlock` samples. */
std::vector<float> renderWithPlugin (Host& host, const Settings& settings, const Settings& change, int changeAt,
                                     int total, int hostBlock)
{
    for (auto [index, value] : settings)
        host.control (index) = value;
    std::vector<float> out ((size_t) total * 2);
    for (int pos = 0; pos < total; pos += hostBlock)
    {
        if (pos == changeAt)
            for (auto [index, value] : change)
                host.control (index) = value;
        const int n = std::min (hostBlock, total - pos);
        for (int i = 0; i < n; ++i)
        {
            host.inL[(size_t) i] = testSignal (0, pos + i);
            host.inR[(size_t) i] = testSignal (1, pos + i);
        }
        host.run ((std::uint32_t) n);
        for (int i = 0; i < n; ++i)
        {
            out[(size_t) (pos + i) * 2] = host.outL[(size_t) i];
            out[(size_t) (pos + i) * 2 + 1] = host.outR[(size_t) i];
        }
    }
    return out;
}

int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int) i;
    return -1;
}
} // namespace

//==============================================================================
TEST_F (Lv2World, ControlPortsRenderExactlyAsTheProcessorWithTheSameSettings)
{
    const Settings shaped { { params::clarity, 45.0f }, { params::output, -6.0f }, { params::drive, 35.0f },
                            { params::harmonicsAmount, 25.0f }, { params::bassAmount, 30.0f }, { params::width, 40.0f },
                            { params::airFreq, 7300.0f }, { params::harmonicsMode, 1.0f }, { params::monoBassOn, 1.0f } };
    auto withHq = shaped;
    withHq.push_back ({ params::oversample, 1.0f });
    // Values between steps are snapped as the parameters snap them.
    const Settings between { { params::clarity, 45.004f }, { params::input, -3.333f }, { params::monoBass, 149.6f } };

    struct Case
    {
        const char* name;
        Settings settings, change;
        std::int32_t maxBlock; // 0: no options from the host
        int hostBlock;
    };
    const Case cases[] {
        { "defaults, host blocks above the default maximum", {}, {}, 0, 9000 },
        { "shaped, HQ off, bounded blocks", shaped, {}, 256, 250 },
        { "shaped, HQ on, bounded blocks", withHq, {}, 256, 250 },
        { "shaped, HQ on, long unbounded blocks", withHq, {}, 0, 6000 },
        { "HQ switched on and Process moved mid-stream", shaped, { { params::oversample, 1.0f }, { params::clarity, 80.0f } }, 512, 500 },
        { "values between steps", between, {}, 512, 500 },
        { "the plug-in's own bypass", shaped, { { params::bypass, 1.0f } }, 512, 500 },
    };

    const int total = 24000, changeAt = 12000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Host host (plugin, 48000.0, c.maxBlock, (size_t) c.hostBlock);
        ASSERT_NE (host.instance, nullptr);
        const auto expected = renderWithProcessor (c.settings, c.change, changeAt, total);
        const auto actual = renderWithPlugin (host, c.settings, c.change, changeAt, total, c.hostBlock);
        EXPECT_EQ (firstDifference (expected, actual), -1);
        EXPECT_EQ (host.controls[lv2::latency], (float) vivoravi::test::makeProcessor()->getLatencySamples());
    }
}

TEST_F (Lv2World, LatencyPortAndTheHostsBypassSwitch)
{
    Host host (plugin, 44100.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    host.run (0);
    const float latency = host.controls[lv2::latency];
    EXPECT_GT (latency, 0.0f);
    EXPECT_EQ (latency, std::round (latency));

    // lv2:enabled off takes the plug-in's bypass path: the input, delayed by the latency, whatever the controls say.
    const Settings loud { { params::output, 12.0f }, { params::drive, 80.0f }, { params::oversample, 1.0f } };
    Settings bypassed = loud;
    bypassed.push_back ({ params::bypass, 1.0f });
    const auto expected = renderWithProcessor (bypassed, {}, -1, 8192);
    host.controls[lv2::enabled] = 0.0f;
    const auto actual = renderWithPlugin (host, loud, {}, -1, 8192, 512);
    EXPECT_EQ (firstDifference (expected, actual), -1);
    const int delay = (int) latency;
    EXPECT_EQ (actual[(size_t) (delay + 1000) * 2], testSignal (0, 1000));
    EXPECT_EQ (host.controls[lv2::latency], latency); // the same latency while bypassed

    // Switched on again, the controls apply; the plug-in's own Bypass stays off in its saved state.
    host.controls[lv2::enabled] = 1.0f;
    const auto processed = renderWithPlugin (host, loud, {}, -1, 2048, 512);
    EXPECT_NE (processed[(size_t) (delay + 1000) * 2], testSignal (0, 1000));
    EXPECT_TRUE (host.savedDocument (world, plugin).contains ("<PARAM id=\"bypass\" value=\"0.0\"/>"));

    // The monitor ports: gain reduction, correlation and output peaks of the last block. +12 dB of output gain on
    // a half-scale signal reaches the soft ceiling at 0 dBFS.
    EXPECT_GE (host.controls[lv2::gainReduction], 0.0f);
    EXPECT_NE (host.controls[lv2::correlation], 0.0f);
    EXPECT_LE (std::abs (host.controls[lv2::correlation]), 1.0f);
    for (auto port : { lv2::outputPeakLeft, lv2::outputPeakRight })
    {
        EXPECT_GT (host.controls[port], -1.0f);
        EXPECT_LE (host.controls[port], 0.0f);
    }
    // Silence reads as the floor.
    std::fill (host.inL.begin(), host.inL.end(), 0.0f);
    std::fill (host.inR.begin(), host.inR.end(), 0.0f);
    for (int i = 0; i < 40; ++i)
        host.run (512);
    EXPECT_EQ (host.controls[lv2::outputPeakLeft], lv2::peakFloorDb);
    EXPECT_EQ (host.controls[lv2::correlation], 0.0f);
}

TEST_F (Lv2World, StateSavesAndRestoresTheWholeDocumentWithBothSlots)
{
    // A document with slot B active and different from slot A, as the editor leaves it.
    auto source = vivoravi::test::makeProcessor();
    vivoravi::test::setParam (*source, "clarity", 61.0f);
    source->setABSlot (1);
    vivoravi::test::setParam (*source, "width", 33.0f);
    vivoravi::test::setParam (*source, "oversample", 1.0f);
    source->aiAnalysisDurationSeconds = 5;
    juce::MemoryBlock block;
    source->getStateInformation (block);
    const auto expected = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())
                              ->toString (juce::XmlElement::TextFormat().singleLine());
    ASSERT_TRUE (expected.contains ("activeSlot=\"1\""));

    auto stateTurtle = [] (const juce::String& text) {
        return juce::String ("@prefix state: <http://lv2plug.in/ns/ext/state#> .\n<urn:test:state> a <" LV2_PRESETS__Preset "> ;\n"
                             "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" VIVORAVI_LV2_URI "> ;\n"
                             "\tstate:state [ <" VIVORAVI_LV2_URI ":StateString> \"") + text + "\" ] .\n";
    };

    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    host.run (64);
    auto restore = [&] (const juce::String& turtle) {
        auto* state = lilv_state_new_from_string (world, &host.urids.mapFeatureData, turtle.toRawUTF8());
        ASSERT_NE (state, nullptr);
        lilv_state_restore (state, host.instance, Host::setPortValue, &host, 0, nullptr);
        lilv_state_free (state);
    };

    restore (stateTurtle (block.toBase64Encoding()));
    EXPECT_EQ (host.savedDocument (world, plugin), expected);

    // The restored values hold against ports that did not change: the next blocks keep them.
    host.run (512);
    EXPECT_EQ (host.savedDocument (world, plugin), expected);

    // Damaged data is ignored as a whole.
    restore (stateTurtle ("not a saved state"));
    restore (stateTurtle (juce::MemoryBlock ("VC2!\x10\0\0\0<Foreign/>", 18).toBase64Encoding()));
    EXPECT_EQ (host.savedDocument (world, plugin), expected);

    // A port the host moves after the restore applies on top of it.
    host.control (params::mix) = 55.0f;
    host.run (64);
    EXPECT_TRUE (host.savedDocument (world, plugin).contains ("<PARAM id=\"mix\" value=\"55.0\"/>"));
}

TEST_F (Lv2World, FactoryPresetsSetTheirValuesThroughThePorts)
{
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* presets = lilv_plugin_get_related (plugin, presetClass);
    std::map<std::string, const LilvNode*> byLabel;
    auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        if (auto* labels = lilv_world_find_nodes (world, preset, label, nullptr))
        {
            byLabel[lilv_node_as_string (lilv_nodes_get_first (labels))] = preset;
            lilv_nodes_free (labels);
        }
    }
    ASSERT_EQ (byLabel.size(), (size_t) vivoravi::presets::numFactoryPresets);

    for (int preset = 1; preset <= vivoravi::presets::numFactoryPresets; ++preset)
    {
        const auto lv2Label = lv2::presetLabel (vivoravi::presets::names[(size_t) preset - 1]);
        SCOPED_TRACE (lv2Label);
        ASSERT_EQ (byLabel.count (lv2Label), 1u);
        Host host (plugin, 48000.0, 512, 512);
        ASSERT_NE (host.instance, nullptr);
        for (int i = 0; i < params::count; ++i) // every port away from the presets, Bypass on
            host.control ((params::Index) i) = params::table[(size_t) i].maximum;
        host.run (64);

        auto* state = lilv_state_new_from_world (world, &host.urids.mapFeatureData, byLabel[lv2Label]);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (lilv_state_get_num_properties (state), 0u); // port values only
        lilv_state_restore (state, host.instance, Host::setPortValue, &host, 0, nullptr);
        lilv_state_free (state);
        host.run (64);

        const auto document = juce::parseXML (host.savedDocument (world, plugin));
        ASSERT_NE (document, nullptr);
        auto valueOf = [&] (const char* id) {
            for (auto* p : document->getChildWithTagNameIterator ("PARAM"))
                if (p->getStringAttribute ("id") == id)
                    return (float) p->getDoubleAttribute ("value");
            return std::nanf ("");
        };
        for (const auto& write : vivoravi::presets::writesFor (preset))
        {
            const auto index = (params::Index) params::indexOf (write.id);
            EXPECT_EQ (host.control (index), write.value) << write.id; // the port holds the preset's value
            // The parameter snaps it in float arithmetic (0.54 becomes 54 x 0.01f): never by a step.
            EXPECT_NEAR (valueOf (write.id), write.value, 1.0e-6f * std::max (1.0f, std::abs (write.value))) << write.id;
        }
        EXPECT_EQ (valueOf ("bypass"), 1.0f); // a preset leaves Bypass alone
    }
    lilv_node_free (label);
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

TEST_F (Lv2World, RunAllocatesNothingAndTakesNoLock)
{
    {
        ScopedLockCounter locks; // the counter sees a lock taken by this thread
        std::mutex mutex;
        const std::lock_guard<std::mutex> lock (mutex);
        ASSERT_EQ (locks.count(), 1);
    }
    for (const std::int32_t maxBlock : { 256, 0 })
    {
        SCOPED_TRACE (maxBlock);
        Host host (plugin, 48000.0, maxBlock, 10000);
        ASSERT_NE (host.instance, nullptr);
        for (int i = 0; i < 10000; ++i)
        {
            host.inL[(size_t) i] = testSignal (0, i);
            host.inR[(size_t) i] = testSignal (1, i);
        }
        vivoravi::test::ScopedAllocationCounter allocations;
        ScopedLockCounter locks;
        for (int block = 0; block < 40; ++block)
        {
            // Every kind of port change: values, HQ on and off, the host's bypass switch, blocks longer than the
            // maximum.
            host.control (params::clarity) = (float) (block % 7) * 10.0f;
            host.control (params::oversample) = (float) ((block / 5) % 2);
            host.control (params::harmonicsMode) = (float) (block % 2);
            host.controls[lv2::enabled] = block % 9 == 4 ? 0.0f : 1.0f;
            host.run (block % 4 == 3 ? 10000u : (std::uint32_t) (37 * block + 1));
        }
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_EQ (locks.count(), 0);
    }
}
