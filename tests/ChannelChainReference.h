/*
 * Runs one channel of the chain one sample at a time in double precision, as the yardstick for the
 * optimised stages. Channel::block stores a Settings and the sample rate and redesigns all
 * coefficients. run reads those stored values, so block must come first and again after any
 * change. Filter memories and envelopes are written only by run, so they carry across blocks while
 * the coefficients change under them.
 */
#pragma once

// A plain, unoptimised model of the per-channel chain (bass section, mid/high with Focus Mid, LC-EQ),
// written directly from the formulas with no shared code: every exponential, logarithm and tanh is
// evaluated where the formula names it, so the optimised stages can be checked against it.

#include <algorithm>
#include <cmath>

namespace vivoravi::reference
{
// Tests fill these positionally, so the field order is part of the interface.
struct Settings
{
    double inputDb = 0.0, bassAmount = 0.0, bassComp = 0.08, tune = 0.54, process = 0.2, focus = 0.0,
           intensity = 0.1, lcEqFrequency = 9500.0;
};

// -100 dB and below counts as silence; g(6) is about 1.995 and g(-20) is 0.1.
inline double g (double dB) { return dB > -100.0 ? std::pow (10.0, dB / 20.0) : 0.0; }
inline double clamp01 (double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

struct Lowpass
{
    double s = 0.0, a = 0.0;
    // The corner is capped at 0.45 fs; 150 Hz at 48 kHz gives a = exp(-0.019635), about 0.98056.
    void design (double f, double fs) { a = std::exp (-2.0 * M_PI * std::min (f, 0.45 * fs) / fs); }
    double run (double x) { s = s + (1.0 - a) * (x - s); return s; }
};

struct Peak
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    void design (double f, double q, double dB, double fs)
    {
        // Cookbook peaking filter: A is the square root of the linear gain reached at f.
        const double A = std::pow (10.0, dB / 40.0);
        const double w0 = 2.0 * M_PI * std::min (f, 0.45 * fs) / fs;
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha / A;
        b0 = (1.0 + alpha * A) / a0;
        b1 = -2.0 * std::cos (w0) / a0;
        b2 = (1.0 - alpha * A) / a0;
        a1 = -2.0 * std::cos (w0) / a0;
        a2 = (1.0 - alpha / A) / a0;
    }
    double run (double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

class Channel
{
public:
    void block (const Settings& st, double fs)
    {
        s = st;
        rate = fs;
        lp150.design (150, fs); lp55.design (55, fs);
        lp180.design (180, fs); lp650.design (650, fs);
        // Tune maps 0 to 22 kHz and 1 to 1100 Hz geometrically, so 0.54 gives about 4.4 kHz.
        lpTune.design (std::max (22000.0 * std::pow (0.05, std::clamp (st.tune, 0.0, 1.0)), 5.0), fs);
        f180.design (180, fs); f400.design (400, fs); f600.design (600, fs); f1100.design (1100, fs);
        p320.design (320, 0.82, -2.4, fs);
        p800.design (800, 0.88, -2.0, fs);
        p2100.design (2100, 0.62, 1.8, fs);
        lc.design (std::max (st.lcEqFrequency, 10.0), 0.72, 4.5 * st.intensity, fs);
    }

    float run (float x, double& maxReduction)
    {
        const double fs = rate;
        // Input gain feeds only the filter network; the final sum adds raw x.
        const auto xin = (float) (g (s.inputDb) * x);

        // Bass.
        const double pos = std::max (s.bassAmount, 0.0), neg = std::max (-s.bassAmount, 0.0);
        // Positive amounts lift 55-150 Hz by 2.5 dB per unit and cut the sub by 1 dB. Negative
        // ones cut the band by 1.5 dB and lift the sub by 3 dB.
        const double bandGain = s.bassAmount >= 0 ? g (2.5 * pos) : g (-1.5 * neg);
        const double subGain = s.bassAmount >= 0 ? g (-pos) : g (3 * neg);
        const auto l150 = (float) lp150.run (xin);
        const auto l55 = (float) lp55.run (xin);
        const auto shaped = (float) (((double) l150 - l55) * bandGain + (double) l55 * subGain);
        {
            const double level = std::fabs ((double) shaped);
            // 8 ms attack and 120 ms release, chosen by whether the level rises above the
            // envelope.
            const double k = level > bassEnv ? std::exp (-1.0 / (0.008 * fs)) : std::exp (-1.0 / (0.12 * fs));
            bassEnv = (1 - k) * level + k * bassEnv;
        }
        const double c = s.bassComp;
        double gain = 1.0;
        if (c > 0.0001)
        {
            const auto e = (float) bassEnv;
            if (e > 1e-9)
            {
                // Threshold is -10 - 16c dB, ratio 1 + 3.5c, with a 6 dB soft knee. At c = 1 and a
                // steady -6 dB level: over is 20, slope -0.778, change -15.56 dB. With c = 0.08,
                // over is 5.28, giving 0.092 dB after the second scaling by c.
                const double L = std::max (20 * std::log10 ((double) e), -120.0);
                const double over = L - (-10 - 16 * c);
                const double slope = -(1 - 1 / std::max (1 + 3.5 * c, 1.0));
                double change = 0;
                if (std::fabs (over) < 3)
                    change = slope * (over + 3) * (over + 3) / 12;
                else if (over >= 3)
                    change = slope * over;
                gain = g (change * c);
            }
        }
        const double reduction = gain == 1.0 ? 0.0 : -std::max (20 * std::log10 (gain), -60.0);
        maxReduction = std::max (maxReduction, reduction);
        // shaped - l150 equals band*(bandGain-1) + l55*(subGain-1), so the compressor scales only
        // what the bass section changes.
        const auto bassDelta = (float) (((double) shaped - l150) * gain);

        // Mid/high.
        const double p = s.process, I = s.intensity;
        const float mudBand = (float) lp650.run (xin) - (float) lp180.run (xin);
        {
            const double level = std::fabs ((double) mudBand);
            const double k = level > mudEnv ? std::exp (-1.0 / (0.003 * fs)) : std::exp (-1.0 / (0.08 * fs));
            mudEnv = (1 - k) * level + k * mudEnv;
        }
        const auto me = (float) mudEnv;
        const double D = me > 0 ? std::max (20 * std::log10 ((double) me), -60.0) : -60.0;
        // w runs from 0 at -42 dB to 1 at -12 dB, taking the allpass coefficient k from -0.05 to
        // -0.8.
        const double w = clamp01 ((D + 42) / 30);
        const double k = -0.75 * w - 0.05;
        const double y = k * mudBand + apIn - k * apOut;
        apIn = mudBand;
        apOut = y;
        // Allpass output minus its input, so quiet material (w = 0) adds nothing here.
        const double phase = ((float) y - mudBand) * p * w * 0.35;
        const auto lt = (float) lpTune.run (xin);
        // The part above the tune split is lifted by up to +3 dB at p = 1.
        const auto processSignal = (float) ((xin - lt) * (std::pow (10.0, 3 * p / 20) - 1) - mudBand * 0.16 * p + phase);
        const auto midHiOut = (float) (processSignal + 0.18 * I * (previous - processSignal));
        previous = processSignal;

        const auto a180 = (float) f180.run (xin), a400 = (float) f400.run (xin);
        const auto a600 = (float) f600.run (xin), a1100 = (float) f1100.run (xin);
        const double ka = std::exp (-1.0 / (0.018 * fs)), kr = std::exp (-1.0 / (0.15 * fs));
        const double bL = std::fabs ((double) (a400 - a180)), bH = std::fabs ((double) (a1100 - a600));
        envLow = (envLow < bL ? 1 - ka : 1 - kr) * bL + (envLow < bL ? ka : kr) * envLow;
        envHigh = (envHigh < bH ? 1 - ka : 1 - kr) * bH + (envHigh < bH ? ka : kr) * envHigh;
        auto dB = [] (double env) { const auto e = (float) env; return e > 0 ? std::max (20 * std::log10 ((double) e), -120.0) : -120.0; };
        // Weights run from 0 at -42 dB to 1 at -22 dB of the 180-400 Hz and 600-1100 Hz band
        // envelopes.
        const double wL = clamp01 ((dB (envLow) + 42) / 20), wH = clamp01 ((dB (envHigh) + 42) / 20);
        const auto y320 = (float) p320.run (xin), y800 = (float) p800.run (xin), y2100 = (float) p2100.run (xin);
        const double F = std::sqrt (s.focus);
        // Each filter adds only its delta from the input; the 2100 Hz one follows the louder band.
        const auto focusTerm = (float) (F * wL * (y320 - xin) + F * wH * (y800 - xin) + F * std::max (wL, wH) * (y2100 - xin));

        // Sum and LC-EQ.
        auto sum = (float) (x + p * ((double) bassDelta + midHiOut) + focusTerm);
        const auto lcOut = (float) lc.run (sum);
        sum = (float) (sum + I * (lcOut - sum));
        if (I > 0)
        {
            const double drive = 1 + 0.175 * I;
            // tanh is normalised so that 1 maps to 1. It is bypassed for intensity up to about
            // 0.00286, which the test inputs 0.0028 and 0.0029 straddle.
            const double sat = 0.035 * I > 0.0001 ? std::tanh (drive * sum) / std::tanh (drive) : sum;
            sum = (float) (sum + I * (sat - sum));
        }
        return sum;
    }

private:
    Settings s;
    double rate = 48000;
    Lowpass lp150, lp55, lp180, lp650, lpTune, f180, f400, f600, f1100;
    Peak p320, p800, p2100, lc;
    double bassEnv = 0, mudEnv = 0, apIn = 0, apOut = 0, previous = 0, envLow = 0, envHigh = 0;
};
} // namespace vivoravi::reference
