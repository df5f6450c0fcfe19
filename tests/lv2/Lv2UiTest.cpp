// The plug-in's LV2 X11 UI as an LV2 host opens it (needs a display: CTest runs it under a private Xvfb server):
// the editor embedded in the host's window, its size asked for through ui:resize, a restored state reported to
// the host as port writes, and the host's own port changes not written back.

#include "Lv2TestHost.h"
#include "PluginProcessor.h"
#include "TestWindow.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <future>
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
        ASSERT_NE (entry (1), nullptr); // the same view as a GTK 3 widget (Lv2GtkUiTest.cpp)
        EXPECT_STREQ (entry (1)->URI, VIVORAVI_LV2_URI ":Gtk3UI");
        EXPECT_EQ (entry (2), nullptr);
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

TEST_F (Lv2Ui, ClosingTheViewTakesItsOpenMenuAndItsColormapWithIt)
{
    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    HostSide side;
    LV2UI_Widget widget = nullptr;
    auto* ui = open (host, side, widget);
    ASSERT_NE (ui, nullptr);
    idle (ui, 300);
    const auto before = window->otherViewableTopLevelWindows();
    // The framework makes a colormap for each window of its own and never frees it.
    const auto colormap = window->colormapOf (reinterpret_cast<std::uintptr_t> (widget));
    ASSERT_NE (colormap, 0u);
    ASSERT_TRUE (window->colormapExists (colormap));

    // Click the header's menu button (left of the preset name at the editor's initial size).
    window->movePointer (116, 104);
    idle (ui, 50);
    window->pressButton (true);
    idle (ui, 50);
    window->pressButton (false);
    idle (ui, 300);
    ASSERT_GT (window->otherViewableTopLevelWindows().size(), before.size()) << "no menu opened";

    descriptor->cleanup (ui);
    EXPECT_EQ (window->otherViewableTopLevelWindows(), before) << "a menu stayed on screen after the view closed";
    EXPECT_FALSE (window->colormapExists (colormap)) << "the view's colormap outlived it";
}

// The UI's lifecycles under a host's threads.

TEST_F (Lv2Ui, TwoViewsOfOneInstanceEachHaveTheirOwnEditorAndCloseInEitherOrder)
{
    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    for (bool newerClosesFirst : { true, false })
    {
        SCOPED_TRACE (newerClosesFirst);
        HostSide sideA, sideB;
        LV2UI_Widget widgetA = nullptr, widgetB = nullptr;
        auto* a = open (host, sideA, widgetA);
        idle (a, 100);
        auto* b = open (host, sideB, widgetB); // the new view before the old one goes
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        EXPECT_NE (widgetA, widgetB);
        idle (b, 100);
        idle (a, 100);
        for (auto* widget : { widgetA, widgetB })
        {
            const auto child = window->describe (reinterpret_cast<std::uintptr_t> (widget));
            EXPECT_TRUE (child.exists && child.viewable && child.parent == window->id()) << "each view keeps its window";
        }

        // A restored state reaches both views' hosts.
        KarvoSonicAudioProcessor source;
        auto* width = source.parameters.getParameter ("width");
        width->setValueNotifyingHost (width->convertTo0to1 (newerClosesFirst ? 71.0f : 29.0f));
        juce::MemoryBlock block;
        source.getStateInformation (block);
        auto* state = stateWith (world, host, block);
        ASSERT_NE (state, nullptr);
        lilv_state_restore (state, host.instance, nullptr, nullptr, 0, nullptr);
        lilv_state_free (state);
        idle (b, 200);
        idle (a, 200);
        EXPECT_TRUE (sideA.wrote (params::width, newerClosesFirst ? 71.0f : 29.0f));
        EXPECT_TRUE (sideB.wrote (params::width, newerClosesFirst ? 71.0f : 29.0f));

        descriptor->cleanup (newerClosesFirst ? b : a);
        idle (newerClosesFirst ? a : b, 100);
        descriptor->cleanup (newerClosesFirst ? a : b);
    }
    host.run (512);
}

TEST_F (Lv2Ui, StateSavedAndRestoredOnAHostThreadWhileTheViewOpensAndCloses)
{
    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    const auto* stateInterface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (host.instance, LV2_STATE__interface));
    ASSERT_NE (stateInterface, nullptr);

    // Two documents that differ in every slot parameter, so that each restore notifies every parameter's listeners.
    std::array<std::string, 2> texts;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        KarvoSonicAudioProcessor source;
        for (const auto* id : KarvoSonicAudioProcessor::parameterIDs)
            if (auto* p = source.parameters.getParameter (id))
                p->setValueNotifyingHost (i == 0 ? 0.25f : 0.75f);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        texts[i] = block.toBase64Encoding().toStdString();
    }
    struct Property
    {
        LV2_URID key, type;
        const std::string* text;
    } property { host.urids.map (VIVORAVI_LV2_URI ":StateString"), host.urids.map (LV2_ATOM__String), nullptr };
    auto retrieve = [] (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void* {
        auto& p = *static_cast<Property*> (h);
        if (key != p.key)
            return nullptr;
        *size = p.text->size() + 1;
        *type = p.type;
        *flags = 0;
        return p.text->c_str();
    };
    auto store = [] (LV2_State_Handle, std::uint32_t, const void*, size_t, std::uint32_t, std::uint32_t) { return LV2_STATE_SUCCESS; };

    std::atomic<bool> done { false };
    std::atomic<int> restores { 0 };
    std::thread hostThread ([&] {
        auto* handle = lilv_instance_get_handle (host.instance);
        Property p = property;
        for (int i = 0; ! done; ++i)
        {
            p.text = &texts[(size_t) i % 2];
            EXPECT_EQ (stateInterface->restore (handle, retrieve, &p, 0, nullptr), LV2_STATE_SUCCESS);
            stateInterface->save (handle, store, nullptr, 0, nullptr);
            ++restores;
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        HostSide side;
        LV2UI_Widget widget = nullptr;
        auto* ui = open (host, side, widget);
        ASSERT_NE (ui, nullptr);
        idle (ui, 40);
        descriptor->cleanup (ui);
    }
    done = true;
    hostThread.join();
    EXPECT_GT (restores.load(), 8);
}

TEST_F (Lv2Ui, CleanupOnAWorkerReturnsWhileTheHostsUiThreadWaitsForIt)
{
    Host shown (plugin, 48000.0, 512, 512);
    ASSERT_NE (shown.instance, nullptr);
    HostSide side;
    LV2UI_Widget widget = nullptr;
    auto* ui = open (shown, side, widget); // this thread is now the message thread, driven by its idle calls
    ASSERT_NE (ui, nullptr);
    idle (ui, 100);

    auto removed = std::make_unique<Host> (plugin, 48000.0, 512, 512);
    ASSERT_NE (removed->instance, nullptr);
    removed->run (512);

    // The host removes the other plug-in on a worker and waits for it without idling the open UI.
    std::promise<void> finished;
    auto future = finished.get_future();
    std::thread worker ([&] {
        removed.reset();
        finished.set_value();
    });
    const bool returned = future.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    EXPECT_TRUE (returned) << "cleanup waited for the UI thread's next idle call";
    while (future.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        idle (ui, 20); // let a waiting cleanup go, so that the test can end
    worker.join();

    idle (ui, 100); // the removed instance's processor is released here
    descriptor->cleanup (ui);
}

TEST_F (Lv2World, NoThreadOfOursOutlivesTheLastInstanceAndTheModuleStaysMapped)
{
    auto ourThreads = [] {
        int n = 0;
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            n += task.getChildFile ("comm").loadFileAsString().startsWith ("VIVORAVI");
        return n;
    };
    auto moduleMapped = [] {
        bool mapped = false;
        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found) -> int {
            if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "libTALVEX VIVORAVI.so") != nullptr)
                *static_cast<bool*> (found) = true;
            return 0;
        }, &mapped);
        return mapped;
    };

    for (int round = 0; round < 3; ++round)
    {
        {
            Host host (plugin, 48000.0, 512, 512);
            ASSERT_NE (host.instance, nullptr);
            host.control (params::mix) = 50.0f; // hand-over thread work
            host.run (512);
            // At least: a thread started by one of ours carries its name until it names itself (the framework's
            // timer thread, started from the loop, does so a moment later).
            EXPECT_GE (ourThreads(), 2) << "the message loop and the hand-over thread run while an instance exists";
        } // the last instance: lilv unloads the module
        EXPECT_EQ (ourThreads(), 0) << "a thread of ours is still running after the last cleanup returned";
        EXPECT_TRUE (moduleMapped()) << "the module went while a thread of ours could still be in it";
    }
}
