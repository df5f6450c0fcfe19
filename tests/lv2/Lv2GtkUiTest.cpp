// The UI as a GTK 3 widget, for GTK 3 hosts that cannot embed an X11 UI (Debian's Audacity 3.2): outside a process
// running GTK 3 it does not open; inside one, the editor's window goes into the widget's window when GTK realises it,
// and the view reports to the host as the X11 view does. GTK is loaded here the way such a host has it loaded.

#include "Lv2TestHost.h"
#include "TestWindow.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace vivoravi::lv2::test;

namespace
{
struct HostSide
{
    int width = 0, height = 0;
    static void write (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}
};

template <typename Function>
Function gtkFunction (void* library, const char* name)
{
    return reinterpret_cast<Function> (dlsym (library, name));
}
} // namespace

TEST_F (Lv2World, GtkUiOpensOnlyInAGtk3ProcessAndThenHoldsTheEditorsWindow)
{
    auto* library = dlopen (VIVORAVI_LV2_BUNDLE "/libTALVEX VIVORAVI.so", RTLD_NOW);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*) (std::uint32_t)> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (entry, nullptr);
    const auto* descriptor = entry (1);
    ASSERT_NE (descriptor, nullptr);
    ASSERT_STREQ (descriptor->URI, VIVORAVI_LV2_URI ":Gtk3UI");

    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    HostSide side;
    LV2UI_Resize resize { &side, [] (LV2UI_Feature_Handle h, int w, int height) {
                             static_cast<HostSide*> (h)->width = w;
                             static_cast<HostSide*> (h)->height = height;
                             return 0;
                         } };
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (host.instance) };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature* features[] { &host.mapFeature, &instanceAccess, &resizeFeature, nullptr };
    auto open = [&] (LV2UI_Widget& widget) {
        return descriptor->instantiate (descriptor, VIVORAVI_LV2_URI, VIVORAVI_LV2_BUNDLE, HostSide::write, &side,
                                        &widget, features);
    };

    // This process has no GTK yet: the UI refuses, as it does in a host of another toolkit.
    ASSERT_EQ (dlsym (RTLD_DEFAULT, "gtk_get_major_version"), nullptr) << "GTK is loaded before the test loads it";
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ (open (widget), nullptr);

    TestWindow probe (1, 1);
    if (! probe.isOpen())
        GTEST_SKIP() << "no X display (CTest runs this under Xvfb)";
    auto* gtk = dlopen ("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (gtk == nullptr)
        GTEST_SKIP() << "GTK 3 is not installed: " << dlerror();
    ASSERT_NE (gtkFunction<int (*) (int*, char***)> (gtk, "gtk_init_check") (nullptr, nullptr), 0);
    const auto windowNew = gtkFunction<void* (*) (int)> (gtk, "gtk_window_new");
    const auto add = gtkFunction<void (*) (void*, void*)> (gtk, "gtk_container_add");
    const auto showAll = gtkFunction<void (*) (void*)> (gtk, "gtk_widget_show_all");
    const auto destroy = gtkFunction<void (*) (void*)> (gtk, "gtk_widget_destroy");
    const auto iterate = gtkFunction<int (*) (int)> (gtk, "gtk_main_iteration_do");
    const auto pending = gtkFunction<int (*)()> (gtk, "gtk_events_pending");
    const auto windowOf = gtkFunction<void* (*) (void*)> (gtk, "gtk_widget_get_window");
    const auto xidOf = gtkFunction<unsigned long (*) (void*)> (gtk, "gdk_x11_window_get_xid");
    ASSERT_TRUE (windowNew && add && showAll && destroy && iterate && pending && windowOf && xidOf);
    auto dispatchGtk = [&] {
        while (pending() != 0)
            iterate (0);
    };

    auto* ui = open (widget);
    ASSERT_NE (ui, nullptr);
    ASSERT_NE (widget, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    // The host puts the widget into its window and shows it; GTK realises it and the editor's window goes in.
    auto* window = windowNew (0);
    add (window, widget);
    showAll (window);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    while (std::chrono::steady_clock::now() < end)
    {
        dispatchGtk();
        EXPECT_EQ (idle->idle (ui), 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ASSERT_GT (side.width, 0); // the view told the host the editor's size
    const auto children = probe.childrenOf (xidOf (windowOf (widget)));
    ASSERT_EQ (children.size(), 1u) << "the editor's window is not in the widget's window";
    const auto editor = probe.describe (children[0]);
    EXPECT_TRUE (editor.viewable);
    EXPECT_EQ (editor.width, side.width);
    EXPECT_EQ (editor.height, side.height);

    descriptor->cleanup (ui);
    destroy (window);
    dispatchGtk();
    dlclose (library);
}
