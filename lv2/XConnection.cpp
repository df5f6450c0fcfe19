/*
 * Loads libX11 at run time, opens an X display of its own, and uses the looked-up Xlib functions
 * to create the window manager's atoms and to find and free a window's private colormap. The
 * constructor needs all three steps to succeed: the library, every function, then the display.
 * Each method returns at once when the display is null, so a failed load leaves an object that
 * does nothing. The destructor closes the display before it unloads the library that provides
 * closeDisplay.
 */
#include "XConnection.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <initializer_list>
#include <type_traits>

namespace vivoravi::lv2
{
struct XConnection::Functions
{
    decltype (&XOpenDisplay) openDisplay = nullptr;
    decltype (&XCloseDisplay) closeDisplay = nullptr;
    decltype (&XInternAtom) internAtom = nullptr;
    decltype (&XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype (&XFreeColormap) freeColormap = nullptr;
    decltype (&XSync) sync = nullptr;
};

namespace
{
XConnection::Functions* loadFunctions (void* library)
{
    static XConnection::Functions f;
    auto get = [library] (auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (library, name));
        return function != nullptr;
    };
    // The && chain stops at the first missing symbol; any gap returns nullptr, and then no display
    // is opened.
    const bool all = get (f.openDisplay, "XOpenDisplay") && get (f.closeDisplay, "XCloseDisplay")
                  && get (f.internAtom, "XInternAtom") && get (f.getWindowAttributes, "XGetWindowAttributes")
                  && get (f.freeColormap, "XFreeColormap") && get (f.sync, "XSync");
    return all ? &f : nullptr;
}
} // namespace

XConnection::XConnection()
{
    library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return;
    functions = loadFunctions (library);
    if (functions != nullptr)
        display = functions->openDisplay (nullptr);
}

XConnection::~XConnection()
{
    if (display != nullptr)
        functions->closeDisplay (static_cast<Display*> (display));
    if (library != nullptr)
        dlclose (library);
}

void XConnection::internWindowManagerAtoms()
{
    if (display == nullptr)
        return;
    auto* d = static_cast<Display*> (display);
    // With only_if_exists False, each atom the server lacks is created, not just looked up.
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        functions->internAtom (d, name, False);
    // The round trip makes sure the server has created the atoms before the framework opens its
    // display and looks them up.
    functions->sync (d, False);
}

unsigned long XConnection::privateColormapOf (unsigned long window)
{
    XWindowAttributes attributes {};
    if (display == nullptr || window == 0
        || functions->getWindowAttributes (static_cast<Display*> (display), (Window) window, &attributes) == 0)
        return 0;
    // The screen's default colormap is shared and must not be freed, so it counts as none.
    return attributes.colormap != DefaultColormapOfScreen (attributes.screen) ? attributes.colormap : 0;
}

void XConnection::free (unsigned long colormap)
{
    if (display == nullptr || colormap == 0)
        return;
    functions->freeColormap (static_cast<Display*> (display), (Colormap) colormap);
    functions->sync (static_cast<Display*> (display), False);
}
} // namespace vivoravi::lv2
