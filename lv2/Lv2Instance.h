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
#include <memory>
#include <mutex>
#include <vector>

namespace vivoravi::lv2
{
/** The data of the host's feature with the URI, or null when the host does not offer it. */
const void* findFeature (const LV2_Feature* const* features, const char* uri);

/** Runs the framework's message loop on a thread of its own, shared by every instance in the process, while no
    editor is open: the parameters' listeners and the timers live there. */
class MessageLoopThread : private juce::Thread
{
public:
    MessageLoopThread();
    ~MessageLoopThread() override;

    void start();
    void stop();

private:
    void run() override;
    juce::WaitableEvent started;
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

class Instance : private juce::Timer
{
public:
    Instance (double sampleRate, const LV2_Feature* const* features);
    ~Instance() override;

    /** Null when the host does not offer urid:map. */
    static Instance* create (double sampleRate, const LV2_Feature* const* features);

    void connect (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    KarvoSonicAudioProcessor& getProcessor() noexcept { return *processor; }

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
    std::unique_ptr<KarvoSonicAudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, params::count> parameterObjects {};

    const LV2_URID_Map* map = nullptr;
    LV2_URID stateKeyUrid = 0, atomString = 0;
    double sampleRate;
    int maxBlock = 4096; // without bounded block lengths from the host; longer blocks are processed in parts

    std::array<void*, numPorts> ports {};
    std::vector<float> scratchLeft, scratchRight;
    juce::MidiBuffer noMidi;

    // Hand-over from the audio thread to the message thread: run() notes a control port's new value and bumps
    // `requested`; until the message thread has written it into the parameter and set `applied` to that count,
    // run() processes with the noted value in place of the parameter's.
    std::array<float, params::count> lastPortValue {};
    std::array<bool, params::count> portSeen {};
    std::array<std::atomic<float>, params::count> pendingValue {};
    std::array<std::atomic<std::uint32_t>, params::count> requested {}, applied {};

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

    std::mutex handOverLock; // message thread and state calls only; never the audio thread
    bool handOverOpen = true;
    void applyPendingValues();
    void timerCallback() override;

    /** The real value the parameter holds after a host-notifying write of `value`: snapped to its step. */
    float valueAfterWrite (int index, float value) const noexcept;
};
} // namespace vivoravi::lv2
