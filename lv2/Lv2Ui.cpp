// The LV2 X11 UI: our editor, embedded into the host's window (ui:parent), driven by the host's idle calls
// (ui:idleInterface), working on the plug-in instance's processor (instance-access). Every parameter change inside
// the plug-in (knobs, A/B slots, presets, undo and redo, analysis, a restored state) reaches the host as a write to
// the parameter's control port, inside ui:touch gestures where the editor makes them and the host offers them.

#include "Lv2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "XConnection.h"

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
        editor->addToDesktop (0, parentWindow);
        editor->setVisible (true);
        editor->addComponentListener (this);
        dsp.getUiRelay().attach (*this);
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
} // namespace
} // namespace vivoravi::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? &vivoravi::lv2::uiDescriptor : nullptr;
}
