// The LV2 client against careless and hostile hosts: impossible sample rates, no features at all, absurd block
// lengths, run() before activate(), state text that lies about its length, and memory running out inside every
// entry point. None of it may crash the host, let an exception out or apply settings other than those stored.

#include "Lv2TestHost.h"
#include "Lv2Instance.h"
#include "../AllocationCounter.h"
#include "../fuzz/Lv2StateRestoreCheck.h"

#include <limits>
#include <random>

namespace vivoravi::lv2::test
{
namespace
{
const LV2_Descriptor& descriptorOf (const Host& host) { return *lilv_instance_get_descriptor (host.instance); }

const LV2_State_Interface& stateInterfaceOf (const Host& host)
{
    // Looks up the state extension through lilv; a missing interface is recorded as a test failure
    // at the caller's line of the test.
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (host.instance, LV2_STATE__interface));
    EXPECT_NE (state, nullptr);
    return *state;
}

// The same seed always gives the same samples, so two hosts fed with one seed get identical input;
// `r` must be at least as long as `l`, since both are indexed up to `l.size()`.
void fillWithNoise (std::vector<float>& l, std::vector<float>& r, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = noise (random);
        r[i] = noise (random);
    }
}

/** A state property handed to restore(), and what save() stored. */
struct StateStore
{
    // Key and type start at zero. restore() gets a value only when it asks for this exact key, and
    // each store() call overwrites all three fields, so only the last property saved is kept.
    LV2_URID key = 0, type = 0;
    std::string value;
    bool stored = false;

    // Hands back the text with the terminating NUL counted in the size, so a value "4.AB" is
    // reported as 5 bytes. Any other key gets nullptr, which the plug-in sees as an absent
    // property.
    static const void* retrieve (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags)
    {
        auto& s = *static_cast<StateStore*> (h);
        if (key != s.key)
            return nullptr;
        *size = s.value.size() + 1;
        *type = s.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return s.value.c_str();
    }

    static LV2_State_Status store (LV2_State_Handle h, std::uint32_t key, const void* value, size_t size, std::uint32_t type, std::uint32_t)
    {
        auto& s = *static_cast<StateStore*> (h);
        s.key = key;
        s.type = type;
        // strnlen stops at the first NUL within `size`, so a terminator the plug-in includes is
        // dropped here and added back by retrieve's +1.
        s.value.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
        s.stored = true;
        return LV2_STATE_SUCCESS;
    }
};

// Saves the running instance into a fresh store. The key, type and text it returns are the inputs
// the restore cases below start from.
StateStore savedState (Host& host)
{
    StateStore saved;
    EXPECT_EQ (stateInterfaceOf (host).save (lilv_instance_get_handle (host.instance), StateStore::store, &saved, 0, nullptr),
               LV2_STATE_SUCCESS);
    EXPECT_TRUE (saved.stored);
    return saved;
}
} // namespace

TEST_F (Lv2World, CarelessHostsGetARefusalOrSilenceNeverACrash)
{
    // A properly built instance supplies the descriptor, the feature list and the latency the
    // other instances must report.
    Host reference (plugin, 48000.0, 512, 512);
    ASSERT_NE (reference.instance, nullptr);
    const auto& descriptor = descriptorOf (reference);
    const float latency = reference.controls[lv2::latency];
    ASSERT_GT (latency, 0.0f);

    SCOPED_TRACE ("sample rates that are not positive finite numbers are refused");
    // NaN, both infinities, zero and a negative rate must each make instantiate() return null.
    for (double rate : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 0.0, -48000.0 })
        EXPECT_EQ (descriptor.instantiate (&descriptor, rate, VIVORAVI_LV2_BUNDLE "/", reference.features.data()), nullptr) << rate;

    // A host that passes no features at all (not even an empty list), then runs before it activates.
    auto* handle = descriptor.instantiate (&descriptor, 48000.0, VIVORAVI_LV2_BUNDLE "/", nullptr);
    ASSERT_NE (handle, nullptr);
    // Every control port gets the reference values. Latency is set to -1 so the check below proves
    // the plug-in writes it on connecting that port rather than on run.
    std::array<float, lv2::numPorts> controls = reference.controls;
    controls[lv2::latency] = -1.0f;
    // Outputs start at 1.0, so an all-zero result proves run() wrote silence, not that it left the
    // buffers alone.
    std::vector<float> inL (256), inR (256), outL (256, 1.0f), outR (256, 1.0f);
    fillWithNoise (inL, inR, 1);
    for (std::uint32_t p = 0; p < lv2::numPorts; ++p)
        descriptor.connect_port (handle, p, &controls[p]);
    EXPECT_EQ (controls[lv2::latency], latency) << "the latency is written as soon as its port is connected";
    for (auto [port, buffer] : { std::pair { lv2::audioInLeft, inL.data() }, { lv2::audioInRight, inR.data() },
                                 { lv2::audioOutLeft, outL.data() }, { lv2::audioOutRight, outR.data() } })
        descriptor.connect_port (handle, port, buffer);

    descriptor.run (handle, 256);
    EXPECT_TRUE (std::all_of (outL.begin(), outL.end(), [] (float x) { return x == 0.0f; })) << "run before activate";
    EXPECT_TRUE (std::all_of (outR.begin(), outR.end(), [] (float x) { return x == 0.0f; }));

    descriptor.activate (handle);
    // Several blocks are run, and only the last block's output is checked for signal.
    for (int block = 0; block < 8; ++block)
        descriptor.run (handle, 256);
    EXPECT_GT (*std::max_element (outL.begin(), outL.end()), 0.01f) << "it runs without urid:map";
    EXPECT_TRUE (std::all_of (outL.begin(), outL.end(), [] (float x) { return std::isfinite (x); }));

    const auto* state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    ASSERT_NE (state, nullptr);
    StateStore store;
    // Without urid:map, save and restore both report the missing feature, and save leaves the
    // store untouched.
    EXPECT_EQ (state->save (handle, StateStore::store, &store, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_FALSE (store.stored);
    EXPECT_EQ (state->restore (handle, StateStore::retrieve, &store, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
    descriptor.deactivate (handle);
    descriptor.cleanup (handle);

    // An absurd announced maximum costs no more than a sane one, and longer blocks come out as in smaller parts.
    const std::uint32_t length = 20000;
    // One host announces a maximum of a billion samples and the other 4096. Both get the same
    // 20000-sample block, longer than the sane maximum, and the same seed-2 noise, so their
    // outputs must match sample for sample.
    Host huge (plugin, 48000.0, 1'000'000'000, length), sane (plugin, 48000.0, 4096, length);
    ASSERT_NE (huge.instance, nullptr);
    for (auto* h : { &huge, &sane })
    {
        fillWithNoise (h->inL, h->inR, 2);
        h->run (length);
    }
    EXPECT_EQ (huge.outL, sane.outL);
    EXPECT_EQ (huge.outR, sane.outR);
}

TEST_F (Lv2World, RestoreAppliesOnlyStateTextThatHoldsTogether)
{
    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    // Mix is set to 40 and a block is run so the value reaches the parameter before the state is
    // saved.
    host.control (params::mix) = 40.0f;
    host.run (64);
    const auto good = savedState (host);
    const auto goodDocument = host.savedDocument (world, plugin);
    ASSERT_TRUE (goodDocument.contains ("\"mix\" value=\"40"));

    // The saved text is treated as a decimal byte count, a dot and a body, and each case below
    // damages one of these parts.
    const auto dot = good.value.find ('.');
    ASSERT_NE (dot, std::string::npos);
    const auto body = good.value.substr (dot + 1);

    struct Case
    {
        const char* name;
        std::string text;
        LV2_State_Status expected;
    };
    const Case cases[] {
        { "a negative length", "-1.AAAA", LV2_STATE_ERR_UNKNOWN },
        { "a length past 32 bits", "4294967295.AAAA", LV2_STATE_ERR_UNKNOWN },
        { "a length past 64 bits", "99999999999999999999999.AAAA", LV2_STATE_ERR_UNKNOWN },
        { "a length past the largest state", "2000000." + std::string (2666667, 'A'), LV2_STATE_ERR_UNKNOWN },
        { "a signed length", "+3.AAAA", LV2_STATE_ERR_UNKNOWN },
        { "no length", ".AAAA", LV2_STATE_ERR_UNKNOWN },
        { "no dot", "AAAA", LV2_STATE_ERR_UNKNOWN },
        { "empty", "", LV2_STATE_ERR_UNKNOWN },
        { "a character too few", good.value.substr (0, good.value.size() - 1), LV2_STATE_ERR_UNKNOWN },
        { "a character too many", good.value + "A", LV2_STATE_ERR_UNKNOWN },
        { "a character outside the alphabet", good.value.substr (0, dot + 5) + "*" + good.value.substr (dot + 6), LV2_STATE_ERR_UNKNOWN },
        { "whitespace inside", good.value.substr (0, dot + 5) + " " + good.value.substr (dot + 6), LV2_STATE_ERR_UNKNOWN },
        { "a sound text of a block that is no state", "3.AAAA", LV2_STATE_ERR_UNKNOWN },
        { "a length one byte short of the text", std::to_string (std::stoul (good.value.substr (0, dot)) - 1) + "." + body,
          LV2_STATE_ERR_UNKNOWN },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A refused text must leave the port's 70 in place. Mix is put back to 40 afterwards, so
        // each case starts from the same document.
        host.control (params::mix) = 70.0f; // a port change, applied before the refused text
        host.run (64);
        StateStore store { good.key, good.type, c.text };
        EXPECT_EQ (stateInterfaceOf (host).restore (lilv_instance_get_handle (host.instance), StateStore::retrieve, &store, 0, nullptr),
                   c.expected);
        EXPECT_TRUE (host.savedDocument (world, plugin).contains ("\"mix\" value=\"70")) << "nothing of a refused text is applied";
        host.control (params::mix) = 40.0f;
        host.run (64);
    }

    // The right text under a different type URID gets a separate status, distinct from the one for
    // damaged text.
    StateStore wrongType { good.key, good.type + 1000, good.value };
    EXPECT_EQ (stateInterfaceOf (host).restore (lilv_instance_get_handle (host.instance), StateStore::retrieve, &wrongType, 0, nullptr),
               LV2_STATE_ERR_BAD_TYPE);

    host.control (params::mix) = 70.0f;
    host.run (64);
    StateStore sound { good.key, good.type, good.value };
    // The intact text wins over the mix port's 70 and brings back the exact document saved at 40.
    EXPECT_EQ (stateInterfaceOf (host).restore (lilv_instance_get_handle (host.instance), StateStore::retrieve, &sound, 0, nullptr),
               LV2_STATE_SUCCESS);
    EXPECT_EQ (host.savedDocument (world, plugin), goodDocument);
}

TEST_F (Lv2World, NoExceptionLeavesAnEntryPointWhenMemoryRunsOut)
{
    using vivoravi::test::failEachAllocation;
    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    const auto& descriptor = descriptorOf (host);
    const auto& state = stateInterfaceOf (host);
    auto* handle = lilv_instance_get_handle (host.instance);
    const auto saved = savedState (host);

    const auto instantiations = failEachAllocation ([&] {
        LV2_Handle h = nullptr;
        // Each try must either return a handle, which is cleaned up at once, or return null, and
        // must never throw.
        EXPECT_NO_THROW (h = descriptor.instantiate (&descriptor, 48000.0, VIVORAVI_LV2_BUNDLE "/", host.features.data()));
        if (h != nullptr)
            descriptor.cleanup (h);
    });
    EXPECT_GT (instantiations, 10u);

    // A new instance for every run: a second activate at the same block length has nothing left to allocate.
    LV2_Handle fresh = nullptr;
    // The first callable builds and wires a new instance, cleaning up the previous one, so the
    // activate in the second callable still has all of its allocations to make.
    const auto activations = failEachAllocation (
        [&] {
            if (fresh != nullptr)
                descriptor.cleanup (fresh);
            fresh = descriptor.instantiate (&descriptor, 48000.0, VIVORAVI_LV2_BUNDLE "/", host.features.data());
            ASSERT_NE (fresh, nullptr);
            for (std::uint32_t p = 0; p < lv2::numPorts; ++p)
                descriptor.connect_port (fresh, p, &host.controls[p]);
            for (auto [port, buffer] : { std::pair { lv2::audioInLeft, host.inL.data() }, { lv2::audioInRight, host.inR.data() },
                                         { lv2::audioOutLeft, host.outL.data() }, { lv2::audioOutRight, host.outR.data() } })
                descriptor.connect_port (fresh, port, buffer);
            fillWithNoise (host.inL, host.inR, 3);
        },
        [&] {
            EXPECT_NO_THROW (descriptor.activate (fresh));
            EXPECT_NO_THROW (descriptor.run (fresh, 512));
            const bool silent = std::all_of (host.outL.begin(), host.outL.end(), [] (float x) { return x == 0.0f; });
            const bool finite = std::all_of (host.outL.begin(), host.outL.end(), [] (float x) { return std::isfinite (x); });
            // An activation that failed may leave silence. Otherwise the output must carry signal,
            // and in every case it must be finite.
            EXPECT_TRUE (finite && (silent || *std::max_element (host.outL.begin(), host.outL.end()) > 0.01f));
        },
        [] {});
    EXPECT_GE (activations, 4u); // the scratch buffers and the engine's
    // This holds only for the final, unhindered try, because host.outL keeps what that last run
    // wrote.
    EXPECT_GT (*std::max_element (host.outL.begin(), host.outL.end()), 0.01f) << "the last, unhindered activation runs";
    descriptor.cleanup (fresh);

    const auto saves = failEachAllocation ([&] {
        StateStore store;
        const auto status = state.save (handle, StateStore::store, &store, 0, nullptr);
        EXPECT_TRUE (status == LV2_STATE_SUCCESS || status == LV2_STATE_ERR_UNKNOWN) << status;
        // A save that reports failure must not have handed anything to the host.
        EXPECT_EQ (store.stored, status == LV2_STATE_SUCCESS);
    });
    EXPECT_GT (saves, 10u);

    StateStore store;
    const auto restores = failEachAllocation (
        [&] { store = saved; },
        [&] {
            const auto status = state.restore (handle, StateStore::retrieve, &store, 0, nullptr);
            EXPECT_TRUE (status == LV2_STATE_SUCCESS || status == LV2_STATE_ERR_UNKNOWN) << status;
        },
        [] {});
    EXPECT_GT (restores, 10u);

    // Still whole afterwards.
    store = saved;
    // After all the failed attempts, a plain restore still succeeds, and saving again gives back
    // the same text.
    EXPECT_EQ (state.restore (handle, StateStore::retrieve, &store, 0, nullptr), LV2_STATE_SUCCESS);
    EXPECT_EQ (savedState (host).value, saved.value);
}

TEST (Lv2PortHandOver, ABlockRunsWithThePortsValueWhenTheParameterIsWrittenDuringItsRead)
{
    // The message thread's write, replayed at each point of the audio thread's reads of the same block.
    enum class WriteLands { beforeTheRead, duringTheRead, afterTheRead, never };
    for (auto when : { WriteLands::beforeTheRead, WriteLands::duringTheRead, WriteLands::afterTheRead, WriteLands::never })
    {
        SCOPED_TRACE ((int) when);
        // Starts each timing from a fresh hand-over and a parameter set, with mix at 100.
        PortHandOver handOver;
        params::Values parameters {};
        parameters[params::mix] = 100.0f;
        // Stands in for the message thread: every value noted from a port is written into the
        // parameters.
        auto messageThreadWrites = [&] { handOver.apply ([&] (int i, float v) { parameters[(size_t) i] = v; }); };

        handOver.note (params::mix, 25.0f); // the port moved
        if (when == WriteLands::beforeTheRead)
            messageThreadWrites();
        // The reader callable returns the parameter values. In all four timings the block must see
        // the port's 25, never the stale 100.
        const auto values = handOver.valuesForBlock ([&] {
            const auto read = parameters;
            if (when == WriteLands::duringTheRead)
                messageThreadWrites(); // after the parameters were read, before the counts are compared
            return read;
        });
        if (when == WriteLands::afterTheRead)
            messageThreadWrites();
        EXPECT_EQ (values[params::mix], 25.0f);

        // Once applied, the parameters hold the port's value, and a later block still reads 25.
        messageThreadWrites();
        EXPECT_EQ (parameters[params::mix], 25.0f);
        EXPECT_EQ (handOver.valuesForBlock ([&] { return parameters; })[params::mix], 25.0f);
        // After the hand-over is applied, a direct write wins, so the earlier port note no longer
        // overrides the parameter.
        parameters[params::mix] = 60.0f; // a later write by the editor counts from then on
        EXPECT_EQ (handOver.valuesForBlock ([&] { return parameters; })[params::mix], 60.0f);
    }
}
} // namespace vivoravi::lv2::test

namespace vivoravi::lv2::test
{
// Replays the kept LV2 state fuzz corpus (tests/fuzz/lv2-state-corpus) through the built module.
TEST_F (Lv2World, EveryKeptStateInputRestoresWholeOrNotAtAll)
{
    Host host (plugin, 48000.0, 512, 512);
    ASSERT_NE (host.instance, nullptr);
    // The check is built from the running plug-in's descriptor and its bundle path, and must be
    // ready before any input is replayed.
    vivoravi::test::Lv2StateRestoreCheck check (descriptorOf (host), VIVORAVI_LV2_BUNDLE "/");
    ASSERT_TRUE (check.ready());

    const auto dir = juce::File (VIVORAVI_SOURCE_DIR).getChildFile ("tests/fuzz/lv2-state-corpus");
    const auto files = dir.findChildFiles (juce::File::findFiles, false);
    // At least four corpus files must be found, and the directory path is printed if they are not.
    ASSERT_GE (files.size(), 4) << dir.getFullPathName();
    int applied = 0;
    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        bool wasApplied = false;
        // An empty string means the input restored whole or was refused whole; wasApplied says
        // which.
        EXPECT_EQ (check.run (static_cast<const std::uint8_t*> (block.getData()), block.getSize(), &wasApplied), "")
            << file.getFileName();
        // Counts the inputs that restored, so the corpus is shown to cover both outcomes.
        applied += wasApplied;
    }
    EXPECT_GE (applied, 1) << "the corpus holds states that restore as well as refused ones";
}
} // namespace vivoravi::lv2::test
