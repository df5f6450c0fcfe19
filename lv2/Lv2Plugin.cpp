// The LV2 plug-in: control ports for the parameters, the state interface and the message loop around the
// processor. The description (dsp.ttl) is written from the same port layout by vivoravi_lv2_ttl.cpp.

#include "Lv2Instance.h"

#include "Base64Block.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <pthread.h>

namespace juce
{
// The framework's Linux message queue: dispatches one pending message or system event (defined in juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vivoravi::lv2
{
//==============================================================================
MessageLoopThread::MessageLoopThread()
{
    start();
}

MessageLoopThread::~MessageLoopThread()
{
    stop();
}

void MessageLoopThread::start()
{
    if (thread.joinable())
        return;
    shouldExit = false;
    started.reset();
    thread = std::thread ([this] { run(); });
    pthread_setname_np (thread.native_handle(), "VIVORAVI loop");
    started.wait (10000);
}

void MessageLoopThread::stop()
{
    if (! thread.joinable())
        return;
    shouldExit = true;
    // Wakes the loop, which sleeps until a message arrives.
    juce::MessageManager::callAsync ([] {});
    thread.join();
    id = nullptr;
}

bool MessageLoopThread::isTheMessageThread() const
{
    const auto loop = id.load();
    return loop != nullptr && juce::MessageManager::getInstance()->getCurrentMessageThread() == loop;
}

void MessageLoopThread::run()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    id = juce::Thread::getCurrentThreadId();
    started.signal();
    while (! shouldExit)
        juce::dispatchNextMessageOnSystemQueue (false);
}

//==============================================================================
HandOverThread::HandOverThread()
{
    thread = std::thread ([this] { run(); });
    pthread_setname_np (thread.native_handle(), "VIVORAVI ports");
}

HandOverThread::~HandOverThread()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        shouldExit = true;
    }
    wake.notify_all();
    thread.join();
}

void HandOverThread::add (Instance& i)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        instances.push_back (&i);
    }
    wake.notify_all();
}

void HandOverThread::remove (Instance& i)
{
    const std::lock_guard<std::mutex> l (lock);
    instances.erase (std::remove (instances.begin(), instances.end(), &i), instances.end());
}

void HandOverThread::run()
{
    constexpr auto shortest = std::chrono::milliseconds (10), longest = std::chrono::milliseconds (200);
    auto period = shortest;
    std::unique_lock<std::mutex> l (lock);
    while (! shouldExit)
    {
        wake.wait_for (l, period);
        bool applied = false;
        for (auto* i : instances)
        {
            try
            {
                applied = i->applyPendingValues() || applied;
            }
            catch (...)
            {
                applied = true; // try again soon
            }
        }
        period = applied ? shortest : std::min (longest, period * 2);
    }
}

//==============================================================================
void UiRelay::attach (View& v)
{
    const std::lock_guard<std::mutex> l (lock);
    views.push_back (&v);
}

void UiRelay::detach (View& v)
{
    const std::lock_guard<std::mutex> l (lock);
    views.erase (std::remove (views.begin(), views.end(), &v), views.end());
}

void UiRelay::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    const std::lock_guard<std::mutex> l (lock);
    for (auto* v : views)
        v->parameterChanged (index, value);
}

void UiRelay::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    const std::lock_guard<std::mutex> l (lock);
    for (auto* v : views)
        v->gesture (index, true);
}

void UiRelay::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    const std::lock_guard<std::mutex> l (lock);
    for (auto* v : views)
        v->gesture (index, false);
}

HostDrivenMessageLoop::HostDrivenMessageLoop()
{
    thread->stop();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

HostDrivenMessageLoop::~HostDrivenMessageLoop()
{
    thread->start();
}

void HostDrivenMessageLoop::dispatchPending()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

//==============================================================================
const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

juce::String Instance::stateKey()
{
    return juce::String (VIVORAVI_LV2_URI) + ":StateString";
}

Instance* Instance::create (double rate, const LV2_Feature* const* features) noexcept
{
    if (! std::isfinite (rate) || rate <= 0.0)
        return nullptr;
    try
    {
        return new Instance (rate, features);
    }
    catch (...)
    {
        return nullptr;
    }
}

Instance::Instance (double rate, const LV2_Feature* const* features)
    : processor (std::make_unique<KarvoSonicAudioProcessor>()),
      map (static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map))),
      sampleRate (rate)
{
    if (map != nullptr)
    {
        stateKeyUrid = map->map (map->handle, stateKey().toRawUTF8());
        atomString = map->map (map->handle, LV2_ATOM__String);
    }

    // The options' keys are URIDs: without urid:map they cannot be read.
    const auto* options = map != nullptr ? static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options))
                                         : nullptr;
    if (options != nullptr)
    {
        const auto atomInt = map->map (map->handle, LV2_ATOM__Int);
        const auto maxLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
        const auto nominalLength = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);
        int nominal = 0, maximum = 0;
        for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
            if (o->context == LV2_OPTIONS_INSTANCE && o->type == atomInt && o->size == sizeof (std::int32_t))
            {
                std::int32_t value = 0;
                std::memcpy (&value, o->value, sizeof (value));
                if (o->key == maxLength)
                    maximum = value;
                else if (o->key == nominalLength)
                    nominal = value;
            }
        if (maximum > 0)
            maxBlock = std::min (maximum, maxPreparedBlock);
        else if (nominal > 0)
            maxBlock = std::min (nominal, maxPreparedBlock);
    }

    for (int i = 0; i < params::count; ++i)
    {
        parameterObjects[(size_t) i] = processor->parameters.getParameter (params::table[(size_t) i].id.data());
        jassert (parameterObjects[(size_t) i] != nullptr);
    }

    processor->setPlayConfigDetails (2, 2, sampleRate, maxBlock);
    processor->addListener (&uiRelay);
    handOverThread->add (*this);
}

Instance::~Instance()
{
    // After this, the hand-over thread never touches this instance again.
    handOverThread->remove (*this);
    processor->removeListener (&uiRelay);

    // The processor goes on the message thread, so that none of its own timers is running while it goes. When the
    // process's message thread is our loop thread, it is released there at once (the loop never waits for anyone).
    // When a host's UI thread drives the loop (an editor is open), waiting for its next idle call could wait
    // forever (a host may remove a plug-in from a worker its UI thread joins): it is handed to that thread instead,
    // with what it needs alive, and released at its next dispatch. Should handing it over fail (memory), it goes
    // here with the rest of the instance.
    try
    {
        auto* messageManager = juce::MessageManager::getInstance();
        if (messageManager->isThisTheMessageThread())
        {
            processor.reset();
        }
        else if (messageLoop->isTheMessageThread())
        {
            messageManager->callFunctionOnMessageThread ([] (void* p) -> void* {
                static_cast<Instance*> (p)->processor.reset();
                return nullptr;
            }, this);
        }
        else
        {
            struct Leftover
            {
                juce::ScopedJuceInitialiser_GUI juce;
                juce::SharedResourcePointer<MessageLoopThread> loop;
                std::unique_ptr<KarvoSonicAudioProcessor> processor;
            };
            auto leftover = std::make_shared<Leftover>();
            leftover->processor = std::move (processor);
            juce::MessageManager::callAsync ([leftover] { leftover->processor.reset(); });
        }
    }
    catch (...)
    {
    }
}

void Instance::connect (std::uint32_t port, void* data) noexcept
{
    if (port >= numPorts)
        return;
    ports[port] = data;
    // A host may read the latency before it first runs the plug-in.
    if (port == latency)
        writeLatencyPort();
}

bool Instance::activate() noexcept
{
    active = false;
    try
    {
        processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        scratchLeft.assign ((size_t) maxBlock, 0.0f);
        scratchRight.assign ((size_t) maxBlock, 0.0f);
        processor->prepareToPlay (sampleRate, maxBlock);
        active = processor->isPrepared();
    }
    catch (...)
    {
    }
    writeLatencyPort();
    return active;
}

void Instance::writeLatencyPort() noexcept
{
    if (auto* p = static_cast<float*> (ports[latency]))
        *p = (float) processor->getLatencySamples();
}

float Instance::valueAfterWrite (int index, float value) const noexcept
{
    // A write stores the snapped value; the parameter tree then reads it back through the normalised form.
    const auto* p = parameterObjects[(size_t) index];
    const float stored = p->convertFrom0to1 (p->convertTo0to1 (value));
    return p->convertFrom0to1 (p->convertTo0to1 (stored));
}

void Instance::run (std::uint32_t numSamples) noexcept
{
    writeLatencyPort();
    auto* const inL = static_cast<const float*> (ports[audioInLeft]);
    auto* const inR = static_cast<const float*> (ports[audioInRight]);
    auto* const outL = static_cast<float*> (ports[audioOutLeft]);
    auto* const outR = static_cast<float*> (ports[audioOutRight]);

    // A port's value reaches its parameter only when it changed since the last block, so that a change made in
    // the editor is not overwritten by a port that still holds the older value.
    for (int i = 0; i < params::count; ++i)
    {
        const auto* port = static_cast<const float*> (ports[firstParameter + (std::uint32_t) i]);
        if (port == nullptr)
            continue;
        const float value = *port;
        if (portSeen[(size_t) i] && value == lastPortValue[(size_t) i])
            continue;
        portSeen[(size_t) i] = true;
        lastPortValue[(size_t) i] = value;
        if (! std::isfinite (value) || isEditorEcho (i, value))
            continue;
        handOver.note (i, valueAfterWrite (i, value));
    }

    auto values = handOver.valuesForBlock ([this] { return processor->readParameterValues(); });

    // The host's bypass switch takes the plug-in's own bypass path, which keeps the latency.
    if (const auto* enabledPort = static_cast<const float*> (ports[enabled]); enabledPort != nullptr && *enabledPort <= 0.0f)
        values[params::bypass] = 1.0f;

    if (! active)
    {
        // run() before activate(), or after an activate that failed: a host error, answered with silence.
        for (auto* out : { outL, outR })
            if (out != nullptr)
                std::fill (out, out + numSamples, 0.0f);
    }
    else if (inL != nullptr && inR != nullptr && outL != nullptr && outR != nullptr)
    {
        for (std::uint32_t done = 0; done < numSamples;)
        {
            const auto n = std::min (numSamples - done, (std::uint32_t) maxBlock);
            // Through the scratch buffers: the host may hand the same buffer as input and output.
            std::memcpy (scratchLeft.data(), inL + done, n * sizeof (float));
            std::memcpy (scratchRight.data(), inR + done, n * sizeof (float));
            float* channels[] { scratchLeft.data(), scratchRight.data() };
            juce::AudioBuffer<float> block (channels, 2, (int) n);
            processor->processBlockWithValues (block, values);
            std::memcpy (outL + done, scratchLeft.data(), n * sizeof (float));
            std::memcpy (outR + done, scratchRight.data(), n * sizeof (float));
            done += n;
        }
    }

    writeOutputPorts();
}

void Instance::writeOutputPorts() noexcept
{
    auto write = [this] (Port port, float value) {
        if (auto* p = static_cast<float*> (ports[port]))
            *p = value;
    };
    auto peakDb = [] (float peak) {
        return peak > 1.0e-5f ? std::max (peakFloorDb, 20.0f * std::log10 (peak)) : peakFloorDb;
    };
    writeLatencyPort();
    write (gainReduction, processor->bassGainReductionDb.load (std::memory_order_relaxed));
    write (correlation, processor->outputCorrelation.load (std::memory_order_relaxed));
    write (outputPeakLeft, peakDb (processor->outputPeakLeft.load (std::memory_order_relaxed)));
    write (outputPeakRight, peakDb (processor->outputPeakRight.load (std::memory_order_relaxed)));
}

void Instance::noteEditorWrite (int index, float value) noexcept
{
    auto& w = editorWrites[(size_t) index];
    const auto written = w.written.load (std::memory_order_relaxed);
    if (written - w.seen.load (std::memory_order_acquire) >= EditorWrites::capacity)
        return; // a host that never shows the writes on the port: nothing more to wait for
    w.values[written % EditorWrites::capacity] = value;
    w.written.store (written + 1, std::memory_order_release);
}

bool Instance::isEditorEcho (int index, float portValue) noexcept
{
    auto& w = editorWrites[(size_t) index];
    const auto written = w.written.load (std::memory_order_acquire);
    for (auto seen = w.seen.load (std::memory_order_relaxed); seen != written; ++seen)
        if (w.values[seen % EditorWrites::capacity] == portValue)
        {
            w.seen.store (seen + 1, std::memory_order_release); // this write and the ones before it have arrived
            return true;
        }
    return false;
}

bool Instance::applyPendingValues()
{
    const std::lock_guard<std::mutex> lock (handOverLock);
    bool any = false;
    handOver.apply ([this, &any] (int i, float value) {
        any = true;
        auto* p = parameterObjects[(size_t) i];
        if (p->convertFrom0to1 (p->getValue()) != value)
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    });
    return any;
}

LV2_State_Status Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (map == nullptr || store == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    try
    {
        applyPendingValues(); // the saved document holds what the ports set
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        if (block.isEmpty())
            return LV2_STATE_ERR_UNKNOWN;
        const auto text = block.toBase64Encoding();
        return store (handle, stateKeyUrid, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (map == nullptr || retrieve == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    try
    {
        size_t size = 0;
        std::uint32_t type = 0, flags = 0;
        const auto* data = static_cast<const char*> (retrieve (handle, stateKeyUrid, &size, &type, &flags));
        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        // The size before the dot must agree with the text that follows; a saved block is a few kB.
        juce::MemoryBlock block;
        if (! decodeBase64Block (data, strnlen (data, size), KarvoSonicAudioProcessor::maxStateBlockBytes, block))
            return LV2_STATE_ERR_UNKNOWN;
        applyPendingValues(); // older port values must not land on top of the restored ones
        return processor->applyState (block.getData(), (int) block.getSize()) ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

//==============================================================================
namespace
{
Instance* asInstance (LV2_Handle handle) { return static_cast<Instance*> (handle); }

// Every entry point the host calls catches what could be thrown inside (save and restore do so themselves;
// connect, run and activate throw nothing): no exception reaches the host's C frames.
const LV2_State_Interface stateInterface {
    [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
        return h != nullptr ? asInstance (h)->save (store, handle) : LV2_STATE_ERR_UNKNOWN;
    },
    [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
        return h != nullptr ? asInstance (h)->restore (retrieve, handle) : LV2_STATE_ERR_UNKNOWN;
    }
};

const LV2_Descriptor descriptor {
    VIVORAVI_LV2_URI,
    [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
        return Instance::create (rate, features);
    },
    [] (LV2_Handle h, std::uint32_t port, void* data) { asInstance (h)->connect (port, data); },
    [] (LV2_Handle h) { asInstance (h)->activate(); },
    [] (LV2_Handle h, std::uint32_t n) { asInstance (h)->run (n); },
    [] (LV2_Handle h) { asInstance (h)->deactivate(); },
    [] (LV2_Handle h) { delete asInstance (h); },
    [] (const char* uri) -> const void* {
        return uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
    }
};
} // namespace
} // namespace vivoravi::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &vivoravi::lv2::descriptor : nullptr;
}
