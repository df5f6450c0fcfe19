// The built LV2 plug-in loaded through lilv, as LV2 hosts load it: control ports against the processor rendering the
// same settings, the latency port, the host's bypass switch, saved state, the factory presets as port values, and
// run() free of allocations and locks.

#include "../AllocationCounter.h"
#include "../TestHelpers.h"
#include "FactoryPresets.h"
#include "Lv2Description.h"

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
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        if (added)
            uris.push_back (uri);
        return it->second;
    }
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeatureData { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** The world with the plug-in's bundle and the factory preset bundle, shared by all tests. */
class Lv2World : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        world = lilv_world_new();
        for (const char* dir : { VIVORAVI_LV2_BUNDLE "/", VIVORAVI_LV2_PRESET_BUNDLE "/" })
        {
            auto* uri = lilv_new_file_uri (world, nullptr, dir);
            lilv_world_load_bundle (world, uri);
            lilv_node_free (uri);
        }
        auto* uri = lilv_new_uri (world, VIVORAVI_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }
    static void TearDownTestSuite() { lilv_world_free (world); world = nullptr; }

    void SetUp() override { ASSERT_NE (plugin, nullptr) << "the plug-in is not in " VIVORAVI_LV2_BUNDLE; }

    static LilvWorld* world;
    static const LilvPlugin* plugin;
    juce::ScopedJuceInitialiser_GUI juce;
};
LilvWorld* Lv2World::world = nullptr;
const LilvPlugin* Lv2World::plugin = nullptr;

/** One instance with every port connected to a buffer of this host. */
struct Host
{
    UridMap urids;
    std::int32_t maxBlockLength;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeatureData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeatureData };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    std::array<float, lv2::numPorts> controls {};
    std::vector<float> inL, inR, outL, outR;

    /** maxBlock 0: the host offers no options and no bounded block length. */
    Host (const LilvPlugin* plugin, double rate, std::int32_t maxBlock, std::size_t bufferSize)
        : maxBlockLength (maxBlock), inL (bufferSize), inR (bufferSize), outL (bufferSize), outR (bufferSize)
    {
        features = { &mapFeature, &unmapFeature };
        if (maxBlock > 0)
        {
            const auto atomInt = urids.map (LV2_ATOM__Int);
            options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), atomInt, &maxBlockLength },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
            optionsFeature.data = options.data();
            features.push_back (&optionsFeature);
            features.push_back (&boundedFeature);
        }
        features.push_back (nullptr);
        instance = lilv_plugin_instantiate (plugin, rate, features.data());
        if (instance == nullptr)
            return;

        // Defaults from the description, as a host sets them.
        std::vector<float> defaults (lilv_plugin_get_num_ports (plugin));
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        for (std::uint32_t p = 0; p < lv2::numPorts; ++p)
            controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];

        for (std::uint32_t p = 0; p < lv2::numPorts; ++p)
            lilv_instance_connect_port (instance, p, &controls[p]);
        lilv_instance_connect_port (instance, lv2::audioInLeft, inL.data());
        lilv_instance_connect_port (instance, lv2::audioInRight, inR.data());
        lilv_instance_connect_port (instance, lv2::audioOutLeft, outL.data());
        lilv_instance_connect_port (instance, lv2::audioOutRight, outR.data());
        lilv_instance_activate (instance);
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    float& control (params::Index parameter) { return controls[lv2::portOf (parameter)]; }

    /** Runs n samples of the input buffers (from `offset`) into the output buffers. */
    void run (std::uint32_t n) { lilv_instance_run (instance, n); }

    /** The saved document inside the plug-in's state, as a lilv state serialised to Turtle. */
    juce::String savedDocument (LilvWorld* world, const LilvPlugin* plugin)
    {
        auto* state = lilv_state_new_from_instance (plugin, instance, &urids.mapFeatureData, nullptr, nullptr, nullptr,
                                                    nullptr, portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        char* text = lilv_state_to_string (world, &urids.mapFeatureData, &urids.unmapFeatureData, state, "urn:test:state", nullptr);
        const juce::String turtle (text);
        lilv_free (text);
        lilv_state_free (state);
        return documentInTurtle (turtle);
    }

    static juce::String documentInTurtle (const juce::String& turtle)
    {
        const auto base64 = turtle.fromFirstOccurrenceOf (":StateString>", false, false)
                                .fromFirstOccurrenceOf ("\"", false, false)
                                .upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (base64))
            return {};
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
    }

    static const void* portValue (const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type)
    {
        auto& host = *static_cast<Host*> (self);
        const auto index = params::indexOf (symbol);
        if (index == params::count)
            return nullptr;
        *size = sizeof (float);
        *type = host.urids.map (LV2_ATOM__Float);
        return &host.controls[lv2::portOf ((params::Index) index)];
    }

    static void setPortValue (const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type)
    {
        auto& host = *static_cast<Host*> (self);
        const auto index = params::indexOf (symbol);
        ASSERT_NE (index, params::count) << symbol;
        ASSERT_EQ (size, sizeof (float));
        ASSERT_EQ (type, host.urids.map (LV2_ATOM__Float));
        std::memcpy (&host.controls[lv2::portOf ((params::Index) index)], value, sizeof (float));
    }
};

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
        SCOPED_TRACE (vivoravi::presets::names[(size_t) preset - 1]);
        ASSERT_EQ (byLabel.count (vivoravi::presets::names[(size_t) preset - 1]), 1u);
        Host host (plugin, 48000.0, 512, 512);
        ASSERT_NE (host.instance, nullptr);
        for (int i = 0; i < params::count; ++i) // every port away from the presets, Bypass on
            host.control ((params::Index) i) = params::table[(size_t) i].maximum;
        host.run (64);

        auto* state = lilv_state_new_from_world (world, &host.urids.mapFeatureData, byLabel[vivoravi::presets::names[(size_t) preset - 1]]);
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
