#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "TestHelpers.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A host may hold a lock of its own inside its parameter-change callback while another of its threads asks
// for or restores the state. The processor must never hold a lock of its own (or the parameter tree's)
// while it notifies the host, or the two threads wait for each other for ever.
//
// Each case runs one state operation on a "message" thread. The host's callback, on the first parameter
// change it hears of, starts a second thread that takes the host lock and then runs another state operation;
// the callback waits until that thread holds the host lock and then takes the host lock itself. Both must
// finish within the time-out; if they do not, the test fails (and leaves the blocked threads and the
// processor behind rather than hang).

using namespace vivoravi::test;

namespace
{
using StateCall = std::function<void (KarvoSonicAudioProcessor&)>;

struct LockingHost final : juce::AudioProcessorListener
{
    KarvoSonicAudioProcessor& processor;
    StateCall secondCall;
    std::recursive_mutex hostLock;   // recursive: the second call's own notifications come back to it
    std::atomic<bool> started { false }, holdingLock { false }, secondDone { false };
    std::thread second;

    LockingHost (KarvoSonicAudioProcessor& p, StateCall call) : processor (p), secondCall (std::move (call)) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (! started.exchange (true))
        {
            second = std::thread ([this] {
                const std::lock_guard<std::recursive_mutex> lock (hostLock);
                holdingLock = true;
                secondCall (processor);
                secondDone = true;
            });
            for (int i = 0; i < 5000 && ! holdingLock.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        const std::lock_guard<std::recursive_mutex> lock (hostLock);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

juce::MemoryBlock stateWith (const juce::String& id, float value)
{
    KarvoSonicAudioProcessor source;
    setParam (source, id, value);
    return saveState (source);
}

struct Case
{
    const char* name;
    StateCall first, second;
};
} // namespace

TEST (StateHostLock, NoLockIsHeldWhileTheHostIsNotified)
{
    const auto loaded = stateWith ("width", 77.0f);
    const auto otherLoaded = stateWith ("clarity", 55.0f);

    const Case cases[] = {
        { "slot switch, then a save", [] (auto& p) { p.setABSlot (1); }, [] (auto& p) { (void) saveState (p); } },
        { "load, then a save", [&] (auto& p) { loadState (p, loaded); }, [] (auto& p) { (void) saveState (p); } },
        { "slot switch, then a load", [] (auto& p) { p.setABSlot (1); }, [&] (auto& p) { loadState (p, otherLoaded); } },
    };
    // Not covered: a second call that notifies the very parameter whose callback is blocked. The framework
    // holds that parameter's own listener lock while it calls the host, whoever calls it.

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* p = new KarvoSonicAudioProcessor();
        setParam (*p, "width", 40.0f);   // slot B (defaults) now differs from the live values
        auto* host = new LockingHost (*p, c.second);
        p->addListener (host);

        std::atomic<bool> firstDone { false };
        std::thread first ([&, p] { c.first (*p); firstDone = true; });

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (! (firstDone.load() && (! host->started.load() || host->secondDone.load()))
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        const bool finished = firstDone.load() && host->secondDone.load();
        EXPECT_TRUE (host->started.load()) << "the first call notified the host of nothing";
        EXPECT_TRUE (finished) << "the two threads block each other";
        if (! finished)
        {
            first.detach();
            if (host->second.joinable())
                host->second.detach();
            continue;   // p and host stay alive for the blocked threads
        }

        first.join();
        host->second.join();
        p->removeListener (host);
        EXPECT_EQ (describeMalformedState (*p, takeSnapshot (*p)), juce::String());
        delete host;
        delete p;
    }
}
