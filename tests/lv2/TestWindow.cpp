/*
 * Gives a UI test a mapped top-level X window and lets it inspect and drive the windows that other
 * clients create. The constructor opens the display and maps the window. Each query first calls
 * XSync, so the server has handled every request this connection sent before it answers. The
 * display is kept as an untyped pointer and cast back in every method, and every method uses it as
 * an opened display. Mouse events go through XTest and are only flushed.
 */
#include "TestWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vivoravi::lv2::test
{
TestWindow::TestWindow (int width, int height)
{
    // On failure both members keep their defaults, so isOpen() is false and the destructor does
    // nothing.
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;
    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (d, window);
    XSync (d, False);
}

TestWindow::~TestWindow()
{
    if (auto* d = static_cast<Display*> (display))
    {
        XDestroyWindow (d, window);
        XCloseDisplay (d);
    }
}

TestWindow::Child TestWindow::describe (std::uintptr_t child) const
{
    Child c;
    auto* d = static_cast<Display*> (display);
    XSync (d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    // Only the parent is wanted, so the child list that XQueryTree allocates is freed at once; a
    // failed call leaves exists false.
    if (! XQueryTree (d, (Window) child, &root, &parent, &children, &numChildren))
        return c;
    if (children != nullptr)
        XFree (children);
    XWindowAttributes attributes;
    if (! XGetWindowAttributes (d, (Window) child, &attributes))
        return c;
    c.exists = true;
    c.parent = parent;
    c.width = attributes.width;
    c.height = attributes.height;
    c.viewable = attributes.map_state == IsViewable;
    return c;
}
std::vector<std::uintptr_t> TestWindow::childrenOf (std::uintptr_t parentWindow) const
{
    std::vector<std::uintptr_t> result;
    auto* d = static_cast<Display*> (display);
    XSync (d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    if (! XQueryTree (d, (Window) parentWindow, &root, &parent, &children, &numChildren))
        return result;
    result.assign (children, children + numChildren);
    if (children != nullptr)
        XFree (children);
    return result;
}

std::uintptr_t TestWindow::colormapOf (std::uintptr_t otherWindow) const
{
    auto* d = static_cast<Display*> (display);
    XSync (d, False);
    XWindowAttributes attributes;
    return XGetWindowAttributes (d, (Window) otherWindow, &attributes) ? attributes.colormap : 0;
}

namespace
{
// Shared by all instances; colormapExists zeroes it before each use.
int colormapErrors = 0;
int countErrors (Display*, XErrorEvent* e)
{
    colormapErrors += e->error_code == BadColor;
    return 0;
}
} // namespace

bool TestWindow::colormapExists (std::uintptr_t colormap) const
{
    auto* d = static_cast<Display*> (display);
    // This XSync hands errors from earlier requests to the previous handler; the XSync after
    // XQueryColor makes the server's reply or BadColor arrive while countErrors is counting.
    XSync (d, False);
    colormapErrors = 0;
    auto* previous = XSetErrorHandler (countErrors);
    XColor colour {};
    XQueryColor (d, (Colormap) colormap, &colour);
    XSync (d, False);
    XSetErrorHandler (previous);
    return colormapErrors == 0;
}

std::vector<std::uintptr_t> TestWindow::otherViewableTopLevelWindows() const
{
    std::vector<std::uintptr_t> result;
    for (auto w : childrenOf (DefaultRootWindow (static_cast<Display*> (display))))
        if (w != window && describe (w).viewable)
            result.push_back (w);
    return result;
}

void TestWindow::movePointer (int x, int y) const
{
    auto* d = static_cast<Display*> (display);
    // Screen -1 is the screen the pointer is currently on.
    XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
    XFlush (d);
}

void TestWindow::pressButton (bool down) const
{
    auto* d = static_cast<Display*> (display);
    XTestFakeButtonEvent (d, 1, down ? True : False, CurrentTime);
    XFlush (d);
}
} // namespace vivoravi::lv2::test
