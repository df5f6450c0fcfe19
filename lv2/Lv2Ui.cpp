// The LV2 X11 UI: our editor, embedded into the host's window (ui:parent), driven by the host's idle calls
// (ui:idleInterface), working on the plug-in instance's processor (instance-access). Every parameter change inside
// the plug-in (knobs, A/B slots, presets, undo and redo, analysis, a restored state) reaches the host as a write to
// the parameter's control port, inside ui:touch gestures where the editor makes them and the host offers them.
// The same view is offered as a GTK 3 widget too (ui:Gtk3UI), for GTK 3 hosts that cannot embed an X11 UI.

#include "Lv2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "XConnection.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace vivoravi::lv2
{
namespace
{
/** One view of the plug-in: an editor of its own (a host may show two views of one instance, and may open a new one
    before it closes the old), embedded in the host's window and driven by the host's idle calls. */
class UiInstance final : private UiRelay::View, private juce::ComponentListener
{
public:
    UiInstance (Instance& dspIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, void* parentWindow,
                const LV2UI_Resize* resizeIn, const LV2UI_Touch* touchIn)
        : dsp (dspIn), processor (dspIn.getProcessor()), write (writeIn), controller (controllerIn), hostResize (resizeIn),
          touch (touchIn)
    {
        hostPortValue.fill (std::numeric_limits<float>::quiet_NaN());

        x.internWindowManagerAtoms();
        editor.reset (processor.createEditor());
        if (editor == nullptr)
            return;
        editor->addComponentListener (this);
        dsp.getUiRelay().attach (*this);
        if (parentWindow != nullptr)
            attach (parentWindow);
    }

    /** Puts the editor into the host's window (an X11 window ID). */
    void attach (void* parentWindow)
    {
        editor->addToDesktop (0, parentWindow);
        editor->setVisible (true);
        requestHostSize();
    }

    ~UiInstance() override
    {
        // After this, no host thread that changes a parameter reaches this view.
        dsp.getUiRelay().detach (*this);
        if (editor != nullptr)
        {
            // A menu of the editor must not stay on screen without the window behind it.
            juce::PopupMenu::dismissAllActiveMenus();
            editor->removeComponentListener (this);
            const auto colormap = x.privateColormapOf ((unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle());
            editor.reset();
            loop->dispatchPending(); // the menus' and the window's last messages, while this thread still runs the loop
            x.free (colormap);
        }
    }

    bool hasEditor() const noexcept { return editor != nullptr; }
    int width() const { return editor->getWidth(); }
    int height() const { return editor->getHeight(); }
    LV2UI_Widget widget() const { return editor != nullptr ? (LV2UI_Widget) editor->getWindowHandle() : nullptr; }

    /** The host tells the UI a port's value: its own changes, automation, or the echo of our writes. */
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        if (format != 0 || size != sizeof (float) || port < firstParameter || port >= firstParameter + params::count)
            return;
        float value;
        std::memcpy (&value, buffer, sizeof (value));
        hostPortValue[port - firstParameter] = value;
    }

    int idle()
    {
        loop->dispatchPending();
        sendToHost();
        if (std::exchange (sizeChanged, false))
            requestHostSize();
        return 0;
    }

    int resizeFromHost (int width, int height)
    {
        if (editor == nullptr)
            return 1;
        const juce::ScopedValueSetter<bool> fromHost (hostResizing, true);
        editor->setSize (width, height);
        return 0;
    }

private:
    struct Event
    {
        enum Kind { change, gestureBegin, gestureEnd } kind;
        int index;
        float value;
    };

    // Called on whichever thread changed the parameter (this message thread, the hand-over thread, or a host
    // thread saving or restoring state; never the audio thread): noted here, sent to the host on its UI thread at the
    // next idle call.
    void parameterChanged (int index, float normalised) override
    {
        if (index < 0 || index >= params::count)
            return;
        const auto* p = processor.getParameters()[index];
        const float real = static_cast<const juce::RangedAudioParameter*> (p)->convertFrom0to1 (normalised);
        queue ({ Event::change, index, real });
    }
    void gesture (int index, bool begins) override
    {
        queue ({ begins ? Event::gestureBegin : Event::gestureEnd, index, 0.0f });
    }

    void queue (const Event& e)
    {
        if (e.index < 0 || e.index >= params::count)
            return;
        const std::lock_guard<std::mutex> lock (eventLock);
        events.push_back (e);
    }

    void sendToHost()
    {
        {
            const std::lock_guard<std::mutex> lock (eventLock);
            sending.swap (events);
        }
        for (const auto& e : sending)
        {
            const auto port = firstParameter + (std::uint32_t) e.index;
            if (e.kind == Event::change)
            {
                if (e.value == hostPortValue[(size_t) e.index])
                    continue; // the host holds it already
                hostPortValue[(size_t) e.index] = e.value;
                dsp.noteEditorWrite (e.index, e.value);
                write (controller, port, sizeof (float), 0, &e.value);
            }
            else if (touch != nullptr)
            {
                touch->touch (touch->handle, port, e.kind == Event::gestureBegin);
            }
        }
        sending.clear();
    }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! hostResizing)
            sizeChanged = true;
    }

    void requestHostSize()
    {
        if (editor != nullptr && hostResize != nullptr)
            hostResize->ui_resize (hostResize->handle, editor->getWidth(), editor->getHeight());
    }

    // First: the editor is made and destroyed with this thread as the message thread. Shared by the open UIs, so
    // that the message loop's own thread starts again only when the last one closes.
    juce::SharedResourcePointer<HostDrivenMessageLoop> loop;
    XConnection x;
    Instance& dsp;
    KarvoSonicAudioProcessor& processor;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    const LV2UI_Touch* touch;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    std::array<float, params::count> hostPortValue {};
    std::mutex eventLock;
    std::vector<Event> events, sending;
    bool sizeChanged = false, hostResizing = false;
};

UiInstance* asUi (LV2UI_Handle handle) { return static_cast<UiInstance*> (handle); }

// Every entry point the host calls catches what could be thrown inside: no exception reaches the host's C frames.
template <typename Function>
auto failSoftly (decltype (std::declval<Function>()()) failed, Function&& f) noexcept
{
    try
    {
        return f();
    }
    catch (...)
    {
        return failed;
    }
}

// An idle call that fails asks the host to close the UI (non-zero).
const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle h) { return failSoftly (1, [h] { return asUi (h)->idle(); }); } };
const LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle h, int w, int height) {
                                        return failSoftly (1, [=] { return asUi (h)->resizeFromHost (w, height); });
                                    } };

const LV2UI_Descriptor uiDescriptor {
    VIVORAVI_LV2_URI ":UI",
    [] (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
        LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
        return failSoftly (LV2UI_Handle {}, [&]() -> LV2UI_Handle {
            auto* dsp = static_cast<Instance*> (const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI)));
            auto* parent = const_cast<void*> (findFeature (features, LV2_UI__parent));
            if (dsp == nullptr || parent == nullptr || write == nullptr || widget == nullptr || pluginUri == nullptr
                || std::strcmp (pluginUri, VIVORAVI_LV2_URI) != 0)
                return nullptr;
            auto ui = std::make_unique<UiInstance> (*dsp, write, controller, parent,
                                                    static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                                                    static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch)));
            if (! ui->hasEditor())
                return nullptr;
            *widget = ui->widget();
            return ui.release();
        });
    },
    [] (LV2UI_Handle h) { delete asUi (h); },
    [] (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        if (buffer != nullptr)
            asUi (h)->portEvent (port, size, format, buffer);
    },
    [] (const char* uri) -> const void* {
        if (uri == nullptr)
            return nullptr;
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;
        return nullptr;
    }
};
//==============================================================================
// The view as a GTK 3 widget. A GTK host embeds an X11 UI through a module of its LV2 UI library (suil); Debian's
// Audacity 3.2 points that library at an empty module folder, so it cannot, and shows generic controls. A UI of the
// host's own toolkit needs no module. The widget is a drawing area; when GTK realises it, its window is made a native
// X11 window and becomes the editor's parent. GTK is the host's: its functions are looked up in the process, the
// plug-in neither links nor loads it, and outside a process running GTK 3 this UI does not open.
struct Gtk3
{
    unsigned (*majorVersion)() = nullptr;
    void* (*drawingAreaNew)() = nullptr;
    void (*setSizeRequest) (void*, int, int) = nullptr;
    void* (*windowOf) (void*) = nullptr;
    int (*ensureNative) (void*) = nullptr;
    unsigned long (*xidOf) (void*) = nullptr;
    void* (*displayOf) (void*) = nullptr;
    void (*sync) (void*) = nullptr;
    unsigned long (*connect) (void*, const char*, void (*)(), void*, void*, int) = nullptr;
    void (*disconnect) (void*, unsigned long) = nullptr;
    unsigned (*timeoutAdd) (unsigned, int (*) (void*), void*) = nullptr;
    int (*removeSource) (unsigned) = nullptr;
    void* (*refSink) (void*) = nullptr;
    void (*unref) (void*) = nullptr;

    bool complete() const noexcept
    {
        return majorVersion != nullptr && drawingAreaNew != nullptr && setSizeRequest != nullptr && windowOf != nullptr
               && ensureNative != nullptr && xidOf != nullptr && displayOf != nullptr && sync != nullptr
               && connect != nullptr && disconnect != nullptr && timeoutAdd != nullptr && removeSource != nullptr
               && refSink != nullptr && unref != nullptr;
    }

    /** The process's GTK 3, or nullptr. Looked up again until found: a process may load GTK after the plug-in.
        Called on the host's UI thread only. */
    static const Gtk3* find()
    {
        static Gtk3 gtk;
        if (! gtk.complete())
        {
            auto get = [] (auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (RTLD_DEFAULT, name));
            };
            get (gtk.majorVersion, "gtk_get_major_version"); // GTK 3 and later; GTK 2 has none
            get (gtk.drawingAreaNew, "gtk_drawing_area_new");
            get (gtk.setSizeRequest, "gtk_widget_set_size_request");
            get (gtk.windowOf, "gtk_widget_get_window");
            get (gtk.ensureNative, "gdk_window_ensure_native");
            get (gtk.xidOf, "gdk_x11_window_get_xid");
            get (gtk.displayOf, "gdk_window_get_display");
            get (gtk.sync, "gdk_display_sync");
            get (gtk.connect, "g_signal_connect_data");
            get (gtk.disconnect, "g_signal_handler_disconnect");
            get (gtk.timeoutAdd, "g_timeout_add");
            get (gtk.removeSource, "g_source_remove");
            get (gtk.refSink, "g_object_ref_sink");
            get (gtk.unref, "g_object_unref");
        }
        return gtk.complete() && gtk.majorVersion() == 3 ? &gtk : nullptr;
    }
};

class GtkView
{
public:
    GtkView (const Gtk3& gtkIn, std::unique_ptr<UiInstance> viewIn) : gtk (gtkIn), view (std::move (viewIn))
    {
        widget = gtk.refSink (gtk.drawingAreaNew());
        gtk.setSizeRequest (widget, view->width(), view->height());
        realizeHandler = gtk.connect (widget, "realize", reinterpret_cast<void (*)()> (&GtkView::realized), this, nullptr, 0);
        // The host's idle calls may come only with its own events: a timer of the host's main loop keeps the editor
        // painting and its changes reaching the host.
        timer = gtk.timeoutAdd (30, &GtkView::tick, this);
    }

    ~GtkView()
    {
        gtk.removeSource (timer);
        gtk.disconnect (widget, realizeHandler);
        view.reset();
        gtk.unref (widget);
    }

    void* getWidget() const noexcept { return widget; }
    UiInstance& getView() noexcept { return *view; }

private:
    static void realized (void*, void* self) noexcept
    {
        failSoftly (0, [self] {
            auto& v = *static_cast<GtkView*> (self);
            if (auto* window = v.gtk.windowOf (v.widget); window != nullptr && v.gtk.ensureNative (window) != 0)
            {
                // The native window exists only once GTK's connection has sent its creation: the editor's window is
                // created through a connection of its own.
                v.gtk.sync (v.gtk.displayOf (window));
                v.view->attach (reinterpret_cast<void*> ((std::uintptr_t) v.gtk.xidOf (window)));
            }
            return 0;
        });
    }

    static int tick (void* self) noexcept
    {
        failSoftly (0, [self] { return static_cast<GtkView*> (self)->view->idle(); });
        return 1; // keep the timer
    }

    const Gtk3& gtk;
    std::unique_ptr<UiInstance> view;
    void* widget = nullptr;
    unsigned long realizeHandler = 0;
    unsigned timer = 0;
};

GtkView* asGtkView (LV2UI_Handle handle) { return static_cast<GtkView*> (handle); }

const LV2UI_Idle_Interface gtkIdleInterface { [] (LV2UI_Handle h) {
    return failSoftly (1, [h] { return asGtkView (h)->getView().idle(); });
} };

const LV2UI_Descriptor gtkUiDescriptor {
    VIVORAVI_LV2_URI ":Gtk3UI",
    [] (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
        LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
        return failSoftly (LV2UI_Handle {}, [&]() -> LV2UI_Handle {
            const auto* gtk = Gtk3::find();
            auto* dsp = static_cast<Instance*> (const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI)));
            if (gtk == nullptr || dsp == nullptr || write == nullptr || widget == nullptr || pluginUri == nullptr
                || std::strcmp (pluginUri, VIVORAVI_LV2_URI) != 0)
                return nullptr;
            auto view = std::make_unique<UiInstance> (*dsp, write, controller, nullptr,
                                                      static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                                                      static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch)));
            if (! view->hasEditor())
                return nullptr;
            auto gtkView = std::make_unique<GtkView> (*gtk, std::move (view));
            *widget = gtkView->getWidget();
            return gtkView.release();
        });
    },
    [] (LV2UI_Handle h) { delete asGtkView (h); },
    [] (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        if (buffer != nullptr)
            asGtkView (h)->getView().portEvent (port, size, format, buffer);
    },
    [] (const char* uri) -> const void* {
        return uri != nullptr && std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &gtkIdleInterface : nullptr;
    }
};
} // namespace
} // namespace vivoravi::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    switch (index)
    {
        case 0: return &vivoravi::lv2::uiDescriptor;
        case 1: return &vivoravi::lv2::gtkUiDescriptor;
        default: return nullptr;
    }
}
