#pragma once

// The few Xlib calls the LV2 UI makes on an X connection of its own, with libX11 loaded at run time as the framework
// loads it (the module links no X library). Kept apart from the framework's headers, whose names clash with Xlib's.

namespace vivoravi::lv2
{
class XConnection
{
public:
    XConnection();
    ~XConnection();
    XConnection (const XConnection&) = delete;
    XConnection& operator= (const XConnection&) = delete;

    /** The framework looks up the window manager's atoms without creating them, once, when it opens its display,
        and then sets properties with atom 0 where a bare X server (no window manager, no toolkit) has none yet: the
        BadAtom errors end a host that keeps Xlib's default error handler. Creating them first avoids that. */
    void internWindowManagerAtoms();

    /** The colormap the framework made for a window of its own (one per window, never freed), or 0. */
    unsigned long privateColormapOf (unsigned long window);

    /** Frees a colormap from privateColormapOf once its window is gone. */
    void free (unsigned long colormap);

    struct Functions;

private:
    void* library = nullptr;
    void* display = nullptr;
    const Functions* functions = nullptr;
};
} // namespace vivoravi::lv2
