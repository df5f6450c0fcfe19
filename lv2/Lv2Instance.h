#pragma once

// One instance of the LV2 plug-in: the processor, its control ports and the hand-over of port values to the
// processor's parameters. The editor (Lv2Ui.cpp) reaches it through the instance-access feature.

#include "Lv2Description.h"
#include "PluginProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vivoravi::lv2
{
/** The data of the host's feature with the URI, or null when the host does not offer it. */
const void* findFeature (const LV2_Feature* const* features, const char* uri);

/** Runs the framework's message loop on a thread of its own, shared by every instance in the process, while no
    editor is open: the parameters' listeners and the timers live there. The thread sleeps until a message or an
    event arrives, and stop() joins it: once it returns, the thread has left our code. */
class MessageLoopThread
{
public:
    MessageLoopThread();
    ~MessageLoopThread();

    void start();
    void stop();

    /** Whether this thread is the framework's message thread now (false while an editor's host drives the loop). */
    bool isTheMessageThread() const;

private:
    void run();
    std::thread thread;
    std::atomic<bool> shouldExit { false };
    juce::WaitableEvent started;
    std::atomic<juce::Thread::ThreadID> id { nullptr };
};

/** While an editor is open, the host's UI thread is the message thread: the thread of its own stops, and the host's
    idle calls dispatch the pending messages and window events. One for all open editors (a shared resource). */
class HostDrivenMessageLoop
{
public:
    HostDrivenMessageLoop();
    ~HostDrivenMessageLoop();
    void dispatchPending();

private:
    juce::SharedResourcePointer<MessageLoopThread> thread;
};

/** Hand-over of control port values from the audio thread to the parameters, which the message thread writes.
    The audio thread notes a port's new value; until the message thread has written it into the parameter, the
    blocks run with the noted value in place of the parameter's. What a block runs with depends on the ports and
    the parameters' values alone, never on when the message thread ran. */
class PortHandOver
{
public:
    /** Audio thread: a port showed a new value (already snapped as the parameter will hold it). */
    void note (int index, float value) noexcept
    {
        pending[(size_t) index].store (value);
        requested[(size_t) index].fetch_add (1);
    }

    /** Audio thread: the values for a block. `readParameters` reads the parameters' values; a parameter whose
        noted value the message thread has not written yet takes the noted value. The counts are read before the
        parameters: a count read as written means the parameter was written before it, so the read that follows
        sees the new value; the other way round, a write landing between the two reads went unnoticed. */
    template <typename ReadParameters>
    params::Values valuesForBlock (ReadParameters&& readParameters) noexcept
    {
        std::array<std::uint32_t, params::count> written {};
        for (size_t i = 0; i < written.size(); ++i)
            written[i] = applied[i].load();
        auto values = readParameters();
        for (size_t i = 0; i < values.size(); ++i)
            if (requested[i].load() != written[i])
                values[i] = pending[i].load();
        return values;
    }

    /** Message thread (or a state call): writes every noted value that is not written yet with
        `write (index, value)`, then marks it written. */
    template <typename Write>
    void apply (Write&& write)
    {
        for (size_t i = 0; i < (size_t) params::count; ++i)
        {
            const auto count = requested[i].load();
            if (count == applied[i].load())
                continue;
            write ((int) i, pending[i].load());
            applied[i].store (count);
        }
    }

private:
    std::array<std::atomic<float>, params::count> pending {};
    std::array<std::atomic<std::uint32_t>, params::count> requested {}, applied {};
};

class Instance;

/** Writes the control ports' new values into the parameters of every instance, on a thread of its own, while the
    audio threads only note them (PortHandOver). One for the process, shared by the instances. It looks every 10 ms
    while values arrive and backs off to 200 ms when none have for a while, so an idle plug-in costs next to
    nothing. remove() waits for a pass in progress: once it returns, the thread never touches the instance again. */
class HandOverThread
{
public:
    HandOverThread();
    ~HandOverThread();
    void add (Instance&);
    void remove (Instance&);

private:
    void run();
    std::mutex lock;
    std::condition_variable wake;
    bool shouldExit = false;
    std::vector<Instance*> instances;
    std::thread thread;
};

/** The processor's one listener for the UIs of an instance: registered for the processor's whole life, it hands each
    parameter event to the views attached at that moment, under a lock of its own. A view that detaches is never
    called after detach() returns, whichever host thread is changing a parameter (the framework calls processor
    listeners without holding a lock of its own). */
class UiRelay final : public juce::AudioProcessorListener
{
public:
    struct View
    {
        virtual ~View() = default;
        virtual void parameterChanged (int index, float normalisedValue) = 0;
        virtual void gesture (int index, bool begins) = 0;
    };

    void attach (View& v);
    void detach (View& v);

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::mutex lock;
    std::vector<View*> views;
};

class Instance
{
public:
    Instance (double sampleRate, const LV2_Feature* const* features);
    ~Instance();

    /** Null for a sample rate that is not a positive finite number, or when the instance cannot be made. The
        features may be null; without urid:map the plug-in runs but cannot save or restore its state. */
    static Instance* create (double sampleRate, const LV2_Feature* const* features) noexcept;

    /** The longest block the plug-in prepares for, whatever the host announces: longer blocks are processed in
        parts, so an announced maximum costs a bounded amount of memory. */
    static constexpr int maxPreparedBlock = 8192;

    void connect (std::uint32_t port, void* data) noexcept;
    /** False when the processor could not be prepared: run() then gives silence until an activate succeeds. */
    bool activate() noexcept;
    void deactivate() noexcept { active = false; }
    void run (std::uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    KarvoSonicAudioProcessor& getProcessor() noexcept { return *processor; }
    UiRelay& getUiRelay() noexcept { return uiRelay; }

    /** Writes the ports' pending values into the parameters; true when there were any. */
    bool applyPendingValues();

    /** UI thread: the UI is about to write this value of a parameter to its port. When the port then shows it,
        run() takes it as the echo of the editor's own change, not as a change by the host: applying it would
        move the parameter back while the editor has gone on (a knob being dragged). */
    void noteEditorWrite (int parameterIndex, float value) noexcept;

    /** The state property under which the plug-in stores its saved block, as base-64 text (the same key and form
        the framework's LV2 wrapper used, so sessions saved by earlier builds load). */
    static juce::String stateKey();

private:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::SharedResourcePointer<MessageLoopThread> messageLoop;
    juce::SharedResourcePointer<HandOverThread> handOverThread;
    std::unique_ptr<KarvoSonicAudioProcessor> processor;
    UiRelay uiRelay;
    std::array<juce::RangedAudioParameter*, params::count> parameterObjects {};

    const LV2_URID_Map* map = nullptr; // null when the host offers none: no state then
    LV2_URID stateKeyUrid = 0, atomString = 0;
    double sampleRate;
    int maxBlock = 4096; // without bounded block lengths from the host; longer blocks are processed in parts
    bool active = false;  // activate() completed: the scratch buffers hold maxBlock samples

    std::array<void*, numPorts> ports {};
    std::vector<float> scratchLeft, scratchRight;
    juce::MidiBuffer noMidi;

    std::array<float, params::count> lastPortValue {};
    std::array<bool, params::count> portSeen {};
    PortHandOver handOver;

    // Values the UI wrote and the port has not shown yet, per parameter: a queue with one writer (the UI thread)
    // and one reader (the audio thread).
    struct EditorWrites
    {
        static constexpr std::uint32_t capacity = 64;
        std::array<float, capacity> values {};
        std::atomic<std::uint32_t> written { 0 }, seen { 0 };
    };
    std::array<EditorWrites, params::count> editorWrites;
    bool isEditorEcho (int parameterIndex, float portValue) noexcept;

    std::mutex handOverLock; // hand-over thread and state calls only; never the audio thread
    void writeOutputPorts() noexcept;
    void writeLatencyPort() noexcept;

    /** The real value the parameter holds after a host-notifying write of `value`: snapped to its step. */
    float valueAfterWrite (int index, float value) const noexcept;
};
} // namespace vivoravi::lv2
