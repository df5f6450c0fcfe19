// What one idle LV2 instance costs the machine: the CPU time and the wake-ups (context switches) of the process's
// threads other than this one, over a quiet stretch with no block run, without and with its view open (the view
// idled 30 times a second, as hosts do; the idle calls themselves run on this thread and are not counted).
//   usage: vivoravi_lv2_idle_bench [--seconds S] [BUNDLE_DIR]   (the view needs a display: run it under Xvfb)
// BUNDLE_DIR defaults to the built bundle; another build's bundle (an older one) can be measured the same way.

#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>
#include <vector>

namespace
{
// Holds cumulative totals; measure reports the difference between two snapshots.
struct Usage
{
    double cpuSeconds = 0;
    long switches = 0;
};

/** CPU time and context switches of every thread but the caller's. */
Usage otherThreads()
{
    Usage u;
    // The calling thread's own id, compared with each task directory name so this thread is left
    // out.
    const long self = syscall (SYS_gettid);
    // Times in stat are in clock ticks; dividing by the ticks per second gives seconds.
    const double tick = (double) sysconf (_SC_CLK_TCK);
    DIR* dir = opendir ("/proc/self/task");
    while (auto* entry = readdir (dir))
    {
        if (entry->d_name[0] == '.' || std::atol (entry->d_name) == self)
            continue;
        const std::string base = std::string ("/proc/self/task/") + entry->d_name;
        std::ifstream stat (base + "/stat");
        std::string content ((std::istreambuf_iterator<char> (stat)), {});
        // The thread name in the stat line sits in parentheses and may hold spaces, so fields are
        // split only after the last ')'.
        const auto close = content.rfind (')');
        if (close == std::string::npos)
            continue;
        std::vector<std::string> fields;
        // Starting two characters past ')' makes fields[0] the third stat field, so fields[11] and
        // fields[12] are fields 14 and 15, the user and system times.
        size_t pos = close + 2;
        while (pos < content.size())
        {
            const auto next = content.find (' ', pos);
            fields.push_back (content.substr (pos, next - pos));
            if (next == std::string::npos)
                break;
            pos = next + 1;
        }
        if (fields.size() > 12)
            u.cpuSeconds += (std::atof (fields[11].c_str()) + std::atof (fields[12].c_str())) / tick;
        std::ifstream status (base + "/status");
        // Both kinds of context switch are summed and reported as wake-ups.
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0 || line.rfind ("nonvoluntary_ctxt_switches:", 0) == 0)
                u.switches += std::atol (line.substr (line.find (':') + 1).c_str());
    }
    closedir (dir);
    return u;
}

std::map<std::string, LV2_URID> ids;
// Gives each new URI the next number, starting from 1, and returns the stored number for a URI
// seen before, so ids stay stable across calls.
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri) { return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second; }
void writeNothing (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10;
    std::string bundle = VIVORAVI_LV2_BUNDLE;
    for (int i = 1; i < argc; ++i)
    {
        // Any argument other than --seconds with its value is taken as the bundle directory; the
        // last one given wins.
        if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else
            bundle = argv[i];
    }

    auto* world = lilv_world_new();
    // The bundle is named as a directory URI, ending in a slash.
    auto* bundleUri = lilv_new_file_uri (world, nullptr, (bundle + "/").c_str());
    lilv_world_load_bundle (world, bundleUri);
    auto* pluginUri = lilv_new_uri (world, VIVORAVI_LV2_URI);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in in %s\n", bundle.c_str());
        return 1;
    }
    LV2_URID_Map map { nullptr, mapUri };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* features[] { &mapFeature, nullptr };
    auto* instance = lilv_plugin_instantiate (plugin, 48000.0, features);
    std::vector<float> ports (64, 0.0f), audio (4 * 512, 0.0f);
    for (std::uint32_t p = 0; p < lilv_plugin_get_num_ports (plugin); ++p)
        lilv_instance_connect_port (instance, p, p < 4 ? &audio[p * 512] : &ports[p]);
    lilv_instance_activate (instance);
    // One block is run so the instance has processed audio once before the quiet stretches begin.
    lilv_instance_run (instance, 512);

    // Waits half a second, then calls tick about every 33 ms (near 30 times a second) until the
    // given seconds have passed. It prints the other threads' switch and CPU deltas per second;
    // CPU seconds per second times 100 is the percentage of one core.
    auto measure = [seconds] (const char* what, const std::function<void()>& tick) {
        std::this_thread::sleep_for (std::chrono::milliseconds (500)); // settle
        const auto before = otherThreads();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }
        const auto after = otherThreads();
        std::printf ("%-28s %8.1f wake-ups/s  %6.3f %% of a core\n", what, (double) (after.switches - before.switches) / seconds,
                     100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds);
    };

    // An empty tick: what the instance costs with nothing driving it.
    measure ("idle instance, no view", [] {});

    if (auto* display = XOpenDisplay (nullptr))
    {
        // A mapped 1200 by 700 window serves as the view's parent; XSync makes sure the server has
        // the window before the view is created.
        const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 700, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        auto* library = dlopen ((bundle + "/libTALVEX VIVORAVI.so").c_str(), RTLD_NOW);
        // Takes the first UI descriptor (index 0) from the library's lv2ui_descriptor entry point.
        auto entry = library != nullptr ? reinterpret_cast<const LV2UI_Descriptor* (*) (std::uint32_t)> (dlsym (library, "lv2ui_descriptor")) : nullptr;
        const auto* ui = entry != nullptr ? entry (0) : nullptr;
        // The view is created only when the UI offers the idle interface, since the measurement
        // drives the view through idle calls.
        const auto* idle = ui != nullptr ? static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface)) : nullptr;
        // The view receives the plug-in instance's handle and the X window as its parent.
        LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
        LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        const LV2_Feature* uiFeatures[] { &mapFeature, &access, &parentFeature, nullptr };
        LV2UI_Widget widget = nullptr;
        auto* view = idle != nullptr ? ui->instantiate (ui, VIVORAVI_LV2_URI, bundle.c_str(), writeNothing, nullptr, &widget, uiFeatures) : nullptr;
        if (view != nullptr)
        {
            // Thirty idle calls, about one second's worth at the hosts' rate, let the view settle
            // before the measurement starts.
            for (int i = 0; i < 30; ++i)
                idle->idle (view);
            measure ("idle instance, view open", [&] { idle->idle (view); });
            // The view is cleaned up before its parent window is destroyed.
            ui->cleanup (view);
        }
        XDestroyWindow (display, parent);
        XCloseDisplay (display);
    }
    else
    {
        std::printf ("no display: the view is not measured\n");
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_node_free (pluginUri);
    lilv_node_free (bundleUri);
    lilv_world_free (world);
    return 0;
}
