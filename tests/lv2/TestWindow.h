#pragma once

// A host's top-level X11 window for the UI test, in a unit of its own: Xlib's type names clash with the framework's
// when both are visible.

#include <cstdint>
#include <vector>

namespace vivoravi::lv2::test
{
class TestWindow
{
public:
    /** Opens the display and maps a window; isOpen() is false without a display. */
    TestWindow (int width, int height);
    ~TestWindow();

    bool isOpen() const noexcept { return display != nullptr; }
    std::uintptr_t id() const noexcept { return window; }

    struct Child
    {
        bool exists = false;
        std::uintptr_t parent = 0;
        int width = 0, height = 0;
        bool viewable = false;
    };
    /** What the server says about another client's window. */
    Child describe (std::uintptr_t child) const;
    /** The child windows of another client's window. */
    std::vector<std::uintptr_t> childrenOf (std::uintptr_t parentWindow) const;
    /** The colormap of another client's window, 0 when the window is gone. */
    std::uintptr_t colormapOf (std::uintptr_t otherWindow) const;
    /** Whether the server still knows a colormap. */
    bool colormapExists (std::uintptr_t colormap) const;
    /** The screen's top-level windows that are mapped, other than this one (pop-up menus among them). */
    std::vector<std::uintptr_t> otherViewableTopLevelWindows() const;

    /** The mouse, through the XTest extension, in screen coordinates (this window sits at the origin). */
    void movePointer (int x, int y) const;
    void pressButton (bool down) const;

private:
    void* display = nullptr;
    std::uintptr_t window = 0;
};
} // namespace vivoravi::lv2::test
