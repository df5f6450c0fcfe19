/*
 * Sets up an LV2 host for tests: a lilv world, built once per test suite, loads the plug-in and
 * preset bundles, and a Host instantiates the plug-in with URID map and unmap features, plus the
 * options and bounded-block-length features when a maximum block length is given. Host keeps one
 * float per control port, seeded from the description's defaults, and four audio buffers. It
 * connects all of them before activating, so the instance reads and writes memory the test owns.
 * UridMap hands out ids counting from 1 and serves both the instance features and state
 * serialisation. savedDocument saves the instance's state as Turtle and decodes its base64
 * StateString back into the plug-in's XML document.
 */
#pragma once

// The LV2 test host: a lilv world holding the built plug-in and the factory preset bundle, and one instance with
// every port connected to a buffer of the test, shared by the lilv host test and the UI test.

#include "Lv2Description.h"

#include <gtest/gtest.h>
#include <JuceHeader.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vivoravi::lv2::test
{
namespace params = vivoravi::params;

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        // The id is ids.size() + 1, taken before insertion, so distinct URIs get 1, 2, 3 and 0
        // stays unused; a repeated URI returns its first id and is not appended again.
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        if (added)
            uris.push_back (uri);
        return it->second;
    }
    // Inverse of map: id n is uris[n - 1], and 0 or any id above the count gives nullptr.
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    // The handle is this object, so these callbacks keep pointing at the UridMap they were built
    // in; it must not be copied or moved once handed out.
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
        // The trailing slash makes each path a directory URI, as LV2 bundle URIs are.
        for (const char* dir : { VIVORAVI_LV2_BUNDLE "/", VIVORAVI_LV2_PRESET_BUNDLE "/" })
        {
            auto* uri = lilv_new_file_uri (world, nullptr, dir);
            lilv_world_load_bundle (world, uri);
            lilv_node_free (uri);
        }
        auto* uri = lilv_new_uri (world, VIVORAVI_LV2_URI);
        // If the URI is not found, plugin stays null; SetUp then fails each test rather than the
        // suite setup failing.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }
    static void TearDownTestSuite() { lilv_world_free (world); world = nullptr; }

    void SetUp() override { ASSERT_NE (plugin, nullptr) << "the plug-in is not in " VIVORAVI_LV2_BUNDLE; }

    static inline LilvWorld* world = nullptr;
    static inline const LilvPlugin* plugin = nullptr;
    juce::ScopedJuceInitialiser_GUI juce;
};

/** One instance with every port connected to a buffer of this host. */
struct Host
{
    UridMap urids;
    // Kept as a member because the maxBlockLength option points at it for as long as the instance
    // lives.
    std::int32_t maxBlockLength;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeatureData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeatureData };
    // Its data is set only when the constructor builds options.
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    // Indexed by port number: the constructor connects ports 0 to numPorts - 1 to these floats.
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
            // The empty second entry ends the array, as an LV2 options list requires.
            options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), atomInt, &maxBlockLength },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
            optionsFeature.data = options.data();
            features.push_back (&optionsFeature);
            features.push_back (&boundedFeature);
        }
        // LV2 feature arrays end with a null entry.
        features.push_back (nullptr);
        instance = lilv_plugin_instantiate (plugin, rate, features.data());
        // A failed instantiation leaves instance null with nothing connected; tests check it, and
        // the destructor skips it.
        if (instance == nullptr)
            return;

        // Defaults from the description, as a host sets them.
        std::vector<float> defaults (lilv_plugin_get_num_ports (plugin));
        // Only the defaults are asked for; a port without a default comes back as NaN and is set
        // to 0 below.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        for (std::uint32_t p = 0; p < lv2::numPorts; ++p)
            controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];

        for (std::uint32_t p = 0; p < lv2::numPorts; ++p)
            lilv_instance_connect_port (instance, p, &controls[p]);
        lilv_instance_connect_port (instance, lv2::audioInLeft, inL.data());
        lilv_instance_connect_port (instance, lv2::audioInRight, inR.data());
        lilv_instance_connect_port (instance, lv2::audioOutLeft, outL.data());
        lilv_instance_connect_port (instance, lv2::audioOutRight, outR.data());
        // Activated only once every port is connected, so run() can follow at once.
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

    // Returns a reference, so a value assigned here reaches the plug-in at the next run().
    float& control (params::Index parameter) { return controls[lv2::portOf (parameter)]; }

    /** Runs n samples of the input buffers (from `offset`) into the output buffers. */
    void run (std::uint32_t n) { lilv_instance_run (instance, n); }

    /** The saved document inside the plug-in's state, as a lilv state serialised to Turtle. */
    juce::String savedDocument (LilvWorld* world, const LilvPlugin* plugin)
    {
        // portValue supplies each parameter's control value, so the saved state carries port
        // values beside the plug-in's own properties.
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
        // Takes the text between the first pair of quotes after the first StateString predicate; a
        // missing predicate, bad base64 or unreadable block all end in an empty string.
        const auto base64 = turtle.fromFirstOccurrenceOf (":StateString>", false, false)
                                .fromFirstOccurrenceOf ("\"", false, false)
                                .upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (base64))
            return {};
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        // Single-line output lets tests compare whole documents as one string.
        return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
    }

    static const void* portValue (const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type)
    {
        auto& host = *static_cast<Host*> (self);
        const auto index = params::indexOf (symbol);
        // A symbol that names no parameter, for which indexOf returns count, is left out of the
        // state.
        if (index == params::count)
            return nullptr;
        *size = sizeof (float);
        *type = host.urids.map (LV2_ATOM__Float);
        // The pointer stays valid because controls is a member array of this Host.
        return &host.controls[lv2::portOf ((params::Index) index)];
    }

    static void setPortValue (const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type)
    {
        auto& host = *static_cast<Host*> (self);
        const auto index = params::indexOf (symbol);
        // These assertions return from this void function, so a bad symbol, size or type records a
        // failure and skips the copy.
        ASSERT_NE (index, params::count) << symbol;
        ASSERT_EQ (size, sizeof (float));
        ASSERT_EQ (type, host.urids.map (LV2_ATOM__Float));
        std::memcpy (&host.controls[lv2::portOf ((params::Index) index)], value, sizeof (float));
    }
};
} // namespace vivoravi::lv2::test
