// The plug-in's LV2 X11 UI as an LV2 host opens it (needs a display: CTest runs it under a private Xvfb server):
// the editor embedded in the host's window, its size asked for through ui:resize, a restored state reported to
// the host as port writes, and the host's own port changes not written back.

#include "Lv2TestHost.h"
#include "PluginProcessor.h"
#include "TestWindow.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <chrono>
#include <thread>

using namespace vivoravi::lv2::test;
namespace lv2 = vivoravi::lv2;

namespace
{
/** What the UI told the host. */
struct HostSide
{
    std::vector<std::pair<std::uint32_t, float>> writes;
    int width = 0, height = 0;
    // Writes and gestures in order: "w" value write, "b" gesture begin, "e" gesture end, each with its port.
    std::vector<std::pair<char, std::uint32_t>> sequence;

    static void touch (LV2UI_Feature_Handle self, std::uint32_t port, bool grabbed)
    {
        static_cast<HostSide*> (self)->sequence.emplace_back (grabbed ? 'b' : 'e', port);
    }

    static void write (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* buffer)
    {
        ASSERT_EQ (size, sizeof (float));
        ASSERT_EQ (protocol, 0u);
        float value;
        std::memcpy (&value, buffer, sizeof (value));
        static_cast<HostSide*> (controller)->writes.emplace_back (port, value);
        static_cast<HostSide*> (controller)->sequence.emplace_back ('w', port);
    }

    bool wrote (params::Index parameter, float value) const
    {
        for (const auto& [port, v] : writes)
            if (port == lv2::portOf (parameter) && v == value)
                return true;
        return false;
    }
    bool wrote (params::Index parameter) const
    {
        for (const auto& w : writes)
            if (w.first == lv2::portOf (parameter))
                return true;
        return false;
    }
};

class Lv2Ui : public Lv2World
{
protected:
    void SetUp() override
    {
        Lv2World::SetUp();
        window = std::make_unique<TestWindow> (1200, 700);
        if (! window->isOpen())
            GTEST_SKIP() << "no X display (CTest runs this under Xvfb)";

        library = dlopen (VIVORAVI_LV2_BUNDLE "/libTALVEX VIVORAVI.so", RTLD_NOW);
        ASSERT_NE (library, nullptr) << dlerror();
        const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*) (std::uint32_t)> (dlsym (library, "lv2ui_descriptor"));
        ASSERT_NE (entry, nullptr);
        descriptor = entry (0);
        ASSERT_NE (descriptor, nullptr);
        EXPECT_STREQ (descriptor->URI, VIVORAVI_LV2_URI ":UI");
        EXPECT_EQ (entry (1), nullptr);
    }

    void TearDown() override
    {
        if (library != nullptr)
            dlclose (library);
        window.reset();
    }

    LV2UI_Handle open (Host& host, HostSide& side, LV2UI_Widget& widget)
    {
        resize = { &side, [] (LV2UI_Feature_Handle h, int w, int height) {
                      static_cast<HostSide*> (h)->width = w;
                      static_cast<HostSide*> (h)->height = height;
                      return 0;
                  } };
        instanceAccess = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (host.instance) };
        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (window->id()) };
        resizeFeature = { LV2_UI__resize, &resize };
        touch = { &side, HostSide::touch };
        touchFeature = { LV2_UI__touch, &touch };
        const LV2_Feature* features[] { &host.mapFeature, &instanceAccess, &parentFeature, &resizeFeature, &touchFeature, nullptr };
        return descriptor->instantiate (descriptor, VIVORAVI_LV2_URI, VIVORAVI_LV2_BUNDLE, HostSide::write, &side,
                                        &widget, features);
    }

    /** The host's UI thread: idle calls for a while. */
    void idle (LV2UI_Handle ui, int milliseconds)
    {
        const auto* idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idleInterface, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            ASSERT_EQ (idleInterface->idle (ui), 0);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    std::unique_ptr<TestWindow> window;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Resize resize {};
    LV2UI_Touch touch {};
    LV2_Feature instanceAccess {}, parentFeature {}, resizeFeature {}, touchFeature {};
};

/** A lilv state holding the plug-in's saved block. */
LilvState* stateWith (LilvWorld* world, Host& host, const juce::MemoryBlock& block)
{
    const auto turtle = juce::String ("@prefix state: <http://lv2plug.in/ns/ext/state#> .\n<urn:test:state> a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                                      "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" VIVORAVI_LV2_URI "> ;\n"
                                      "\tstate:state [ <" VIVORAVI_LV2_URI ":StateString> \"")
                        + block.toBase64Encoding() + "\" ] .\n";
    return lilv_state_new_from_string (world, &host.urids.mapFeatureData, turtle.toRawUTF8());
}
} // namespace

TEST_F (Lv2Ui, EmbedsTheEditorAndReportsEveryParameterChangeAsAPortWrite)
{
    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    host.run (512);

    for (int round = 0; round < 2; ++round) // opened, closed and opened again
    {
        SCOPED_TRACE (round);
        HostSide side;
        LV2UI_Widget widget = nullptr;
        auto* ui = open (host, side, widget);
        ASSERT_NE (ui, nullptr);
        ASSERT_NE (widget, nullptr);
        idle (ui, 300);

        // The editor's window is a child of the host's window, at the editor's size, which the UI asked for.
        const auto child = window->describe (reinterpret_cast<std::uintptr_t> (widget));
        ASSERT_TRUE (child.exists);
        EXPECT_EQ (child.parent, window->id());
        EXPECT_EQ (side.width, 1080);
        EXPECT_EQ (side.height, 638);
        EXPECT_EQ (child.width, 1080);
        EXPECT_EQ (child.height, 638);
        EXPECT_TRUE (child.viewable);

        // A restored state sets the parameters; the UI writes each changed one to its port (each round changes
        // all five).
        const std::pair<params::Index, float> restored[] {
            { params::clarity, round == 0 ? 61.0f : 33.0f }, { params::width, round == 0 ? 44.0f : 55.0f },
            { params::oversample, round == 0 ? 1.0f : 0.0f }, { params::harmonicsMode, round == 0 ? 1.0f : 0.0f },
            { params::airFreq, round == 0 ? 7100.0f : 6100.0f }
        };
        auto source = std::make_unique<KarvoSonicAudioProcessor>();
        for (auto [index, value] : restored)
        {
            const auto* id = params::idOf (index);
            auto* p = source->parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
        juce::MemoryBlock block;
        source->getStateInformation (block);
        auto* state = stateWith (world, host, block);
        ASSERT_NE (state, nullptr);
        side.writes.clear();
        lilv_state_restore (state, host.instance, nullptr, nullptr, 0, nullptr);
        lilv_state_free (state);
        idle (ui, 200);
        for (auto [index, value] : restored)
            EXPECT_TRUE (side.wrote (index, value)) << params::idOf (index);
        EXPECT_FALSE (side.wrote (params::mix)) << "an unchanged parameter was written";

        // The host's own port change reaches the parameter through run() and is not written back.
        side.writes.clear();
        host.control (params::mix) = 42.0f;
        const float mix = 42.0f;
        descriptor->port_event (ui, lv2::portOf (params::mix), sizeof (float), 0, &mix);
        host.run (512);
        idle (ui, 200);
        EXPECT_FALSE (side.wrote (params::mix)) << "the host's own value came back";
        host.control (params::mix) = 100.0f;
        host.run (512);
        idle (ui, 100);

        descriptor->cleanup (ui);
    }
}

TEST_F (Lv2Ui, AKnobDragIsAGestureOfPortWrites)
{
    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    host.run (512);
    HostSide side;
    LV2UI_Widget widget = nullptr;
    auto* ui = open (host, side, widget);
    ASSERT_NE (ui, nullptr);
    idle (ui, 300);
    side.sequence.clear();
    side.writes.clear();

    // Drag the Stereo Expander knob (right of the top row at the editor's initial size) upwards.
    const int x = 904, y = 240;
    window->movePointer (x, y);
    idle (ui, 50);
    window->pressButton (true);
    idle (ui, 50);
    for (int step = 1; step <= 6; ++step)
    {
        window->movePointer (x, y - 8 * step);
        idle (ui, 30);
    }
    window->pressButton (false);
    idle (ui, 200);

    const auto port = lv2::portOf (params::width);
    std::string order;
    for (const auto& [kind, p] : side.sequence)
        if (p == port)
            order += kind;
    ASSERT_FALSE (order.empty()) << "the drag reached no port of Stereo Expander";
    EXPECT_EQ (order.front(), 'b') << order;
    EXPECT_EQ (order.back(), 'e') << order;
    EXPECT_NE (order.find ('w'), std::string::npos) << order;
    ASSERT_FALSE (side.writes.empty());
    EXPECT_EQ (side.writes.back().first, port);
    EXPECT_GT (side.writes.back().second, 12.0f); // up from the default
    descriptor->cleanup (ui);
}
