#pragma once

#include "SampleDelay.h"
#include "SampleLanes.h"

#include <type_traits>
#include <vector>

namespace vivoravi
{
/** The filters of the 4x oversampler as plain numbers: for each 2x stage (first: base rate to 2x and back,
    second: 2x to 4x and back) the first-order all-pass coefficients of the way up and of the way down, in the
    order of the half-band polyphase design (every direct-path section, then the delayed path's sections after
    its leading delay), and the latency of the two stages in base-rate samples before the fractional delay that
    makes it whole. The plug-in designs them (processor/OversamplerDesign.h). */
struct OversamplerDesign
{
    std::vector<float> firstUp, firstDown, secondUp, secondDown;
    float uncompensatedLatency = 0.0f;
};

namespace oversampling
{
typedef int Int4 __attribute__ ((vector_size (16)));

/** The framework's snapping of a filter state: anything within +-1e-8 (and NaN) becomes +0, lane by lane. */
VIVORAVI_INLINE Float4 snapToZero (Float4 v) noexcept
{
    const Int4 keep = (v < -1.0e-8f) | (v > 1.0e-8f);
    return (Float4) ((Int4) v & keep);
}

template <typename Vector>
VIVORAVI_INLINE void snapToZero (std::vector<Vector>& states) noexcept
{
    for (auto& s : states)
        s = snapToZero (s);
}

/** One first-order all-pass section of the polyphase structure, as the framework writes it, in every lane:
    out = a x + s; s = x - a out. */
template <typename Vector>
VIVORAVI_INLINE Vector allpass (Vector x, Vector a, Vector& s) noexcept
{
    const Vector out = a * x + s;
    s = x - a * out;
    return out;
}

/** Calls body with length as a compile-time constant (std::integral_constant) when it is 1 to 6, so that a loop
    over that many filter sections can keep them in registers; with 0 for any other length (the loop then takes
    the length at run time). */
template <typename Body>
VIVORAVI_INLINE void withFixedLength (int length, Body&& body) noexcept
{
    switch (length)
    {
        case 1: return body (std::integral_constant<int, 1> {});
        case 2: return body (std::integral_constant<int, 2> {});
        case 3: return body (std::integral_constant<int, 3> {});
        case 4: return body (std::integral_constant<int, 4> {});
        case 5: return body (std::integral_constant<int, 5> {});
        case 6: return body (std::integral_constant<int, 6> {});
        default: return body (std::integral_constant<int, 0> {});
    }
}

/** Two Float4 side by side with the lane operations of the all-pass chains: the portable code's form of a
    Float8 (without 256-bit registers the compiler splits a Float8 into halves it moves through memory to
    shuffle). */
struct Float4Pair
{
    Float4 low, high;

    friend VIVORAVI_INLINE Float4Pair operator+ (Float4Pair a, Float4Pair b) noexcept { return { a.low + b.low, a.high + b.high }; }
    friend VIVORAVI_INLINE Float4Pair operator- (Float4Pair a, Float4Pair b) noexcept { return { a.low - b.low, a.high - b.high }; }
    friend VIVORAVI_INLINE Float4Pair operator* (Float4Pair a, Float4Pair b) noexcept { return { a.low * b.low, a.high * b.high }; }
};

/** The lanes two all-pass chains of four channels run in side by side, for the instruction set runPass() hands a
    pass: one eight-lane vector where the code has 256-bit registers, two four-lane ones in the portable code.
    Either way each lane performs the same operations. */
template <typename Set>
using ChainPairLanes = std::conditional_t<Set::value == InstructionSet::portable, Float4Pair, Float8>;

/** The two halves of a chain pair, and the pair of two halves; kept in memory as two Float4 (a Float8 is only
    16-byte aligned outside the AVX code, so it is never stored as itself). */
VIVORAVI_INLINE Float4 lowHalf (Float8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
VIVORAVI_INLINE Float4 highHalf (Float8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
VIVORAVI_INLINE Float4 lowHalf (Float4Pair v) noexcept { return v.low; }
VIVORAVI_INLINE Float4 highHalf (Float4Pair v) noexcept { return v.high; }

template <typename Pair>
VIVORAVI_INLINE Pair pairOf (Float4 low, Float4 high) noexcept
{
    if constexpr (std::is_same_v<Pair, Float8>)
        return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return Pair { low, high };
}

template <typename Pair>
VIVORAVI_INLINE Pair loadPair (const Float4* halves) noexcept
{
    return pairOf<Pair> (halves[0], halves[1]);
}

template <typename Pair>
VIVORAVI_INLINE void storePair (Float4* halves, Pair v) noexcept
{
    halves[0] = lowHalf (v);
    halves[1] = highHalf (v);
}

/** The way up of one 2x stage: its direct and delayed all-pass chains side by side in the lanes of a Float8
    (lanes 0-3 the direct chain, 4-7 the delayed one, the four channels in each half). The framework's delayed
    chain is as long as the direct one or one shorter; `pairs` sections run in both halves, and a direct chain
    one longer runs its last section on its own in four lanes. */
struct UpChains
{
    std::vector<Float4> coefficients, states; // two per section pair: the direct chain's half, then the delayed one's
    Float4 lastCoefficient {}, lastState {};  // the direct chain's last section when it is one longer
    int pairs = 0;
    bool directLonger = false;

    /** 2x up of n frames (lane c = channel c): for each input frame, the direct chain's output, then the delayed
        chain's. Each lane performs, in the same order, the operations of the framework's chain on one channel.
        Pairs is the section pair count when known at compile time (the coefficients and states are then copied
        into locals, which stay in registers), 0 for the general loop. */
    template <typename Pair, int Pairs, bool DirectLonger>
    VIVORAVI_INLINE void run (const Float4* in, Float4* out, int n) noexcept
    {
        constexpr bool fixed = Pairs > 0;
        constexpr std::size_t size = fixed ? (std::size_t) Pairs : 1;
        Pair a[size], s[size];
        if constexpr (fixed)
        {
            for (int k = 0; k < Pairs; ++k)
            {
                a[k] = loadPair<Pair> (coefficients.data() + 2 * k);
                s[k] = loadPair<Pair> (states.data() + 2 * k);
            }
        }
        const int count = fixed ? Pairs : pairs;
        const Float4 lastA = lastCoefficient;
        Float4 lastS = lastState;

        for (int i = 0; i < n; ++i)
        {
            Pair z = pairOf<Pair> (in[i], in[i]);
            for (int k = 0; k < count; ++k)
            {
                if constexpr (fixed)
                {
                    z = allpass (z, a[k], s[k]);
                }
                else
                {
                    Pair state = loadPair<Pair> (states.data() + 2 * k);
                    z = allpass (z, loadPair<Pair> (coefficients.data() + 2 * k), state);
                    storePair (states.data() + 2 * k, state);
                }
            }
            Float4 direct = lowHalf (z);
            if constexpr (DirectLonger)
                direct = allpass (direct, lastA, lastS);
            out[2 * i] = direct;
            out[2 * i + 1] = highHalf (z);
        }

        if constexpr (fixed)
            for (int k = 0; k < Pairs; ++k)
                storePair (states.data() + 2 * k, s[k]);
        lastState = lastS;
    }

    /** run() in the lanes of Pair for this stage's chain lengths, then the framework's snapping of every state. */
    template <typename Pair>
    VIVORAVI_INLINE void up2x (const Float4* in, Float4* out, int n) noexcept
    {
        withFixedLength (pairs, [&] (auto fixedPairs) VIVORAVI_INLINE_LAMBDA {
            if (directLonger)
                run<Pair, decltype (fixedPairs)::value, true> (in, out, n);
            else
                run<Pair, decltype (fixedPairs)::value, false> (in, out, n);
        });
        snapToZero (states);
        lastState = snapToZero (lastState);
    }
};

/** One step of the 2x down of lanes 0 and 1: the direct chain of the even frame and the delayed chain of the odd
    frame run in one Float4 (lanes: direct left, direct right, delayed left, delayed right). s[k] holds all-pass k
    of both chains; when the direct chain is one longer, its last all-pass runs on its own (lanes 2, 3 of that
    state carry an unused value). Returns (previous delayed output + direct output) / 2 in lanes 0 and 1. */
VIVORAVI_INLINE Float4 downStep (Float4 even, Float4 odd, int numDirect, int numDelayed, const Float4* a, Float4* s,
                                 Float4& previous) noexcept
{
    Float4 x = __builtin_shufflevector (even, odd, 0, 1, 4, 5);
    for (int k = 0; k < numDelayed; ++k)
        x = allpass (x, a[k], s[k]);
    for (int k = numDelayed; k < numDirect; ++k)
        x = __builtin_shufflevector (x, allpass (x, a[k], s[k]), 4, 5, 2, 3);
    const Float4 out = (previous + x) * 0.5f;
    previous = __builtin_shufflevector (x, x, 2, 3, 2, 3);
    return out;
}

/** The way down of one 2x stage for the processed pair, one downStep per output frame. */
struct DownChains
{
    std::vector<Float4> pairs;  // per all-pass pair: its coefficients, lanes L, R direct, L, R delayed
    std::vector<Float4> states; // per all-pass pair, the same lanes
    Float4 delay {};            // lanes 0, 1: the delayed path's previous output
    int direct = 0, delayed = 0;

    /** 2x down of the 2n frames in (lanes 0, 1) to n frames. Direct and Delayed are the chain lengths when known
        at compile time (the states then stay in registers), 0 for the general loop. */
    template <int Direct, int Delayed>
    VIVORAVI_INLINE void run (const Float4* in, Float4* out, int n) noexcept
    {
        constexpr bool fixed = Direct > 0;
        constexpr std::size_t size = fixed ? (std::size_t) Direct : 1;
        const int numDirect = fixed ? Direct : direct;
        const int numDelayed = fixed ? Delayed : delayed;

        Float4 a[size], s[size];
        Float4* const chainStates = fixed ? s : states.data();
        const Float4* const alphas = fixed ? a : pairs.data();
        if constexpr (fixed)
        {
            for (int k = 0; k < Direct; ++k)
            {
                a[k] = pairs[(size_t) k];
                s[k] = states[(size_t) k];
            }
        }

        Float4 previous = delay;
        for (int i = 0; i < n; ++i)
            out[i] = downStep (in[2 * i], in[2 * i + 1], numDirect, numDelayed, alphas, chainStates, previous);
        delay = previous;

        if constexpr (fixed)
            for (int k = 0; k < Direct; ++k)
                states[(size_t) k] = s[k];
    }

    /** run() for this stage's chain lengths, then the framework's snapping of every state. */
    VIVORAVI_INLINE void down2x (const Float4* in, Float4* out, int n) noexcept
    {
        withFixedLength (direct, [&] (auto fixedDirect) VIVORAVI_INLINE_LAMBDA {
            constexpr int d = decltype (fixedDirect)::value;
            if (d == 0 || delayed == direct)
                run<d, d> (in, out, n);
            else
                run<d, d == 0 ? 0 : d - 1> (in, out, n);
        });
        snapToZero (states);
    }
};

/** The chain lengths of the way down that fusedDown() is written for: those the design gives at our stage
    parameters, 2 + 2 all-passes in the second stage and 3 + 3 in the first. */
constexpr int fusedSecondDirect = 2, fusedSecondDelayed = 2, fusedFirstDirect = 3, fusedFirstDelayed = 3;

VIVORAVI_INLINE bool fusedDownFits (const DownChains& second, const DownChains& first) noexcept
{
    return second.direct == fusedSecondDirect && second.delayed == fusedSecondDelayed
           && first.direct == fusedFirstDirect && first.delayed == fusedFirstDelayed;
}

/** Both 2x stages of the way down in one loop, for the chain lengths of fusedDownFits(): for each base-rate
    sample, two steps of the second stage (4x to 2x), one step of the first (2x to base rate) and, unless it is
    null, one of the fractional delay, whose result goes straight to the two channels. Each stage performs exactly
    the steps of DownChains::run, in the same order, so the output is the same to the bit; in one loop the CPU
    overlaps the recursions of the two stages instead of waiting out each one's latency in turn. */
VIVORAVI_INLINE void fusedDown (DownChains& second, DownChains& first, ThiranPairDelay* fractionalDelay,
                                const Float4* in, float* left, float* right, int m) noexcept
{
    constexpr int secondDirect = fusedSecondDirect, secondDelayed = fusedSecondDelayed;
    constexpr int firstDirect = fusedFirstDirect, firstDelayed = fusedFirstDelayed;
    // A local copy of the fractional delay: its state cannot alias the channels, so it stays in registers.
    ThiranPairDelay line = fractionalDelay != nullptr ? *fractionalDelay : ThiranPairDelay {};
    Float4 a2[secondDirect], s2[secondDirect], a1[firstDirect], s1[firstDirect];
    for (int k = 0; k < secondDirect; ++k)
    {
        a2[k] = second.pairs[(size_t) k];
        s2[k] = second.states[(size_t) k];
    }
    for (int k = 0; k < firstDirect; ++k)
    {
        a1[k] = first.pairs[(size_t) k];
        s1[k] = first.states[(size_t) k];
    }

    Float4 previous2 = second.delay, previous1 = first.delay;
    for (int i = 0; i < m; ++i)
    {
        const Float4 even = downStep (in[4 * i], in[4 * i + 1], secondDirect, secondDelayed, a2, s2, previous2);
        const Float4 odd = downStep (in[4 * i + 2], in[4 * i + 3], secondDirect, secondDelayed, a2, s2, previous2);
        const Float4 y = downStep (even, odd, firstDirect, firstDelayed, a1, s1, previous1);
        float l = y[0], r = y[1];
        if (fractionalDelay != nullptr)
            line.processSample (l, r);
        left[i] = l;
        right[i] = r;
    }
    if (fractionalDelay != nullptr)
        *fractionalDelay = line;
    second.delay = previous2;
    first.delay = previous1;

    for (int k = 0; k < secondDirect; ++k)
        second.states[(size_t) k] = snapToZero (s2[k]);
    for (int k = 0; k < firstDirect; ++k)
        first.states[(size_t) k] = snapToZero (s1[k]);
}
} // namespace oversampling

/** 4x oversampling of the output pass: two cascaded 2x stages of half-band polyphase IIR filters with a
    whole-sample latency, the same filters and the same arithmetic as juce::dsp::Oversampling<float>
    (4 channels, factor 2^2, filterHalfBandPolyphaseIIR, true, true) gives for our use of it, sample for sample,
    with the channels run side by side in vector lanes:
    - up: all four channels (processed left/right, raw left/right) in four lanes, a stage's direct and delayed
      all-pass chains side by side (in the two halves of an eight-lane vector where the code has AVX2);
    - down: only the processed pair, its direct and delayed chains in the four lanes of one Float4; for the
      design's chain lengths both stages run in one loop, so that their recursions overlap.
    Each lane performs, in the same order, the operations the framework performs on one channel, including
    its snapping of tiny filter states to zero after each pass, so the output is bit-identical.
    processUp() and processDown() are block passes, always inlined: they are compiled for the instruction set of
    the runPass() they are called in, and take its tag. Every buffer is sized in prepare(); the processing calls do not allocate. */
class Oversampler4x
{
public:
    explicit Oversampler4x (const OversamplerDesign& design);

    /** Sizes the buffers for sub-blocks of up to maxBlockSize base-rate samples and clears all states. */
    void prepare (int maxBlockSize);

    /** Clears every filter state and the fractional delay. */
    void reset() noexcept;

    /** Latency in base-rate samples, including the fractional delay that makes it whole. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples m base-rate samples of four channels; returns the 4m upsampled frames (lane c = channel c). set is
        the instruction set runPass() hands the pass. */
    template <typename Set>
    VIVORAVI_INLINE Float4* processUp (Set, const float* channel0, const float* channel1, const float* channel2,
                                       const float* channel3, int m) noexcept
    {
        using Pair = oversampling::ChainPairLanes<Set>;
        for (int i = 0; i < m; ++i)
            baseRate[(size_t) i] = Float4 { channel0[i], channel1[i], channel2[i], channel3[i] };
        first.up.up2x<Pair> (baseRate.data(), firstRate.data(), m);
        second.up.up2x<Pair> (firstRate.data(), secondRate.data(), 2 * m);
        return secondRate.data();
    }

    /** Brings lanes 0 and 1 of the 4m frames returned by processUp back down to m base-rate samples. */
    template <typename Set>
    VIVORAVI_INLINE void processDown (Set, float* left, float* right, int m) noexcept
    {
        ThiranPairDelay* const line = fractionalDelay > 0.0f ? &fractionalDelayLine : nullptr;
        if (downInOneLoop)
        {
            oversampling::fusedDown (second.down, first.down, line, secondRate.data(), left, right, m);
            return;
        }

        second.down.down2x (secondRate.data(), firstRate.data(), 2 * m);
        first.down.down2x (firstRate.data(), baseRate.data(), m);
        for (int i = 0; i < m; ++i)
        {
            left[i] = baseRate[(size_t) i][0];
            right[i] = baseRate[(size_t) i][1];
        }
        if (line != nullptr)
            line->process (left, right, m);
    }

    /** True when the two stages of the way down run in one loop (the chain lengths of our stage design). */
    bool runsDownInOneLoop() const noexcept { return downInOneLoop; }

private:
    struct Stage
    {
        oversampling::UpChains up;
        oversampling::DownChains down;

        void design (const std::vector<float>& upCoefficients, const std::vector<float>& downCoefficients);
        void reset() noexcept;
    };

    Stage first, second;
    bool downInOneLoop = false;
    std::vector<Float4> firstRate, secondRate; // upsampled frames at 2x and 4x
    std::vector<Float4> baseRate;              // the base-rate frames in and out
    ThiranPairDelay fractionalDelayLine;
    float fractionalDelay = 0.0f;
    float latency = 0.0f;
};
} // namespace vivoravi
