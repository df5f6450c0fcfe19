#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi" // the four-lane helpers are always inlined; no call passes such a vector
#endif
#include "ChannelChain.h"
#include "OutputStage.h"

namespace vivoravi
{
namespace
{
// Generic vector types: plain IEEE double operations lane by lane on every target. Four lanes hold the left
// and right channels of two filters that share an input.
typedef double Wide __attribute__ ((vector_size (32)));
typedef long long WideMask __attribute__ ((vector_size (32)));
typedef float WideFloat __attribute__ ((vector_size (16)));
typedef long long PairMask __attribute__ ((vector_size (16)));
typedef float PairFloat __attribute__ ((vector_size (8)));

#define VIVORAVI_INLINE inline __attribute__ ((always_inline))

VIVORAVI_INLINE Wide join (Double2 low, Double2 high) noexcept { return Wide { low[0], low[1], high[0], high[1] }; }
VIVORAVI_INLINE Double2 lowHalf (Wide v) noexcept { return Double2 { v[0], v[1] }; }
VIVORAVI_INLINE Double2 highHalf (Wide v) noexcept { return Double2 { v[2], v[3] }; }

VIVORAVI_INLINE Wide rounded (Wide v) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (v, WideFloat), Wide);
}

VIVORAVI_INLINE Double2 rounded (Double2 v) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (v, PairFloat), Double2);
}

VIVORAVI_INLINE Wide absolute (Wide v) noexcept
{
    return (Wide) ((WideMask) v & ~(WideMask) Wide { -0.0, -0.0, -0.0, -0.0 });
}

VIVORAVI_INLINE Double2 absolute (Double2 v) noexcept
{
    return (Double2) ((PairMask) v & ~(PairMask) Double2 { -0.0, -0.0 });
}

/** The detector step of envelopeStep, lane by lane, with per-lane coefficients. */
struct WideDetector
{
    Wide attack, release, oneMinusAttack, oneMinusRelease;

    VIVORAVI_INLINE Wide step (Wide envelope, Wide level) const noexcept
    {
        const WideMask rising = level > envelope;
        const Wide oneMinusK = (Wide) ((rising & (WideMask) oneMinusAttack) | (~rising & (WideMask) oneMinusRelease));
        const Wide k = (Wide) ((rising & (WideMask) attack) | (~rising & (WideMask) release));
        return oneMinusK * level + k * envelope;
    }
};

WideDetector makeDetector (const DetectorCoefficients& low, const DetectorCoefficients& high) noexcept
{
    return { Wide { low.k[1], low.k[1], high.k[1], high.k[1] }, Wide { low.k[0], low.k[0], high.k[0], high.k[0] },
             Wide { low.oneMinusK[1], low.oneMinusK[1], high.oneMinusK[1], high.oneMinusK[1] },
             Wide { low.oneMinusK[0], low.oneMinusK[0], high.oneMinusK[0], high.oneMinusK[0] } };
}

/** Two one-pole low-passes fed by the same input, as OnePoleLowpassT::process lane by lane. */
struct WideOnePole
{
    Wide state, step;

    VIVORAVI_INLINE Wide process (Wide input) noexcept
    {
        state = state + step * (input - state);
        return state;
    }
};

/** Two biquads fed by the same input, as BiquadT::process lane by lane. */
struct WideBiquad
{
    Wide b0, b1, b2, a1, a2, s1, s2;

    VIVORAVI_INLINE Wide process (Wide x) noexcept
    {
        const Wide y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace

/** The first pass of processChannelFilterBlock: every filter and detector fed by the input, for n samples.
    The one-poles, peaking filters and detectors are taken in pairs that share an input and run four lanes wide
    (left and right of both); each lane does exactly the operations of the two-lane code. States are loaded from
    the sections at the start and written back at the end. */
struct InputFilterPass
{
    static VIVORAVI_INLINE void run (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                     const float* right, int n, ChannelPassBands* bands) noexcept
    {
        auto& bass = state.bass;
        auto& mh = state.midHigh;

        auto pair = [] (const OnePoleLowpassT<Double2>& a, const OnePoleLowpassT<Double2>& b)
        {
            return WideOnePole { join (a.state, b.state), join (a.step, b.step) };
        };
        auto unpair = [] (const WideOnePole& w, OnePoleLowpassT<Double2>& a, OnePoleLowpassT<Double2>& b)
        {
            a.state = lowHalf (w.state);
            b.state = highHalf (w.state);
        };

        // Pairs: the first operand of each difference with the second's partner in the same lanes.
        WideOnePole mud650Bass150 = pair (mh.mudLowpass650, bass.lowpass150);
        WideOnePole mud180Bass55 = pair (mh.mudLowpass180, bass.lowpass55);
        WideOnePole focus400Focus1100 = pair (mh.focusLowpass400, mh.focusLowpass1100);
        WideOnePole focus180Focus600 = pair (mh.focusLowpass180, mh.focusLowpass600);
        Double2 tuneState = mh.tuneLowpass.state;
        const Double2 tuneStep = mh.tuneLowpass.step;

        WideBiquad peaks { join (mh.peak320.b0, mh.peak800.b0), join (mh.peak320.b1, mh.peak800.b1),
                           join (mh.peak320.b2, mh.peak800.b2), join (mh.peak320.a1, mh.peak800.a1),
                           join (mh.peak320.a2, mh.peak800.a2), join (mh.peak320.s1, mh.peak800.s1),
                           join (mh.peak320.s2, mh.peak800.s2) };
        BiquadT<Double2> peak2100 = mh.peak2100;

        const WideDetector mudAndBass = makeDetector (mh.mudDetector, bass.detector);
        const WideDetector focus = makeDetector (mh.focusDetector, mh.focusDetector);
        Wide mudBassEnvelope = join (mh.mudEnvelope, bass.bassEnvelope);
        Wide focusEnvelope = join (mh.focusEnvelopeLow, mh.focusEnvelopeHigh);

        const double inputGain = settings.inputGain;
        const double bandGain = bass.bandGain;
        const double subMinusBandGain = bass.subMinusBandGain;

        for (int i = 0; i < n; ++i)
        {
            auto& b = bands[i];
            const Double2 xin = rounded (inputGain * Double2 { left[i], right[i] });
            const Wide xin4 = join (xin, xin);

            const Wide lp650lp150 = rounded (mud650Bass150.process (xin4));
            const Wide lp180lp55 = rounded (mud180Bass55.process (xin4));
            const Wide f400f1100 = rounded (focus400Focus1100.process (xin4));
            const Wide f180f600 = rounded (focus180Focus600.process (xin4));
            tuneState = tuneState + tuneStep * (xin - tuneState);

            const Double2 lp150 = highHalf (lp650lp150);
            const Double2 mudBand = rounded (lowHalf (lp650lp150) - lowHalf (lp180lp55));
            const Double2 shaped = rounded (lp150 * bandGain + highHalf (lp180lp55) * subMinusBandGain);
            mudBassEnvelope = mudAndBass.step (mudBassEnvelope, join (absolute (mudBand), absolute (shaped)));
            const Wide mudBassLevel = rounded (mudBassEnvelope);

            focusEnvelope = focus.step (focusEnvelope, absolute (rounded (f400f1100 - f180f600)));
            const Wide focusLevel = rounded (focusEnvelope);

            const Wide y320y800 = rounded (peaks.process (xin4));
            const Double2 y2100 = rounded (peak2100.process (xin));

            b.xin = xin;
            b.lp150 = lp150;
            b.shaped = shaped;
            b.bassLevel = highHalf (mudBassLevel);
            b.midHigh.mudBand = mudBand;
            b.midHigh.mudLevel = lowHalf (mudBassLevel);
            b.midHigh.lpTune = rounded (tuneState);
            b.midHigh.focusLevelLow = lowHalf (focusLevel);
            b.midHigh.focusLevelHigh = highHalf (focusLevel);
            b.midHigh.y320 = lowHalf (y320y800);
            b.midHigh.y800 = highHalf (y320y800);
            b.midHigh.y2100 = y2100;
        }

        unpair (mud650Bass150, mh.mudLowpass650, bass.lowpass150);
        unpair (mud180Bass55, mh.mudLowpass180, bass.lowpass55);
        unpair (focus400Focus1100, mh.focusLowpass400, mh.focusLowpass1100);
        unpair (focus180Focus600, mh.focusLowpass180, mh.focusLowpass600);
        mh.tuneLowpass.state = tuneState;
        mh.peak320.s1 = lowHalf (peaks.s1);
        mh.peak320.s2 = lowHalf (peaks.s2);
        mh.peak800.s1 = highHalf (peaks.s1);
        mh.peak800.s2 = highHalf (peaks.s2);
        mh.peak2100 = peak2100;
        mh.mudEnvelope = lowHalf (mudBassEnvelope);
        bass.bassEnvelope = highHalf (mudBassEnvelope);
        mh.focusEnvelopeLow = lowHalf (focusEnvelope);
        mh.focusEnvelopeHigh = highHalf (focusEnvelope);
    }
};

//==============================================================================
// Stateless per-sample steps for two sample pairs at a time: lanes left j, right j, left j + 1, right j + 1.
namespace
{
typedef unsigned long long WideBits __attribute__ ((vector_size (32)));

VIVORAVI_INLINE Wide wideSplat (double x) noexcept { return Wide { x, x, x, x }; }

/** expLanes (FastMath.h) in four lanes: the same code, so the same bits in every lane. */
VIVORAVI_INLINE Wide wideExp (Wide x) noexcept { return expVector<Wide, WideBits> (x); }

/** tanhLanes (FastMath.h) lane by lane. */
VIVORAVI_INLINE Wide wideTanh (Wide x) noexcept
{
    const Wide e = wideExp (2.0 * absolute (x));
    const Wide t = 1.0 - 2.0 / (e + 1.0);
    return (Wide) ((WideBits) t | ((WideBits) x & (WideBits) wideSplat (-0.0)));
}

VIVORAVI_INLINE Wide loadPairs (const float* left, const float* right, int j) noexcept
{
    return Wide { left[j], right[j], left[j + 1], right[j + 1] };
}

VIVORAVI_INLINE void storePairs (Wide v, float* left, float* right, int j) noexcept
{
    left[j] = static_cast<float> (v[0]);
    right[j] = static_cast<float> (v[1]);
    left[j + 1] = static_cast<float> (v[2]);
    right[j + 1] = static_cast<float> (v[3]);
}
} // namespace

/** LcEqStageT::saturate and the stereo stage's tube step for whole blocks, two sample pairs per vector;
    an odd last pair goes through the two-lane code. */
struct StatelessPass
{
    static VIVORAVI_INLINE void saturate (const LcEqStageT<Double2>& stage, float* left, float* right, int n) noexcept
    {
        if (! (stage.intensity > 0.0))
            return;   // saturate() returns its input: the floats stay as they are

        const double intensity = stage.intensity;
        const bool active = stage.saturationActive;
        const double drive = stage.drive, norm = stage.saturationNorm;
        int j = 0;
        for (; j + 1 < n; j += 2)
        {
            const Wide s = loadPairs (left, right, j);
            const Wide sat = active ? wideTanh (drive * s) / norm : s;
            storePairs (rounded (s + intensity * (sat - s)), left, right, j);
        }
        for (; j < n; ++j)
        {
            const Double2 y = stage.saturate (Double2 { left[j], right[j] });
            left[j] = static_cast<float> (y[0]);
            right[j] = static_cast<float> (y[1]);
        }
    }

    static VIVORAVI_INLINE void tube (const StereoCoefficients& c, float* left, float* right, int n) noexcept
    {
        int j = 0;
        for (; j + 1 < n; j += 2)
        {
            const Wide v = loadPairs (left, right, j);
            storePairs (rounded (v + c.tubeBlend * (wideTanh (c.tubeDrive * v) / c.tubeNorm - v)), left, right, j);
        }
        for (; j < n; ++j)
        {
            const Double2 v { left[j], right[j] };
            const Double2 t = roundToFloat (v + c.tubeBlend * (tanhOneExp (c.tubeDrive * v) / c.tubeNorm - v));
            left[j] = static_cast<float> (t[0]);
            right[j] = static_cast<float> (t[1]);
        }
    }
};

/** OutputStage::process and its soft ceiling on two oversampled frames in four lanes (left, right of the first
    frame, then of the second); every lane performs the two-lane step's operations in the same order. */
struct OversampledOutputPass
{
    static VIVORAVI_INLINE Wide shape (const Shaper& s, Wide x) noexcept
    {
        return s.even ? (wideTanh (s.k * x + s.b) - s.tanhB) / s.norm : wideTanh (s.k * x) / s.tanhK;
    }

    static VIVORAVI_INLINE void run (const OutputStage& o, Float4* frames, int count) noexcept
    {
        int f = 0;
        for (; f + 1 < count; f += 2)
        {
            Float4& a = frames[f];
            Float4& b = frames[f + 1];
            const Wide wet { a[0], a[1], b[0], b[1] };
            const Wide dry { a[2], a[3], b[2], b[3] };

            Wide x = wet;
            if (o.harmonicsActive)
                x = rounded (wet + o.amount * (shape (o.harmonicShaper, wet) - wet));

            x = rounded ((x * o.mix + dry * o.dryWeight) * o.outputGain);

            if (o.outputDriveActive)
                x = rounded (x + o.outputDriveBlend * (shape (o.outputShaper, x) - x));

            const Wide ax = absolute (x);
            const double knee = o.softCeiling.knee;
            if (! (ax[0] <= knee && ax[1] <= knee && ax[2] <= knee && ax[3] <= knee))
                for (int lane = 0; lane < 4; ++lane)
                    x[lane] = o.softCeiling ((double) x[lane]);

            a[0] = static_cast<float> (x[0]);
            a[1] = static_cast<float> (x[1]);
            b[0] = static_cast<float> (x[2]);
            b[1] = static_cast<float> (x[3]);
        }
        for (; f < count; ++f)
        {
            Float4& a = frames[f];
            const Double2 y = o.process (Double2 { a[0], a[1] }, Double2 { a[2], a[3] });
            a[0] = static_cast<float> (y[0]);
            a[1] = static_cast<float> (y[1]);
        }
    }
};

namespace
{
using PassFunction = void (*) (ChannelPairState&, const BlockSettings&, const float*, const float*, int, ChannelPassBands*) noexcept;

void runBaseline (ChannelPairState& state, const BlockSettings& settings, const float* left, const float* right, int n,
                  ChannelPassBands* bands) noexcept
{
    InputFilterPass::run (state, settings, left, right, n, bands);
}

#if defined(__x86_64__) || defined(__i386__)
// The same code with 256-bit vectors where the CPU has AVX2 (FMA stays off: no contraction).
__attribute__ ((target ("avx2"))) void runAvx2 (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                                const float* right, int n, ChannelPassBands* bands) noexcept
{
    InputFilterPass::run (state, settings, left, right, n, bands);
}
#endif

void saturateBaseline (const LcEqStageT<Double2>& stage, float* left, float* right, int n) noexcept
{
    StatelessPass::saturate (stage, left, right, n);
}

void tubeBaseline (const StereoCoefficients& c, float* left, float* right, int n) noexcept
{
    StatelessPass::tube (c, left, right, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__ ((target ("avx2"))) void saturateAvx2 (const LcEqStageT<Double2>& stage, float* left, float* right, int n) noexcept
{
    StatelessPass::saturate (stage, left, right, n);
}

__attribute__ ((target ("avx2"))) void tubeAvx2 (const StereoCoefficients& c, float* left, float* right, int n) noexcept
{
    StatelessPass::tube (c, left, right, n);
}
#endif

void oversampledOutputBaseline (const OutputStage& o, Float4* frames, int count) noexcept
{
    OversampledOutputPass::run (o, frames, count);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__ ((target ("avx2"))) void oversampledOutputAvx2 (const OutputStage& o, Float4* frames, int count) noexcept
{
    OversampledOutputPass::run (o, frames, count);
}
#endif

bool cpuHasAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

// Chosen once when the library is loaded, so the audio thread never waits on an initialisation guard.
const bool useAvx2 = cpuHasAvx2();

PassFunction choosePass() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx2)
        return runAvx2;
#endif
    return runBaseline;
}

// Chosen once when the library is loaded, so the audio thread never waits on an initialisation guard.
const PassFunction inputFilterPass = choosePass();
} // namespace

void runInputFilterPass (ChannelPairState& state, const BlockSettings& settings, const float* left, const float* right,
                         int n, ChannelPassBands* bands) noexcept
{
    inputFilterPass (state, settings, left, right, n, bands);
}

bool inputFilterPassUsesAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return inputFilterPass == runAvx2;
#else
    return false;
#endif
}

void runInputFilterPassBaseline (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                 const float* right, int n, ChannelPassBands* bands) noexcept
{
    runBaseline (state, settings, left, right, n, bands);
}

void saturateBlock (const LcEqStageT<Double2>& stage, float* left, float* right, int n, FilterPassCode code) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx2 && code == FilterPassCode::chosen)
        return saturateAvx2 (stage, left, right, n);
#endif
    saturateBaseline (stage, left, right, n);
}

void tubeBlock (const StereoCoefficients& c, float* left, float* right, int n, FilterPassCode code) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx2 && code == FilterPassCode::chosen)
        return tubeAvx2 (c, left, right, n);
#endif
    tubeBaseline (c, left, right, n);
}

void processOversampledFrames (const OutputStage& stage, Float4* frames, int count, FilterPassCode code) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (useAvx2 && code == FilterPassCode::chosen)
        return oversampledOutputAvx2 (stage, frames, count);
#endif
    oversampledOutputBaseline (stage, frames, count);
}
} // namespace vivoravi
