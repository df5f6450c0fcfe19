/*
 * Checks the optimised per-channel chain against the plain model, against itself lane by lane and
 * across vector code paths, and through the whole processor. The model comparisons feed identical
 * material to both sides block by block, updating coefficients at each block. The lane tests run a
 * stereo pair beside two single channels that carry their sample in both lanes, and demand
 * bit-equal output. Processor-level tests cover reset and prepareToPlay, controls that cancel, a
 * control switched on mid-stream, and measured gains against closed-form responses.
 */
#include <gtest/gtest.h>
#include "ChannelChainReference.h"
#include "ChannelFilterPass.h"
#include "ResponseHelpers.h"

using namespace vivoravi;
using namespace vivoravi::test;

namespace
{
BlockSettings toBlockSettings (const reference::Settings& r)
{
    BlockSettings s;
    s.inputGain = decibelsToGain (r.inputDb);
    s.bassAmount = r.bassAmount;
    s.bassCompression = r.bassComp;
    // Same tune curve as the model's block, so both sides design the same split. The model's 5 Hz
    // floor never applies, because tune is clamped to 0..1 and the lowest result is 1100 Hz.
    s.tuneFrequency = 22000.0 * std::pow (0.05, std::clamp (r.tune, 0.0, 1.0));
    s.process = r.process;
    s.focus = r.focus;
    s.intensity = r.intensity;
    s.lcEqFrequency = r.lcEqFrequency;
    return s;
}

/** Material that sweeps every detector through its range: a multi-tone with noise rising from -80 dB, loud
    bass bursts, and digital silence. Peaks stay below 0.95. */
float chainMaterial (int i, double rate, juce::Random& rng)
{
    const double t = i / rate;
    // Each 1.2 s cycle holds one second of rising level, then 0.2 s of digital silence.
    const double segment = std::fmod (t, 1.2);
    // Silence returns before the random draw, so the noise depends on which indices are requested
    // and in what order. Comparisons therefore compute x once and feed the same value to both
    // paths.
    if (segment > 1.0)
        return 0.0f;
    // Level climbs from -80 dB at the start of a cycle to 0 dB at its end.
    const double level = std::pow (10.0, (-80.0 + 80.0 * segment) / 20.0);
    const double tones = 0.3 * std::sin (2 * M_PI * 45 * t) + 0.25 * std::sin (2 * M_PI * 330 * t)
                       + 0.2 * std::sin (2 * M_PI * 900 * t) + 0.15 * std::sin (2 * M_PI * 2100 * t)
                       + 0.1 * std::sin (2 * M_PI * 9000 * t);
    // A 70 Hz burst of 0.8 fills the first 50 ms of every 300 ms, independent of the level ramp.
    const double burst = std::fmod (t, 0.3) < 0.05 ? 0.8 * std::sin (2 * M_PI * 70 * t) : 0.0;
    // The worst case is 0.5 * (1.0 of tones + 0.1 of noise + 0.8 of burst) = 0.95.
    return (float) (0.5 * (level * (tones + 0.1 * (rng.nextDouble() * 2 - 1)) + burst));
}

juce::AudioBuffer<float> runProcessor (double rate, const ParamValues& values,
                                       const juce::AudioBuffer<float>& input)
{
    // A fresh processor per call, so each run starts from its initial state; a copy of the input
    // is processed in 512-sample blocks.
    auto p = makeChainProcessor (rate, values);
    auto out = input;
    processInBlocks (*p, out, 512);
    return out;
}

juce::AudioBuffer<float> stereoMaterial (double rate, double seconds, float scale)
{
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    // The fixed seed makes the material repeat between calls. Both channels draw from one
    // generator in turn, and the right channel is offset by 1000 samples and scaled by 0.7.
    juce::Random rng (17);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        b.setSample (0, i, scale * chainMaterial (i, rate, rng));
        b.setSample (1, i, scale * 0.7f * chainMaterial (i + 1000, rate, rng));
    }
    return b;
}

/** processChannelFilterBlock in the code `code` picks. */
void filterBlock (VectorCode code, ChannelPairState& state, const BlockSettings& settings, const float* left,
                  const float* right, float* boostedLeft, float* boostedRight, int n, double& blockMaxGainReductionDb)
{
    // runPass calls the lambda with a value for the chosen code, which becomes
    // processChannelFilterBlock's first argument.
    runPass (code, [&] (auto set) VIVORAVI_INLINE_LAMBDA {
        processChannelFilterBlock (set, state, settings, left, right, boostedLeft, boostedRight, n, blockMaxGainReductionDb);
    });
}

/** Bit-exact comparison of two buffers. */
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // memcmp compares bit patterns, so +0 against -0 counts as a difference. b must have at least
    // a's channels and samples.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (ChannelChain, AgreesWithThePlainModelAtEveryRate)
{
    using S = reference::Settings;
    struct Case { const char* name; S first, second; };
    // Each case plays first for the first half and second after it, so the last case turns every
    // control on mid-run.
    const Case cases[] = {
        { "defaults", S {}, S {} },
        { "all on", S { 0, 0.6, 1.0, 0.54, 1.0, 1.0, 1.0, 9500 }, S { 0, 0.6, 1.0, 0.54, 1.0, 1.0, 1.0, 9500 } },
        { "soft bass, hot input, edges", S { 6, -1.0, 1.0, 0.0, 0.7, 0.3, 0.5, 20000 }, S { -20, 1.0, 0.3, 1.0, 0.35, 0.05, 0.0028, 2000 } },
        { "saturation threshold", S { 0, 0.2, 0.0001, 1.0, 0.1, 0.0, 0.0029, 4000 }, S { 0, -0.3, 0.0002, 0.2, 0.0, 0.6, 0.0, 12000 } },
        { "controls switched on mid-run", S { 0, 0.0, 0.0, 0.54, 0.0, 0.0, 0.0, 9500 }, S { 3, 1.0, 1.0, 0.8, 1.0, 1.0, 1.0, 6000 } },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
        {
            ChannelPairState state;
            state.resetState();
            reference::Channel model;
            juce::Random rng (23);
            // The switch point is rounded down to a block boundary. At 48 kHz, total is 120000 and
            // half is 117 * 512 = 59904.
            const int total = (int) (2.5 * rate), half = total / 2 / 512 * 512;
            double worst = 0.0, gr = 0.0, modelGr = 0.0, worstGr = 0.0;
            for (int start = 0; start < total; start += 512)
            {
                const auto& settings = start < half ? c.first : c.second;
                const auto block = toBlockSettings (settings);
                // Both sides redesign coefficients at every block, even with unchanged settings,
                // so updates between blocks are compared too.
                updateChannelCoefficients (state, block, rate);
                model.block (settings, rate);
                // Gain-reduction maxima restart at each block, so worstGr compares per-block
                // readings.
                gr = modelGr = 0.0;
                for (int i = start; i < std::min (total, start + 512); ++i)
                {
                    const float x = chainMaterial (i, rate, rng);
                    // The optimised pair gets x in both lanes, and its lane 0 is compared with the
                    // model sample by sample as an absolute difference.
                    worst = std::max (worst, std::abs (processChannelSample (state, block, x, x, gr)[0] - model.run (x, modelGr)));
                }
                worstGr = std::max (worstGr, std::abs (gr - modelGr));
            }
            // The output bound of 2e-6 is about -114 dBFS; the gain-reduction readings must agree
            // to 1e-9 dB.
            EXPECT_LT (worst, 2e-6) << c.name << " at " << rate;
            EXPECT_LT (worstGr, 1e-9) << c.name << " at " << rate;
        }
}

TEST (ChannelChain, APairOfChannelsInLanesMatchesTwoSingleChannelsToTheBit)
{
    // A single channel runs with its sample in both lanes: what one lane of a pair gives must not depend on the
    // other lane's signal.
    using S = reference::Settings;
    const S settingsList[] = { S {}, S { 0, 0.6, 1.0, 0.54, 1.0, 1.0, 1.0, 9500 }, S { 6, -1.0, 1.0, 0.0, 0.7, 0.3, 0.5, 20000 },
                               S { -20, 1.0, 0.3, 1.0, 0.35, 0.05, 0.0028, 2000 } };
    for (double rate : { 44100.0, 96000.0 })
        for (const auto& settings : settingsList)
        {
            const auto block = toBlockSettings (settings);
            // Three states built with the same coefficients: one pair and two single channels.
            ChannelPairState pair, left, right;
            updateChannelCoefficients (pair, block, rate);
            updateChannelCoefficients (left, block, rate);
            updateChannelCoefficients (right, block, rate);
            juce::Random rngL (5), rngR (6);
            double grPair = 0.0, grLeft = 0.0, grRight = 0.0;
            for (int i = 0; i < (int) rate; ++i)
            {
                // Different material in each lane: the right one lags and is louder, so the detectors differ.
                const float xl = chainMaterial (i, rate, rngL);
                // Offset by 9000 samples and scaled by 1.8, so peaks reach about 1.71 and the
                // right lane's detectors see other levels.
                const float xr = 1.8f * chainMaterial (i + 9000, rate, rngR);
                const Double2 y = processChannelSample (pair, block, xl, xr, grPair);
                // ASSERT stops at the first mismatch and reports its sample index.
                ASSERT_EQ (y[0], processChannelSample (left, block, xl, xl, grLeft)[0]) << i << " at " << rate;
                ASSERT_EQ (y[1], processChannelSample (right, block, xr, xr, grRight)[1]) << i << " at " << rate;
            }
            // The pair's reading must be the larger of the two single channels' maxima.
            EXPECT_EQ (grPair, std::max (grLeft, grRight));
        }
}

TEST (ChannelChain, BlockPassesMatchTwoSingleChannelsToTheBit)
{
    // The processor's path: the chain up to the LC-EQ boost in passes over chunks, with several sample pairs at
    // a time in the level pass (the chosen code, the AVX2 code where the CPU has it, and the baseline code), in
    // blocks that cross the chunk boundaries; against each channel on its own, a block of one sample at a time.
    using S = reference::Settings;
    const S settingsList[] = { S {}, S { 0, 0.6, 1.0, 0.54, 1.0, 1.0, 1.0, 9500 }, S { 6, -1.0, 1.0, 0.0, 0.7, 0.3, 0.5, 20000 } };
    for (auto code : { VectorCode::chosen, VectorCode::avx2, VectorCode::baseline })
        for (double rate : { 44100.0, 96000.0 })
            for (const auto& settings : settingsList)
            {
                const auto block = toBlockSettings (settings);
                ChannelPairState pair, left, right;
                updateChannelCoefficients (pair, block, rate);
                updateChannelCoefficients (left, block, rate);
                updateChannelCoefficients (right, block, rate);
                juce::Random rngL (5), rngR (6);
                double grPair = 0.0, grLeft = 0.0, grRight = 0.0;
                // A block of 100 samples, so its edges fall at varying offsets in the chunk
                // pattern.
                constexpr int blockSize = 100;
                float inL[blockSize], inR[blockSize], outL[blockSize], outR[blockSize];
                // Half a second per combination of code, rate and settings.
                for (int start = 0; start < (int) rate / 2; start += blockSize)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        inL[i] = chainMaterial (start + i, rate, rngL);
                        inR[i] = 1.8f * chainMaterial (start + i + 9000, rate, rngR);
                    }
                    // The pair under test runs the whole block in the code being checked.
                    filterBlock (code, pair, block, inL, inR, outL, outR, blockSize, grPair);
                    for (int i = 0; i < blockSize; ++i)
                    {
                        float l[2], r[2];
                        // Each single channel gets its sample in both lanes, one sample per call,
                        // on the chosen code. Lane 0 of left and lane 1 of right are compared.
                        filterBlock (VectorCode::chosen, left, block, inL + i, inL + i, &l[0], &l[1], 1, grLeft);
                        filterBlock (VectorCode::chosen, right, block, inR + i, inR + i, &r[0], &r[1], 1, grRight);
                        ASSERT_EQ (outL[i], l[0]) << start + i << " at " << rate;
                        ASSERT_EQ (outR[i], r[1]) << start + i << " at " << rate;
                    }
                }
                EXPECT_EQ (grPair, std::max (grLeft, grRight));
            }
}

TEST (ChannelChain, BlockSaturationAndTubeMatchTheTwoLaneStepsToTheBit)
{
    // Two sample pairs per vector, an odd count leaving the last pair to the two-lane code; values from silence
    // and signed zeros to far beyond the tanh's saturation.
    juce::Random rng (11);
    for (auto code : { VectorCode::chosen, VectorCode::avx2, VectorCode::baseline })
        for (double intensity : { 0.0, 0.001, 1.0 })
            for (double width : { 0.12, 1.0 })
            {
                BlockSettings s;
                s.intensity = intensity;
                s.width = width;
                LcEqStageT<Double2> stage;
                // The stage is designed at 48 kHz with only intensity and width set; every other
                // BlockSettings field keeps its default.
                stage.updateCoefficients (s, 48000.0);
                const auto c = makeStereoCoefficients (s);

                // With two pairs per vector, 128 vectors cover 256 samples, and sample 256 goes
                // through the two-lane path.
                constexpr int n = 257;
                float left[n], right[n];
                for (int i = 0; i < n; ++i)
                {
                    // Every 7th sample is scaled to 30, far into tanh saturation; other multiples
                    // of 5 are scaled to 1e-6. Index 0 takes the 30 branch.
                    const float scale = i % 7 == 0 ? 30.0f : (i % 5 == 0 ? 1.0e-6f : 1.0f);
                    left[i] = scale * (rng.nextFloat() * 2.0f - 1.0f);
                    right[i] = scale * (rng.nextFloat() * 2.0f - 1.0f);
                }
                // Fixed probes at samples 2 and 3: +0 against -0, and 25 against -700.
                left[2] = 0.0f;
                right[2] = -0.0f;
                left[3] = 25.0f;
                right[3] = -700.0f;

                float expectedLeft[n], expectedRight[n];
                // The expected result comes from the two-lane steps, rounded to float between
                // saturate and tube, because the block passes hand float buffers from one to the
                // next in place.
                for (int i = 0; i < n; ++i)
                {
                    const Double2 y = stage.saturate (Double2 { left[i], right[i] });
                    const Double2 t = c.tube (Double2 { (float) y[0], (float) y[1] });
                    expectedLeft[i] = (float) t[0];
                    expectedRight[i] = (float) t[1];
                }

                // Both block passes run in place, saturate before tube, in the code being tested.
                runPass (code, [&] (auto) VIVORAVI_INLINE_LAMBDA {
                    saturateBlock (stage, left, right, n);
                    tubeBlock (c, left, right, n);
                });
                // memcmp demands bit-equality, including the sign of zero.
                EXPECT_EQ (std::memcmp (left, expectedLeft, sizeof (left)), 0) << intensity << " " << width;
                EXPECT_EQ (std::memcmp (right, expectedRight, sizeof (right)), 0) << intensity << " " << width;
            }
}

TEST (ChannelChain, ResetZeroesEveryStateButKeepsCoefficients)
{
    BlockSettings s = toBlockSettings ({ 0, 0.6, 1.0, 0.7, 1.0, 1.0, 1.0, 7000 });
    ChannelPairState used, fresh;
    updateChannelCoefficients (used, s, 48000.0);
    juce::Random rng (4);
    double gr = 0.0;
    // One second of use loads every filter and detector with state.
    for (int i = 0; i < 48000; ++i)
        processChannelSample (used, s, chainMaterial (i, 48000.0, rng), chainMaterial (i + 300, 48000.0, rng), gr);

    // After reset, used must behave like fresh, which has only had its coefficients set. Equality
    // from the first sample shows that reset cleared all state and kept the coefficients.
    used.resetState();
    updateChannelCoefficients (fresh, s, 48000.0);
    for (int i = 0; i < 48000; ++i)
    {
        // The generator continues from the first loop, so this material differs from what the
        // state saw before; gr is shared and left unchecked.
        const float x = chainMaterial (i + 7000, 48000.0, rng), y = chainMaterial (i + 9000, 48000.0, rng);
        const Double2 a = processChannelSample (used, s, x, y, gr), b = processChannelSample (fresh, s, x, y, gr);
        ASSERT_EQ (a[0], b[0]) << i;
        ASSERT_EQ (a[1], b[1]) << i;
    }
}

TEST (ChannelChain, PrepareToPlayStartsFromSilence)
{
    const auto input = stereoMaterial (48000.0, 1.0, 1.0f);
    auto p = makeChainProcessor (48000.0, { { "bassamount", 60 }, { "basscomp", 100 }, { "clarity", 100 }, { "midfocus", 100 }, { "air", 100 } });
    auto first = input;
    processInBlocks (*p, first, 512);
    // prepareToPlay in between must return the processor to where construction left it, so the
    // second pass is bit-identical.
    p->prepareToPlay (48000.0, 512);
    auto second = input;
    processInBlocks (*p, second, 512);
    EXPECT_TRUE (identical (first, second));
}

TEST (ChannelChain, ControlsThatAddNothing)
{
    // Each pair differs only in controls whose effect the other controls (or the material) cancel exactly.
    using P = ParamValues;
    struct Case { const char* name; P a, b; float level; };
    // In the first case, every extra control sits behind Process 0. The last case plays at 0.005,
    // peaking near 0.00475 or -46.5 dBFS, under the -42 dB floor of the focus weights.
    const Case cases[] = {
        { "Process 0 removes Bass Sound, Bass Comp and Mid-Hi Tune",
          P { { "clarity", 0 }, { "air", 30 } },
          P { { "clarity", 0 }, { "air", 30 }, { "bassamount", 100 }, { "basscomp", 100 }, { "clarityfreq", 1 } }, 1.0f },
        { "Bass Sound 0 makes Bass Comp inaudible",
          P { { "clarity", 100 }, { "midfocus", 50 }, { "air", 50 }, { "basscomp", 0 } },
          P { { "clarity", 100 }, { "midfocus", 50 }, { "air", 50 }, { "basscomp", 100 } }, 1.0f },
        { "Bass Comp 0.01 is off",
          P { { "clarity", 100 }, { "bassamount", -100 }, { "basscomp", 0 } },
          P { { "clarity", 100 }, { "bassamount", -100 }, { "basscomp", 0.01f } }, 1.0f },
        { "Focus Mid on material below -42 dBFS",
          P { { "clarity", 20 }, { "air", 10 }, { "midfocus", 0 } },
          P { { "clarity", 20 }, { "air", 10 }, { "midfocus", 100 } }, 0.005f },
    };
    for (double rate : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            const auto input = stereoMaterial (rate, 1.5, c.level);
            EXPECT_TRUE (identical (runProcessor (rate, c.a, input), runProcessor (rate, c.b, input))) << c.name << " at " << rate;
        }

        // Process, Focus Mid and Intensity at 0: the raw input comes through whatever the other chain controls,
        // including the input gain (it feeds only the filter network).
        const auto input = stereoMaterial (rate, 1.5, 1.0f);
        auto p = makeChainProcessor (rate, { { "bassamount", -100 }, { "basscomp", 100 }, { "clarityfreq", 1 }, { "input", 6 } });
        auto out = input;
        processInBlocks (*p, out, 512);
        // The output is delayed by the processor's latency, so output sample i is compared with
        // input sample i - latency.
        const int latency = p->getLatencySamples();
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < out.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (out.getSample (ch, i) - input.getSample (ch, i - latency)));
        // 1e-7 is about -140 dB, so any leak of the filter network or the input gain into the
        // output would exceed it.
        EXPECT_LT (worst, 1e-7) << rate;
    }
}

TEST (ChannelChain, ControlsSwitchedOnMidStreamFindLiveFilterState)
{
    // The filters and detectors of a control run while it is at 0, so turning it on at a block boundary gives
    // exactly what a processor that had it on all along gives from then on.
    struct Case { const char* id; float off, on; };
    for (const auto& c : { Case { "midfocus", 0, 100 }, Case { "clarity", 0, 100 }, Case { "basscomp", 0, 100 } })
    {
        const double rate = 48000.0;
        const auto input = stereoMaterial (rate, 2.0, 1.0f);
        auto late = makeChainProcessor (rate, { { "bassamount", 60 }, { "clarity", 60 }, { c.id, c.off } });
        auto always = makeChainProcessor (rate, { { "bassamount", 60 }, { "clarity", 60 }, { c.id, c.on } });
        // The switch falls on a block boundary after 51200 samples.
        const int switchAt = 512 * 100;
        auto a = input, b = input;
        // These buffers point into a and b, so processing them writes the head of each in place.
        juce::AudioBuffer<float> headA (a.getArrayOfWritePointers(), 2, switchAt), headB (b.getArrayOfWritePointers(), 2, switchAt);
        processInBlocks (*late, headA, 512);
        processInBlocks (*always, headB, 512);
        // Only late changes, between its head and its tail.
        setParam (*late, c.id, c.on);
        float* tailA[] = { a.getWritePointer (0) + switchAt, a.getWritePointer (1) + switchAt };
        float* tailB[] = { b.getWritePointer (0) + switchAt, b.getWritePointer (1) + switchAt };
        juce::AudioBuffer<float> restA (tailA, 2, a.getNumSamples() - switchAt), restB (tailB, 2, b.getNumSamples() - switchAt);
        processInBlocks (*late, restA, 512);
        processInBlocks (*always, restB, 512);

        // The first latency samples of the tail still come from input before the switch, where
        // late had the control off, so they are left out.
        const int latency = late->getLatencySamples();
        juce::AudioBuffer<float> afterA (2, restA.getNumSamples() - latency), afterB (2, restB.getNumSamples() - latency);
        for (int ch = 0; ch < 2; ++ch)
        {
            afterA.copyFrom (ch, 0, restA, ch, latency, afterA.getNumSamples());
            afterB.copyFrom (ch, 0, restB, ch, latency, afterB.getNumSamples());
        }
        EXPECT_TRUE (identical (afterA, afterB)) << c.id;
    }
}

TEST (ChannelChain, QuietResponseOfBassAndMidHiOnTheOutput)
{
    // At -50 dBFS every weight is 0 and the chain is linear:
    // H = 1 + p [(L150 - L55)(band - 1) + L55 (sub - 1)] + p [(10^(3p/20) - 1)(1 - Ltune) - 0.16 p (L650 - L180)],
    // with the filter network fed through the input gain.
    struct Case { float bass, process, tune, inputDb; };
    const Case cases[] = { { 100, 100, 0.0f, 0 }, { -100, 100, 0.54f, 0 }, { 0, 100, 1.0f, 0 }, { 40, 20, 0.54f, 0 }, { 0, 100, 1.0f, 6 } };
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
            for (double f : { 10.0, 80.0, 330.0, 2500.0, 12000.0, 19845.0 })
            {
                auto p = makeChainProcessor (rate, { { "bassamount", c.bass }, { "clarity", c.process }, { "clarityfreq", c.tune }, { "input", c.inputDb } });
                // Expected gains are rebuilt from the formula above. For a = 0.4, band is
                // 10^(1/20) and sub is 10^(-0.4/20).
                const double pr = c.process / 100.0, a = c.bass / 100.0, g = std::pow (10.0, c.inputDb / 20.0);
                const double band = a >= 0 ? std::pow (10.0, 2.5 * a / 20) : std::pow (10.0, 1.5 * a / 20);
                const double sub = a >= 0 ? std::pow (10.0, -a / 20) : std::pow (10.0, -3.0 * a / 20);
                // The split is capped at 0.45 rate like the model's Lowpass. Tune 0 at 44.1 kHz
                // gives 19845 Hz, one of the probe frequencies.
                const double split = std::min (22000.0 * std::pow (0.05, (double) c.tune), 0.45 * rate);
                auto L = [&] (double fc) { return onePoleResponse (fc, f, rate); };
                const Complex h = 1.0 + g * pr * ((L (150) - L (55)) * (band - 1.0) + L (55) * (sub - 1.0))
                                  + g * pr * ((std::pow (10.0, 3 * pr / 20) - 1.0) * (1.0 - L (split)) - 0.16 * pr * (L (650) - L (180)));
                // 0.00316 is the -50 dBFS test amplitude; the measured gain must sit within 0.003
                // dB of |H|.
                EXPECT_NEAR (processorGainDb (*p, rate, f, 0.00316, 0.5, 0.25), toDb (std::abs (h)), 0.003)
                    << c.bass << " " << c.process << " " << c.tune << " " << c.inputDb << " at " << rate << ", " << f;
            }
}

TEST (ChannelChain, ShelfApproachesThreeDecibelsFarAboveTheSplitAtProcess100)
{
    // Mid-Hi Tune 1 (1100 Hz split): far above the split the lift tends to 1 + p (10^(3p/20) - 1), +3 dB at
    // Process 100 and +0.12 dB at 20. The one-pole split only falls away well below Nyquist, so this is
    // measured at 20 kHz at the high rates, where it still falls 0.05 to 0.11 dB short (the exact response
    // at every rate is checked above).
    struct Case { float process; double expectedDb, tolerance; };
    for (double rate : { 96000.0, 192000.0 })
        for (const auto& c : { Case { 100, 3.0, 0.12 }, Case { 20, 0.123, 0.01 } })
        {
            // Expected values: p = 1 gives 10^(3/20), or +3 dB. p = 0.2 gives 1 + 0.2 *
            // (10^(0.6/20) - 1) = 1.0143, or +0.123 dB.
            auto p = makeChainProcessor (rate, { { "clarity", c.process }, { "clarityfreq", 1 } });
            EXPECT_NEAR (processorGainDb (*p, rate, 20000.0, 0.00316, 0.3, 0.2), c.expectedDb, c.tolerance) << rate << " " << c.process;
        }
}

TEST (ChannelChain, FocusMidOnLoudMaterialAddsTheThreeFilterDeltas)
{
    // With both bands well above -22 dBFS the weights are 1 and the channel is
    // 1 + (P320 - 1) + (P800 - 1) + (P2100 - 1): the deltas of the -2.4, -2.0 and +1.8 dB filters in parallel,
    // which overlap to about -2.9 dB at 320 Hz, -1.76 dB at 800 Hz and +1.42 dB at 2.1 kHz.
    struct Case { double f, approxDb; };
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : { Case { 320.0, -2.906 }, Case { 800.0, -1.76 }, Case { 2100.0, 1.42 } })
        {
            // Focus 100 gives a square-root factor of 1, and amplitude 0.7 keeps both band weights
            // at 1.
            auto p = makeChainProcessor (rate, { { "midfocus", 100 } });
            const Complex h = 1.0 + (peakingResponse (320, 0.82, -2.4, c.f, rate) - 1.0)
                              + (peakingResponse (800, 0.88, -2.0, c.f, rate) - 1.0)
                              + (peakingResponse (2100, 0.62, 1.8, c.f, rate) - 1.0);
            const double measured = processorGainDb (*p, rate, c.f, 0.7, 0.5, 0.25);
            EXPECT_NEAR (measured, toDb (std::abs (h)), 0.005) << rate << " " << c.f;
            EXPECT_NEAR (measured, c.approxDb, 0.01) << rate << " " << c.f;
        }
}

TEST (ChannelChain, LcEqBoostAndCoilSaturationOnTheOutput)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        struct Case { float intensity; double boostDb, quietLiftDb; };
        for (const auto& c : { Case { 100, 4.5, 3.06 }, Case { 10, 0.046, 0.28 } })
        {
            auto p = makeChainProcessor (rate, { { "air", c.intensity }, { "airfreq", 9500 } });
            // Measured at 0.0001 amplitude, where the saturation is near-linear, so centre minus
            // below is the LC-EQ boost alone. Intensity 10 gives 1 + 0.1 * (10^(0.45/20) - 1), or
            // 0.046 dB.
            const double centre = processorGainDb (*p, rate, 9500.0, 0.0001, 0.2, 0.2);
            // Each measurement starts from a reset processor.
            p->prepareToPlay (rate, 512);
            const double below = processorGainDb (*p, rate, 30.0, 0.0001, 0.2, 0.2);
            EXPECT_NEAR (centre - below, c.boostDb, 0.003) << rate << " " << c.intensity;
            p->prepareToPlay (rate, 512);
            // At 30 Hz the boost is negligible, and the lift is the normalised tanh's small-signal
            // gain drive / tanh(drive). At intensity 100 that is 1.175 / 0.8258 = 1.423, or +3.06
            // dB.
            EXPECT_NEAR (processorGainDb (*p, rate, 30.0, 0.01, 0.2, 0.2), c.quietLiftDb, 0.01) << rate << " " << c.intensity;
        }
    }
}

TEST (ChannelChain, BassCompressorFeedsTheGainReductionReading)
{
    // A constant -6 dB level on the bass detector at Bass Comp 100 reads 15.56 dB; 0.01 reads nothing.
    struct Case { float comp; double expectedDb; };
    // Traced through the model's compressor, comp 100 puts the threshold at -26 dB, so over is 20
    // and slope -0.778, giving 15.556 dB. Comp 8 gives over 5.28 and 0.0924 dB after the second
    // scaling by c. 0.01 maps to 0.0001, which does not exceed the cut-off.
    for (const auto& c : { Case { 100, 15.556 }, Case { 8, 0.0924 }, Case { 0.01f, 0.0 } })
    {
        auto p = makeChainProcessor (48000.0, { { "basscomp", c.comp }, { "clarity", 100 } });
        juce::AudioBuffer<float> dc (2, 48000);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (dc.getWritePointer (ch), (float) std::pow (10.0, -6.0 / 20.0), dc.getNumSamples());
        processInBlocks (*p, dc, 512);
        EXPECT_NEAR (p->bassGainReductionDb.load(), c.expectedDb, 0.002) << c.comp;
    }
}
