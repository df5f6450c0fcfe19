#include "ChannelChain.h"

namespace vivoravi
{
namespace
{
// Four lanes hold the left and right channels of two filters that share an input: the first filter in lanes 0 and
// 1, the second in lanes 2 and 3.
VIVORAVI_INLINE Double4 join (Double2 low, Double2 high) noexcept { return Double4 { low[0], low[1], high[0], high[1] }; }
VIVORAVI_INLINE Double2 lowHalf (Double4 v) noexcept { return Double2 { v[0], v[1] }; }
VIVORAVI_INLINE Double2 highHalf (Double4 v) noexcept { return Double2 { v[2], v[3] }; }

/** The coefficients of two detectors side by side, each in the two lanes of its filter. */
DetectorLanes<Double4> joinDetectors (const DetectorCoefficients& low, const DetectorCoefficients& high) noexcept
{
    return { join (splat<Double2> (low.k[1]), splat<Double2> (high.k[1])),
             join (splat<Double2> (low.k[0]), splat<Double2> (high.k[0])),
             join (splat<Double2> (low.oneMinusK[1]), splat<Double2> (high.oneMinusK[1])),
             join (splat<Double2> (low.oneMinusK[0]), splat<Double2> (high.oneMinusK[0])) };
}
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
            return OnePoleLowpassT<Double4> { join (a.state, b.state), join (a.step, b.step) };
        };
        auto unpair = [] (const OnePoleLowpassT<Double4>& w, OnePoleLowpassT<Double2>& a, OnePoleLowpassT<Double2>& b)
        {
            a.state = lowHalf (w.state);
            b.state = highHalf (w.state);
        };

        // Pairs: the first operand of each difference with the second's partner in the same lanes.
        OnePoleLowpassT<Double4> mud650Bass150 = pair (mh.mudLowpass650, bass.lowpass150);
        OnePoleLowpassT<Double4> mud180Bass55 = pair (mh.mudLowpass180, bass.lowpass55);
        OnePoleLowpassT<Double4> focus400Focus1100 = pair (mh.focusLowpass400, mh.focusLowpass1100);
        OnePoleLowpassT<Double4> focus180Focus600 = pair (mh.focusLowpass180, mh.focusLowpass600);
        OnePoleLowpassT<Double2> tuneLowpass = mh.tuneLowpass;

        BiquadT<Double4> peaks;
        peaks.b0 = join (mh.peak320.b0, mh.peak800.b0);
        peaks.b1 = join (mh.peak320.b1, mh.peak800.b1);
        peaks.b2 = join (mh.peak320.b2, mh.peak800.b2);
        peaks.a1 = join (mh.peak320.a1, mh.peak800.a1);
        peaks.a2 = join (mh.peak320.a2, mh.peak800.a2);
        peaks.s1 = join (mh.peak320.s1, mh.peak800.s1);
        peaks.s2 = join (mh.peak320.s2, mh.peak800.s2);
        BiquadT<Double2> peak2100 = mh.peak2100;

        const DetectorLanes<Double4> mudAndBass = joinDetectors (mh.mudDetector, bass.detector);
        const DetectorLanes<Double4> focus = joinDetectors (mh.focusDetector, mh.focusDetector);
        Double4 mudBassEnvelope = join (mh.mudEnvelope, bass.bassEnvelope);
        Double4 focusEnvelope = join (mh.focusEnvelopeLow, mh.focusEnvelopeHigh);

        const double inputGain = settings.inputGain;

        for (int i = 0; i < n; ++i)
        {
            auto& b = bands[i];
            const Double2 xin = roundToFloat (inputGain * Double2 { left[i], right[i] });
            const Double4 xin4 = join (xin, xin);

            const Double4 lp650lp150 = roundToFloat (mud650Bass150.process (xin4));
            const Double4 lp180lp55 = roundToFloat (mud180Bass55.process (xin4));
            const Double4 f400f1100 = roundToFloat (focus400Focus1100.process (xin4));
            const Double4 f180f600 = roundToFloat (focus180Focus600.process (xin4));
            const Double2 lpTune = tuneLowpass.process (xin);

            const Double2 lp150 = highHalf (lp650lp150);
            const Double2 mudBand = bandBetween (lowHalf (lp650lp150), lowHalf (lp180lp55));
            const Double2 shaped = bass.shape (lp150, highHalf (lp180lp55));
            mudBassEnvelope = mudAndBass.step (mudBassEnvelope, join (magnitude (mudBand), magnitude (shaped)));
            const Double4 mudBassLevel = roundToFloat (mudBassEnvelope);

            focusEnvelope = focus.step (focusEnvelope, magnitude (bandBetween (f400f1100, f180f600)));
            const Double4 focusLevel = roundToFloat (focusEnvelope);

            const Double4 y320y800 = roundToFloat (peaks.process (xin4));
            const Double2 y2100 = roundToFloat (peak2100.process (xin));

            b.xin = xin;
            b.lp150 = lp150;
            b.shaped = shaped;
            b.bassLevel = highHalf (mudBassLevel);
            b.midHigh.mudBand = mudBand;
            b.midHigh.mudLevel = lowHalf (mudBassLevel);
            b.midHigh.lpTune = roundToFloat (lpTune);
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
        mh.tuneLowpass = tuneLowpass;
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

namespace
{
void runPortable (ChannelPairState& state, const BlockSettings& settings, const float* left, const float* right, int n,
                  ChannelPassBands* bands) noexcept
{
    InputFilterPass::run (state, settings, left, right, n, bands);
}

#if VIVORAVI_HAS_AVX2
VIVORAVI_AVX2 void runAvx2 (ChannelPairState& state, const BlockSettings& settings, const float* left,
                            const float* right, int n, ChannelPassBands* bands) noexcept
{
    InputFilterPass::run (state, settings, left, right, n, bands);
}
#endif
} // namespace

void runInputFilterPass (ChannelPairState& state, const BlockSettings& settings, const float* left, const float* right,
                         int n, ChannelPassBands* bands, VectorCode code) noexcept
{
#if VIVORAVI_HAS_AVX2
    if (runsAvx2 (code))
        return runAvx2 (state, settings, left, right, n, bands);
#endif
    runPortable (state, settings, left, right, n, bands);
}
} // namespace vivoravi
