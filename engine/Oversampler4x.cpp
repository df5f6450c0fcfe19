#include "Oversampler4x.h"

#include <algorithm>
#include <cmath>

namespace vivoravi
{
namespace
{
typedef int Int4 __attribute__ ((vector_size (16)));


VIVORAVI_INLINE Float4 splat4 (float x) noexcept { return Float4 { x, x, x, x }; }

/** The framework's snapping of a filter state: anything within +-1e-8 (and NaN) becomes +0. */
VIVORAVI_INLINE Float4 snapToZero (Float4 v) noexcept
{
    const Int4 keep = (v < -1.0e-8f) | (v > 1.0e-8f);
    return (Float4) ((Int4) v & keep);
}

/** One first-order all-pass section of the polyphase structure, as the framework writes it:
    out = a x + s; s = x - a out. */
template <typename Vector>
VIVORAVI_INLINE Vector allpass (Vector x, Vector a, Vector& s) noexcept
{
    const Vector out = a * x + s;
    s = x - a * out;
    return out;
}

/** One input frame of the 2x up: the direct chain's output, then the delayed chain's. coefficients holds the
    direct chain's all-pass coefficients, then the delayed chain's. */
VIVORAVI_INLINE void upStep (Float4 x, int numDirect, int numDelayed, const float* coefficients, Float4* directState,
                             Float4* delayedState, Float4* out) noexcept
{
    Float4 direct = x;
    for (int k = 0; k < numDirect; ++k)
        direct = allpass (direct, splat4 (coefficients[k]), directState[k]);
    Float4 delayed = x;
    for (int k = 0; k < numDelayed; ++k)
        delayed = allpass (delayed, splat4 (coefficients[numDirect + k]), delayedState[k]);
    out[0] = direct;
    out[1] = delayed;
}

/** 2x up, one upStep per input frame. Direct and Delayed are the chain lengths when known at compile time (the
    coefficients and states are then copied into locals, which stay in registers), 0 for the general loop. */
template <int Direct, int Delayed>
void upKernel (const float* coefficients, int direct, int delayed, Float4* directState, Float4* delayedState,
               const Float4* in, Float4* out, int n) noexcept
{
    constexpr bool fixed = Direct > 0;
    constexpr std::size_t maxDirect = fixed ? (std::size_t) Direct : 1;
    constexpr std::size_t maxDelayed = fixed && Delayed > 0 ? (std::size_t) Delayed : 1;
    const int numDirect = fixed ? Direct : direct;
    const int numDelayed = fixed ? Delayed : delayed;

    float c[maxDirect + maxDelayed];
    Float4 s[maxDirect], t[maxDelayed];
    const float* const alphas = fixed ? c : coefficients;
    Float4* const directStates = fixed ? s : directState;
    Float4* const delayedStates = fixed ? t : delayedState;
    if constexpr (fixed)
    {
        for (int k = 0; k < Direct + Delayed; ++k)
            c[k] = coefficients[k];
        for (int k = 0; k < Direct; ++k)
            s[k] = directState[k];
        for (int k = 0; k < Delayed; ++k)
            t[k] = delayedState[k];
    }

    for (int i = 0; i < n; ++i)
        upStep (in[i], numDirect, numDelayed, alphas, directStates, delayedStates, out + 2 * i);

    if constexpr (fixed)
    {
        for (int k = 0; k < Direct; ++k)
            directState[k] = s[k];
        for (int k = 0; k < Delayed; ++k)
            delayedState[k] = t[k];
    }
}

/** The same 2x up with the direct and the delayed chain side by side in the two halves of one eight-lane
    vector (lanes 0-3 direct, 4-7 delayed; Delayed is Direct or Direct - 1, and a direct chain one longer runs
    its last section on its own). Each lane performs the operations of upKernel in the same order, so the output
    is the same to the bit; with 256-bit registers the two chains cost one instruction stream instead of two. */
template <int Direct, int Delayed>
VIVORAVI_INLINE void upKernelPairedBody (const float* coefficients, Float4* directState, Float4* delayedState,
                                            const Float4* in, Float4* out, int n) noexcept
{
    static_assert (Direct >= 1 && (Delayed == Direct || Delayed == Direct - 1));
    constexpr std::size_t size = Delayed > 0 ? (std::size_t) Delayed : 1;
    Float8 a[size], s[size];
    for (int k = 0; k < Delayed; ++k)
    {
        const float d = coefficients[k], l = coefficients[Direct + k];
        a[k] = Float8 { d, d, d, d, l, l, l, l };
        const Float4 ds = directState[k], ls = delayedState[k];
        s[k] = Float8 { ds[0], ds[1], ds[2], ds[3], ls[0], ls[1], ls[2], ls[3] };
    }
    const Float4 lastA = splat4 (coefficients[Direct - 1]);
    Float4 lastS = directState[Direct - 1];

    for (int i = 0; i < n; ++i)
    {
        const Float4 x = in[i];
        Float8 z = __builtin_shufflevector (x, x, 0, 1, 2, 3, 0, 1, 2, 3);
        for (int k = 0; k < Delayed; ++k)
            z = allpass (z, a[k], s[k]);
        Float4 direct = __builtin_shufflevector (z, z, 0, 1, 2, 3);
        if constexpr (Direct > Delayed)
            direct = allpass (direct, lastA, lastS);
        out[2 * i] = direct;
        out[2 * i + 1] = __builtin_shufflevector (z, z, 4, 5, 6, 7);
    }

    for (int k = 0; k < Delayed; ++k)
    {
        directState[k] = __builtin_shufflevector (s[k], s[k], 0, 1, 2, 3);
        delayedState[k] = __builtin_shufflevector (s[k], s[k], 4, 5, 6, 7);
    }
    if constexpr (Direct > Delayed)
        directState[Direct - 1] = lastS;
}

#if VIVORAVI_HAS_AVX2
// Only worth it with 256-bit registers: compiled for AVX2 and chosen where the CPU has it.
template <int Direct, int Delayed>
VIVORAVI_AVX2 void upKernelPairedAvx2 (const float* coefficients, int, int, Float4* directState,
                                                            Float4* delayedState, const Float4* in, Float4* out, int n) noexcept
{
    upKernelPairedBody<Direct, Delayed> (coefficients, directState, delayedState, in, out, n);
}
#endif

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

/** 2x down, one downStep per output frame. Direct and Delayed are the chain lengths when known at compile time
    (the states then stay in registers), 0 for the general loop. */
template <int Direct, int Delayed>
void downKernel (const Float4* coefficientPairs, int direct, int delayed, Float4* state, Float4& delay,
                 const Float4* in, Float4* out, int n) noexcept
{
    constexpr bool fixed = Direct > 0;
    constexpr std::size_t maxStates = fixed ? (std::size_t) Direct : 1;
    const int numDirect = fixed ? Direct : direct;
    const int numDelayed = fixed ? Delayed : delayed;

    Float4 a[maxStates], s[maxStates];
    Float4* const states = fixed ? s : state;
    const Float4* const alphas = fixed ? a : coefficientPairs;
    if constexpr (fixed)
    {
        for (int k = 0; k < Direct; ++k)
        {
            a[k] = coefficientPairs[k];
            s[k] = state[k];
        }
    }

    Float4 previous = delay;
    for (int i = 0; i < n; ++i)
        out[i] = downStep (in[2 * i], in[2 * i + 1], numDirect, numDelayed, alphas, states, previous);
    delay = previous;

    if constexpr (fixed)
        for (int k = 0; k < Direct; ++k)
            state[k] = s[k];
}

/** Both 2x stages of the way down in one loop: for each base-rate sample, two steps of the second stage (4x to
    2x), one step of the first (2x to base rate) and, unless it is null, one of the fractional delay, whose result
    goes straight to the two channels. Each stage performs exactly the steps of downKernel, in the same order, so
    the output is the same to the bit; in one loop the CPU overlaps the recursions of the two stages instead of
    waiting out each one's latency in turn. */
template <int SecondDirect, int SecondDelayed, int FirstDirect, int FirstDelayed>
void fusedDownKernel (const Float4* secondPairs, Float4* secondState, Float4& secondDelay, const Float4* firstPairs,
                      Float4* firstState, Float4& firstDelay, ThiranPairDelay* fractionalDelay, const Float4* in,
                      float* left, float* right, int m) noexcept
{
    // A local copy of the fractional delay: its state cannot alias the channels, so it stays in registers.
    ThiranPairDelay line = fractionalDelay != nullptr ? *fractionalDelay : ThiranPairDelay {};
    constexpr auto secondSize = (std::size_t) SecondDirect, firstSize = (std::size_t) FirstDirect;
    Float4 a2[secondSize], s2[secondSize], a1[firstSize], s1[firstSize];
    for (int k = 0; k < SecondDirect; ++k)
    {
        a2[k] = secondPairs[k];
        s2[k] = secondState[k];
    }
    for (int k = 0; k < FirstDirect; ++k)
    {
        a1[k] = firstPairs[k];
        s1[k] = firstState[k];
    }

    Float4 previous2 = secondDelay, previous1 = firstDelay;
    for (int i = 0; i < m; ++i)
    {
        const Float4 even = downStep (in[4 * i], in[4 * i + 1], SecondDirect, SecondDelayed, a2, s2, previous2);
        const Float4 odd = downStep (in[4 * i + 2], in[4 * i + 3], SecondDirect, SecondDelayed, a2, s2, previous2);
        const Float4 y = downStep (even, odd, FirstDirect, FirstDelayed, a1, s1, previous1);
        float l = y[0], r = y[1];
        if (fractionalDelay != nullptr)
            line.processSample (l, r);
        left[i] = l;
        right[i] = r;
    }
    if (fractionalDelay != nullptr)
        *fractionalDelay = line;
    secondDelay = previous2;
    firstDelay = previous1;

    for (int k = 0; k < SecondDirect; ++k)
        secondState[k] = s2[k];
    for (int k = 0; k < FirstDirect; ++k)
        firstState[k] = s1[k];
}

using UpFunction = OversamplerUpKernel;
using DownFunction = OversamplerDownKernel;

template <int Direct>
UpFunction pickUp (int delayed, bool paired) noexcept
{
#if VIVORAVI_HAS_AVX2
    if (paired)
    {
        if (delayed == Direct)
            return upKernelPairedAvx2<Direct, Direct>;
        if (delayed == Direct - 1)
            return upKernelPairedAvx2<Direct, Direct - 1>;
    }
#else
    (void) paired;
#endif
    if (delayed == Direct)
        return upKernel<Direct, Direct>;
    if (delayed == Direct - 1)
        return upKernel<Direct, Direct - 1>;
    return upKernel<0, 0>;
}

template <int Direct>
DownFunction pickDown (int delayed) noexcept
{
    if (delayed == Direct)
        return downKernel<Direct, Direct>;
    if (delayed == Direct - 1)
        return downKernel<Direct, Direct - 1>;
    return downKernel<0, 0>;
}

UpFunction upFunctionFor (int direct, int delayed, bool paired) noexcept
{
    switch (direct)
    {
        case 1: return pickUp<1> (delayed, paired);
        case 2: return pickUp<2> (delayed, paired);
        case 3: return pickUp<3> (delayed, paired);
        case 4: return pickUp<4> (delayed, paired);
        case 5: return pickUp<5> (delayed, paired);
        case 6: return pickUp<6> (delayed, paired);
        default: return upKernel<0, 0>;
    }
}

DownFunction downFunctionFor (int direct, int delayed) noexcept
{
    switch (direct)
    {
        case 1: return pickDown<1> (delayed);
        case 2: return pickDown<2> (delayed);
        case 3: return pickDown<3> (delayed);
        case 4: return pickDown<4> (delayed);
        case 5: return pickDown<5> (delayed);
        case 6: return pickDown<6> (delayed);
        default: return downKernel<0, 0>;
    }
}

/** The one-loop way down for the chain lengths the design gives at our stage parameters; null for any other
    lengths (the stages then run one after the other). */
OversamplerFusedDownKernel fusedDownFor (int secondDirect, int secondDelayed, int firstDirect, int firstDelayed) noexcept
{
    // At maximum quality the second stage's way down has 2 + 2 all-passes, the first stage's 3 + 3.
    if (secondDirect == 2 && secondDelayed == 2 && firstDirect == 3 && firstDelayed == 3)
        return fusedDownKernel<2, 2, 3, 3>;
    return nullptr;
}
} // namespace

void Oversampler4x::Stage::design (const std::vector<float>& upCoefficients, const std::vector<float>& downCoefficients,
                                   bool paired)
{
    up = upCoefficients;
    down = downCoefficients;
    // The framework splits each list into a longer (or equal) direct half and the delayed rest.
    directUp = (int) up.size() - (int) up.size() / 2;
    directDown = (int) down.size() - (int) down.size() / 2;

    upDirectState.assign ((size_t) directUp, Float4 {});
    upDelayedState.assign (up.size() - (size_t) directUp, Float4 {});
    downState.assign ((size_t) directDown, Float4 {});

    // Coefficient pairs of the way down: direct section k in lanes 0, 1, delayed section k in lanes 2, 3.
    downPairs.assign ((size_t) directDown, Float4 {});
    const int delayedDown = (int) down.size() - directDown;
    for (int k = 0; k < directDown; ++k)
    {
        const float d = down[(size_t) k];
        const float l = k < delayedDown ? down[(size_t) (directDown + k)] : 0.0f;
        downPairs[(size_t) k] = Float4 { d, d, l, l };
    }

    upKernel = upFunctionFor (directUp, (int) up.size() - directUp, paired);
    downKernel = downFunctionFor (directDown, delayedDown);
}

void Oversampler4x::Stage::reset() noexcept
{
    for (auto& s : upDirectState)
        s = Float4 {};
    for (auto& s : upDelayedState)
        s = Float4 {};
    for (auto& s : downState)
        s = Float4 {};
    downDelay = Float4 {};
}

void Oversampler4x::Stage::up2x (const Float4* in, Float4* out, int n) noexcept
{
    const int delayed = (int) up.size() - directUp;
    upKernel (up.data(), directUp, delayed, upDirectState.data(), upDelayedState.data(), in, out, n);

    for (auto& s : upDirectState)
        s = snapToZero (s);
    for (auto& s : upDelayedState)
        s = snapToZero (s);
}

void Oversampler4x::Stage::down2x (const Float4* in, Float4* out, int n) noexcept
{
    const int delayed = (int) down.size() - directDown;
    downKernel (downPairs.data(), directDown, delayed, downState.data(), downDelay, in, out, n);

    for (auto& s : downState)
        s = snapToZero (s);
}

Oversampler4x::Oversampler4x (const OversamplerDesign& design, Code code)
{
    const bool paired = runsAvx2 (code);
    first.design (design.firstUp, design.firstDown, paired);
    second.design (design.secondUp, design.secondDown, paired);

    // A fractional delay makes the latency whole, chosen as the framework chooses it: at least the Thiran
    // delay's smallest well-behaved fraction.
    const float uncompensated = design.uncompensatedLatency;
    fractionalDelay = 1.0f - (uncompensated - std::floor (uncompensated));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < ThiranPairDelay::smallestFraction)
        fractionalDelay += 1.0f;
    latency = uncompensated + fractionalDelay;

    if (code == Code::chosen)
        fusedDown = fusedDownFor (second.directDown, (int) second.down.size() - second.directDown,
                                  first.directDown, (int) first.down.size() - first.directDown);
}

void Oversampler4x::prepare (int maxBlockSize)
{
    const auto size = (size_t) std::max (maxBlockSize, 1);
    baseRate.assign (size, Float4 {});
    firstRate.assign (2 * size, Float4 {});
    secondRate.assign (4 * size, Float4 {});

    fractionalDelayLine.setDelay (fractionalDelay);
    reset();
}

void Oversampler4x::reset() noexcept
{
    first.reset();
    second.reset();
    fractionalDelayLine.reset();
}

Float4* Oversampler4x::processUp (const float* channel0, const float* channel1, const float* channel2,
                                  const float* channel3, int m) noexcept
{
    for (int i = 0; i < m; ++i)
        baseRate[(size_t) i] = Float4 { channel0[i], channel1[i], channel2[i], channel3[i] };
    first.up2x (baseRate.data(), firstRate.data(), m);
    second.up2x (firstRate.data(), secondRate.data(), 2 * m);
    return secondRate.data();
}

void Oversampler4x::processDown (float* left, float* right, int m) noexcept
{
    if (fusedDown != nullptr)
    {
        fusedDown (second.downPairs.data(), second.downState.data(), second.downDelay, first.downPairs.data(),
                   first.downState.data(), first.downDelay, fractionalDelay > 0.0f ? &fractionalDelayLine : nullptr,
                   secondRate.data(), left, right, m);
        for (auto& s : second.downState)
            s = snapToZero (s);
        for (auto& s : first.downState)
            s = snapToZero (s);
    }
    else
    {
        second.down2x (secondRate.data(), firstRate.data(), 2 * m);
        first.down2x (firstRate.data(), baseRate.data(), m);
        for (int i = 0; i < m; ++i)
        {
            left[i] = baseRate[(size_t) i][0];
            right[i] = baseRate[(size_t) i][1];
        }
        if (fractionalDelay > 0.0f)
            fractionalDelayLine.process (left, right, m);
    }
}
} // namespace vivoravi
