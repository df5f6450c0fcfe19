#include <gtest/gtest.h>
#include "TestHelpers.h"

#include <map>
#include <random>

using namespace vivoravi::test;

namespace
{
using Settings = std::map<std::string, float>;

Settings toMap (const GentleSettings& g)
{
    Settings m;
    for (const auto& field : GentleSettings::fields)
        m[field.id()] = g.*field.value;
    return m;
}

/** Feeds the signal block by block from its start until the capture is no longer running. */
AnalysisState feedUntilFinished (KarvoSonicAudioProcessor& p, juce::AudioBuffer<float>& signal, int blockSize)
{
    vivoravi::test::processInBlocks (p, signal, blockSize,
                                     [&p] { return p.getAnalysisState() != AnalysisState::running; });
    return p.getAnalysisState();
}

struct Outcome
{
    AnalysisState state = AnalysisState::idle;
    Settings settings;
};

/** A complete capture of `signal` (channels as given) at the given rate and duration. */
Outcome analyse (juce::AudioBuffer<float> signal, double rate, int seconds = 2, int blockSize = 512)
{
    auto p = makeProcessor (signal.getNumChannels(), rate, blockSize);
    p->aiAnalysisDurationSeconds = seconds;
    p->requestAnalysis();
    Outcome o;
    o.state = feedUntilFinished (*p, signal, blockSize);
    GentleSettings g;
    if (p->takeAnalysisResult (g))
        o.settings = toMap (g);
    return o;
}

juce::AudioBuffer<float> gaussianNoise (int channels, int length, double sigma, unsigned seed, bool identical)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> normal (0.0, sigma);
    juce::AudioBuffer<float> b (channels, length);
    for (int i = 0; i < length; ++i)
    {
        const float v = (float) normal (rng);
        b.setSample (0, i, v);
        for (int ch = 1; ch < channels; ++ch)
            b.setSample (ch, i, identical ? v : (float) normal (rng));
    }
    return b;
}

void expectSettings (const Settings& actual, const Settings& expected, const char* label)
{
    for (const auto& [id, value] : expected)
    {
        ASSERT_TRUE (actual.count (id)) << label << ": " << id;
        EXPECT_NEAR (actual.at (id), value, 1e-6) << label << ": " << id;
    }
}
} // namespace

TEST (Analysis, BandCoefficientsAndCountsFollowTheSampleRateAndDuration)
{
    // Band corners 150, 600, 3500, 10000 Hz, each limited to 0.45 fs: c = exp(-2 pi min(0.45 fs, f) / fs).
    // At 22050 Hz the 10 kHz corner becomes 9922.5 Hz; at 8000 Hz it becomes 3600 Hz (c = exp(-2 pi 0.45) = 0.0592,
    // where the unlimited corner would give exp(-2 pi 1.25) = 0.00039).
    struct Case { double rate; int seconds; juce::int64 pairs; double topCornerHz; };
    for (auto c : { Case { 48000.0, 2, 96000, 10000.0 }, Case { 44100.0, 8, 352800, 10000.0 },
                    Case { 22050.0, 1, 22050, 9922.5 }, Case { 8000.0, 1, 8000, 3600.0 } })
    {
        SCOPED_TRACE (c.rate);
        auto p = makeProcessor (2, c.rate, 512);
        const double cornersHz[4] = { 150.0, 600.0, 3500.0, c.topCornerHz };
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (p->getAnalysisBandCoefficient (k), std::exp (-2.0 * juce::MathConstants<double>::pi * cornersHz[k] / c.rate),
                         1.0e-15) << "band " << k;

        p->aiAnalysisDurationSeconds = c.seconds;
        p->requestAnalysis();
        EXPECT_EQ (p->getAnalysisState(), AnalysisState::running);

        // One sample short of the target: still running, progress just below 1.
        auto signal = makeTestSignal (2, (int) c.pairs + 1000, c.rate, 0.5f);
        juce::AudioBuffer<float> head (signal.getArrayOfWritePointers(), 2, (int) c.pairs - 1);
        processInBlocks (*p, head, 512);
        EXPECT_EQ (p->getAnalysisTargetSamples(), c.pairs);
        EXPECT_EQ (p->getAnalysisSampleCount(), c.pairs - 1);
        EXPECT_EQ (p->getAnalysisState(), AnalysisState::running);
        EXPECT_NEAR (p->getAnalysisProgress(), (double) (c.pairs - 1) / (double) c.pairs, 1e-6);

        // The last pair arrives inside a longer block: the capture stops exactly at the target.
        juce::AudioBuffer<float> tail (signal.getArrayOfWritePointers(), 2, 700);
        juce::MidiBuffer midi;
        p->processBlock (tail, midi);
        EXPECT_EQ (p->getAnalysisSampleCount(), c.pairs);
        EXPECT_EQ (p->getAnalysisState(), AnalysisState::done);
        EXPECT_EQ (p->getAnalysisProgress(), 1.0f);
        EXPECT_FALSE (p->isAnalysisArmed());

        // Nothing more is counted afterwards.
        p->processBlock (tail, midi);
        EXPECT_EQ (p->getAnalysisSampleCount(), c.pairs);
    }
}

TEST (Analysis, ProgressIsPublishedPerBlock)
{
    auto p = makeProcessor (2, 48000.0, 480);
    p->requestAnalysis();
    auto signal = makeTestSignal (2, 480 * 50, 48000.0, 0.5f);
    juce::MidiBuffer midi;
    for (int b = 1; b <= 50; ++b)
    {
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, 480);
        p->processBlock (view, midi);
        ASSERT_FLOAT_EQ (p->getAnalysisProgress(), (float) (b * 480 / 96000.0)) << b;
    }
}

TEST (Analysis, WhiteNoiseGivesTheExpectedGentleSettings)
{
    // Gaussian noise, standard deviation 0.1, identical in both channels, 48 kHz: p0 ~ 0.02, p4 ~ 0.27.
    const auto o = analyse (gaussianNoise (2, 96000, 0.1, 11, true), 48000.0);
    ASSERT_EQ (o.state, AnalysisState::done);
    expectSettings (o.settings, { { "bassamount", -14 }, { "clarityfreq", 0.72f }, { "clarity", 0 }, { "airfreq", 8000 },
                                  { "air", 0 }, { "width", 0 }, { "monobass", 100 }, { "monobasson", 0 }, { "input", 0 },
                                  { "drive", 0 }, { "harmonicsamount", 0 }, { "outputdrive", 0 } },
                    "white noise");
    // Gaussian peaks over 96000 draws reach about 4.4 sigma: crest ~12.9 dB, so (12.9 - 8.5) x 1.5 ~ 6.6.
    EXPECT_GT (o.settings.at ("basscomp"), 4.0f);
    EXPECT_LT (o.settings.at ("basscomp"), 9.0f);
}

TEST (Analysis, MonoAndIdenticalChannelsGiveTheSameNarrowResult)
{
    auto stereo = makeTestSignal (2, 96000, 48000.0, 0.5f);
    stereo.copyFrom (1, 0, stereo, 0, 0, 96000);
    juce::AudioBuffer<float> mono (1, 96000);
    mono.copyFrom (0, 0, stereo, 0, 0, 96000);

    const auto a = analyse (stereo, 48000.0);
    const auto b = analyse (mono, 48000.0);
    ASSERT_EQ (a.state, AnalysisState::done);
    ASSERT_EQ (b.state, AnalysisState::done);
    EXPECT_EQ (a.settings, b.settings);
    EXPECT_EQ (a.settings.at ("width"), 0.0f);      // r = 1 but no side energy
    EXPECT_EQ (a.settings.at ("monobasson"), 0.0f);
}

TEST (Analysis, StereoPictureDecidesWidthAndMonoMaker)
{
    const int n = 96000;
    const double rate = 48000.0;
    const auto common = gaussianNoise (1, n, 0.1, 21, false);
    const auto other = gaussianNoise (2, n, 0.1, 22, false);
    const auto lowTone = makeSine (1, n, rate, 60.0, 0.08f); // side share ~0.24, r ~ 0.5
    const auto highTone = makeSine (1, n, rate, 3000.0, 0.08f);

    struct Case { const char* name; std::function<void (float&, float&, int)> make; float width, monoMaker; };
    const Case cases[] = {
        // Unrelated channels: r ~ 0, large side share.
        { "independent", [&] (float& l, float& r, int i) { l = other.getSample (0, i); r = other.getSample (1, i); }, 5, 0 },
        // Mostly common content with a little independent noise: r ~ 0.92, side share ~ 0.04.
        { "slightly wide", [&] (float& l, float& r, int i) {
              l = common.getSample (0, i) + 0.3f * other.getSample (0, i);
              r = common.getSample (0, i) + 0.3f * other.getSample (1, i); }, 12, 0 },
        // Opposite polarity: r = -1.
        { "opposite", [&] (float& l, float& r, int i) { l = common.getSample (0, i); r = -l; }, 0, 0 },
        // The stereo difference is a 60 Hz tone: all of the side sits in the lowest band.
        { "low side", [&] (float& l, float& r, int i) {
              l = common.getSample (0, i) + lowTone.getSample (0, i);
              r = common.getSample (0, i) - lowTone.getSample (0, i); }, 5, 1 },
        // The same at 3 kHz: hardly any low side.
        { "high side", [&] (float& l, float& r, int i) {
              l = common.getSample (0, i) + highTone.getSample (0, i);
              r = common.getSample (0, i) - highTone.getSample (0, i); }, 5, 0 },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
        {
            float l, r;
            c.make (l, r, i);
            b.setSample (0, i, l);
            b.setSample (1, i, r);
        }
        const auto o = analyse (b, rate);
        ASSERT_EQ (o.state, AnalysisState::done) << c.name;
        expectSettings (o.settings, { { "width", c.width }, { "monobasson", c.monoMaker } }, c.name);
    }
}

TEST (Analysis, SpectralBalanceDrivesBassAndTopEnd)
{
    const double rate = 48000.0;
    // A 50 Hz tone: nearly all energy below 150 Hz (p0 > 0.38), nothing above 10 kHz (p4 < 0.08),
    // little between 600 and 10000 Hz, so Process and Intensity go to their upper limits.
    const auto bass = analyse (makeSine (2, 96000, rate, 50.0, 0.5f), rate);
    ASSERT_EQ (bass.state, AnalysisState::done);
    expectSettings (bass.settings, { { "bassamount", 14 }, { "clarityfreq", 0.52f }, { "airfreq", 10500 },
                                     { "clarity", 12 }, { "air", 7 } }, "bass tone");
    // A pure sine has a crest factor of 3 dB: no bass compression.
    EXPECT_EQ (bass.settings.at ("basscomp"), 0.0f);

    // A 1 kHz tone: in the 600..3500 Hz band; bass share p0 small.
    const auto mid = analyse (makeSine (2, 96000, rate, 1000.0, 0.5f), rate);
    ASSERT_EQ (mid.state, AnalysisState::done);
    expectSettings (mid.settings, { { "bassamount", -14 }, { "airfreq", 10500 }, { "clarityfreq", 0.52f } }, "mid tone");
    EXPECT_LT (mid.settings.at ("clarity"), 1.0f); // p2 well above 0.27 pulls Process to 0
}

TEST (Analysis, ClippedInputCompletesButLeavesTheToneControlsAlone)
{
    // Noise at sigma 0.5 hard-clipped to +-1: about 4.6 % of the pairs sit at full scale.
    auto noise = gaussianNoise (2, 96000, 0.5, 5, true);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::clip (noise.getWritePointer (ch), noise.getReadPointer (ch), -1.0f, 1.0f, 96000);
    const auto clipped = analyse (noise, 48000.0);
    ASSERT_EQ (clipped.state, AnalysisState::done);
    expectSettings (clipped.settings, { { "bassamount", 0 }, { "basscomp", 0 }, { "clarity", 0 }, { "air", 0 },
                                        { "monobass", 100 } }, "clipped");

    // The same noise scaled under full scale is clean: the bass contour comes back.
    noise.applyGain (0.5f);
    const auto clean = analyse (noise, 48000.0);
    ASSERT_EQ (clean.state, AnalysisState::done);
    EXPECT_EQ (clean.settings.at ("bassamount"), -14.0f);
}

TEST (Analysis, SilenceAndNearSilenceFail)
{
    struct Case { const char* name; float level; };
    for (auto c : { Case { "silence", 0.0f }, Case { "near silence", 0.0015f } })
    {
        auto p = makeProcessor (2, 48000.0, 512);
        p->requestAnalysis();
        auto signal = makeSine (2, 96000, 48000.0, 1000.0, c.level * std::sqrt (2.0f)); // rms = level
        EXPECT_EQ (feedUntilFinished (*p, signal, 512), AnalysisState::failed) << c.name;
        EXPECT_EQ (p->getAnalysisProgress(), 1.0f);
        GentleSettings g;
        EXPECT_FALSE (p->takeAnalysisResult (g));
        EXPECT_EQ (p->getAnalysisState(), AnalysisState::failed); // stays until the next request
    }
    // Just above the rms limit the capture succeeds.
    EXPECT_EQ (analyse (makeSine (2, 96000, 48000.0, 1000.0, 0.0025f * std::sqrt (2.0f)), 48000.0).state, AnalysisState::done);
}

TEST (Analysis, RequestDuringACaptureRestartsItFromZero)
{
    auto p = makeProcessor (2, 48000.0, 512);
    auto signal = makeTestSignal (2, 96000 * 2, 48000.0, 0.5f);
    p->requestAnalysis();
    juce::AudioBuffer<float> first (signal.getArrayOfWritePointers(), 2, 512 * 100);
    processInBlocks (*p, first, 512);
    EXPECT_EQ (p->getAnalysisSampleCount(), 51200);

    p->requestAnalysis();
    EXPECT_EQ (p->getAnalysisProgress(), 0.0f);
    juce::AudioBuffer<float> one (signal.getArrayOfWritePointers(), 2, 512);
    juce::MidiBuffer midi;
    p->processBlock (one, midi);
    EXPECT_EQ (p->getAnalysisSampleCount(), 512);

    // It completes a full duration after the restart, not after the first request.
    juce::AudioBuffer<float> rest (signal.getArrayOfWritePointers(), 2, 96000 - 512 - 1);
    processInBlocks (*p, rest, 512);
    EXPECT_EQ (p->getAnalysisState(), AnalysisState::running);
    juce::AudioBuffer<float> last (signal.getArrayOfWritePointers(), 2, 1);
    p->processBlock (last, midi);
    EXPECT_EQ (p->getAnalysisState(), AnalysisState::done);
}

TEST (Analysis, EmptyBlocksDelayTheStart)
{
    auto p = makeProcessor (2, 48000.0, 512);
    p->requestAnalysis();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 512);
    for (int i = 0; i < 5; ++i)
    {
        p->processBlock (empty, midi);
        p->processBlock (noChannels, midi);
    }
    EXPECT_EQ (p->getAnalysisSampleCount(), 0);
    EXPECT_FALSE (p->isAnalysisArmed());
    EXPECT_EQ (p->getAnalysisState(), AnalysisState::running);

    auto signal = makeTestSignal (2, 300, 48000.0, 0.5f);
    p->processBlock (signal, midi);
    EXPECT_TRUE (p->isAnalysisArmed());
    EXPECT_EQ (p->getAnalysisSampleCount(), 300);
    EXPECT_EQ (p->getAnalysisTargetSamples(), 96000);
}

TEST (Analysis, CancelStopsTheCaptureAndNothingIsPublished)
{
    auto p = makeProcessor (2, 48000.0, 512);
    auto signal = makeTestSignal (2, 96000 * 2, 48000.0, 0.5f);
    p->requestAnalysis();
    juce::AudioBuffer<float> head (signal.getArrayOfWritePointers(), 2, 96000 - 10);
    processInBlocks (*p, head, 512);
    p->cancelAnalysis();
    EXPECT_EQ (p->getAnalysisState(), AnalysisState::idle);
    EXPECT_EQ (p->getAnalysisProgress(), 0.0f);

    processInBlocks (*p, signal, 512); // far more than the target
    EXPECT_FALSE (p->isAnalysisArmed());
    EXPECT_EQ (p->getAnalysisSampleCount(), 96000 - 10);
    EXPECT_EQ (p->getAnalysisState(), AnalysisState::idle);
    EXPECT_EQ (p->getAnalysisProgress(), 0.0f);
    GentleSettings g;
    EXPECT_FALSE (p->takeAnalysisResult (g));
}

TEST (Analysis, ACaptureCompletingAfterACancelAndReArmIsDiscarded)
{
    // The interleaving the threads can produce, in one thread: the audio thread has started the capture's last
    // block (no new request yet), the message thread cancels and re-arms, then the capture completes.
    for (bool reArm : { true, false })
    {
        SCOPED_TRACE (reArm ? "cancel and re-arm" : "cancel");
        auto p = makeProcessor (2, 48000.0, 512);
        p->aiAnalysisDurationSeconds = 1;
        p->requestAnalysis();
        auto signal = makeTestSignal (2, 48000 * 3, 48000.0, 0.5f);
        juce::AudioBuffer<float> head (signal.getArrayOfWritePointers(), 2, 48000 - 1);
        processInBlocks (*p, head, 512);
        ASSERT_EQ (p->getAnalysisSampleCount(), 48000 - 1);

        p->cancelAnalysis();
        if (reArm)
            p->requestAnalysis();
        p->analyzeAISample (signal.getSample (0, 48000 - 1), signal.getSample (1, 48000 - 1)); // completes the old capture
        GentleSettings g;
        EXPECT_FALSE (p->takeAnalysisResult (g));
        EXPECT_EQ (p->getAnalysisState(), reArm ? AnalysisState::running : AnalysisState::idle);
        EXPECT_EQ (p->getAnalysisProgress(), 0.0f);

        // The re-armed capture starts at the next block and runs its full length; a cancelled one stays idle.
        juce::AudioBuffer<float> rest (signal.getArrayOfWritePointers(), 2, 48000 - 1);
        processInBlocks (*p, rest, 512);
        EXPECT_EQ (p->getAnalysisState(), reArm ? AnalysisState::running : AnalysisState::idle);
        juce::AudioBuffer<float> last (signal.getArrayOfWritePointers(), 2, 1);
        juce::MidiBuffer midi;
        p->processBlock (last, midi);
        EXPECT_EQ (p->getAnalysisState(), reArm ? AnalysisState::done : AnalysisState::idle);
        EXPECT_EQ (p->takeAnalysisResult (g), reArm);
    }
}

TEST (Analysis, ResultIsTakenOnceAndResetsTheProgress)
{
    auto p = makeProcessor (2, 48000.0, 512);
    p->requestAnalysis();
    auto signal = makeTestSignal (2, 96000, 48000.0, 0.5f);
    ASSERT_EQ (feedUntilFinished (*p, signal, 512), AnalysisState::done);

    GentleSettings g;
    for (const auto& field : GentleSettings::fields)
        g.*field.value = -999.0f;
    ASSERT_TRUE (p->takeAnalysisResult (g));
    EXPECT_EQ (p->getAnalysisState(), AnalysisState::idle);
    EXPECT_EQ (p->getAnalysisProgress(), 0.0f);
    EXPECT_EQ (g.monoBass, 100.0f);
    for (const auto& field : GentleSettings::fields)
        EXPECT_NE (g.*field.value, -999.0f) << field.id();
    EXPECT_FALSE (p->takeAnalysisResult (g));
}

TEST (Analysis, TapSeesTheRawInputWhateverTheSettingsAndBypass)
{
    const auto signal = makeTestSignal (2, 96000, 48000.0, 0.4f, 99);
    const auto plain = analyse (signal, 48000.0);
    ASSERT_EQ (plain.state, AnalysisState::done);

    for (bool bypass : { false, true })
    {
        auto p = makeProcessor (2, 48000.0, 512);
        for (auto [id, v] : std::initializer_list<std::pair<const char*, float>> {
                 { "input", 6 }, { "clarity", 100 }, { "width", 100 }, { "monobassolo", 1 }, { "output", -12 },
                 { "bypass", bypass ? 1.0f : 0.0f } })
            setParam (*p, id, v);
        p->requestAnalysis();
        auto copy = signal;
        ASSERT_EQ (feedUntilFinished (*p, copy, 512), AnalysisState::done);
        GentleSettings g;
        ASSERT_TRUE (p->takeAnalysisResult (g));
        EXPECT_EQ (toMap (g), plain.settings) << "bypass " << bypass;
    }
}

TEST (AnalysisRules, SlopesAndThresholdsBetweenTheClamps)
{
    // A clean capture's measures away from every threshold: bassamount 0 (0.16 <= p0 <= 0.38), basscomp 0
    // (crest under 8.5 dB), clarity (0.27 - 0.27) x 45 + (0.2 - 0.2) x 18 = 0, air (0.18 - 0.18) x 45 = 0,
    // width 5 (r > -0.15, side ratio 0.3 >= 0.005, not narrow), Mono Maker off. Each case changes a few measures
    // and names one setting with the value the rule gives.
    AnalysisMeasures base;
    base.crestDb = 6.0;
    base.p0 = 0.25;
    base.p2 = 0.27;
    base.p3 = 0.2;
    base.p4 = 0.18;
    base.correlation = 0.5;
    base.sideRatio = 0.3;
    base.lowSideRatio = 0.0;
    base.clipRate = 0.0;
    expectSettings (toMap (gentleSettingsFor (base)), { { "bassamount", 0 }, { "basscomp", 0 }, { "clarityfreq", 0.52f }, { "clarity", 0 },
                                                        { "airfreq", 8000 }, { "air", 0 }, { "width", 5 }, { "monobass", 100 },
                                                        { "monobasson", 0 } }, "base");

    struct Case { const char* id; std::function<void (AnalysisMeasures&)> change; float expected; };
    const Case cases[] = {
        // basscomp = (crestDb - 8.5) x 1.5 above 8.5 dB, limited to 0..12, none when clipped.
        { "basscomp", [] (auto& m) { m.crestDb = 9.0; }, 0.75f },             // (9 - 8.5) x 1.5
        { "basscomp", [] (auto& m) { m.crestDb = 12.0; }, 5.25f },            // (12 - 8.5) x 1.5
        { "basscomp", [] (auto& m) { m.crestDb = 16.0; }, 11.25f },           // (16 - 8.5) x 1.5
        { "basscomp", [] (auto& m) { m.crestDb = 17.0; }, 12.0f },            // 12.75, limited to 12
        { "basscomp", [] (auto& m) { m.crestDb = 8.5; }, 0.0f },              // not above 8.5
        { "basscomp", [] (auto& m) { m.crestDb = 12.0; m.clipRate = 0.002; }, 5.25f }, // 0.2 % clipped is still clean
        { "basscomp", [] (auto& m) { m.crestDb = 12.0; m.clipRate = 0.0021; }, 0.0f },
        // clarity = (0.27 - p2) x 45 + (0.2 - p3) x 18, limited to 0..12, 0 when clipped.
        { "clarity", [] (auto& m) { m.p2 = 0.17; }, 4.5f },                   // 0.1 x 45 + 0
        { "clarity", [] (auto& m) { m.p3 = 0.05; }, 2.7f },                   // 0 + 0.15 x 18
        { "clarity", [] (auto& m) { m.p2 = 0.2; m.p3 = 0.15; }, 4.05f },      // 0.07 x 45 + 0.05 x 18 = 3.15 + 0.9
        { "clarity", [] (auto& m) { m.p2 = 0.3; m.p3 = 0.1; }, 0.45f },       // -0.03 x 45 + 0.1 x 18 = -1.35 + 1.8
        { "clarity", [] (auto& m) { m.p2 = 0.3; m.p3 = 0.2; }, 0.0f },        // -1.35, limited to 0
        { "clarity", [] (auto& m) { m.p2 = 0.0; m.p3 = 0.0; }, 12.0f },       // 12.15 + 3.6 = 15.75, limited to 12
        { "clarity", [] (auto& m) { m.p2 = 0.2; m.p3 = 0.15; m.clipRate = 0.003; }, 0.0f },
        // air = (0.18 - p4) x 45, limited to 0..7, 0 when clipped; airfreq 10500 below p4 = 0.08.
        { "air", [] (auto& m) { m.p4 = 0.1; }, 3.6f },                        // 0.08 x 45
        { "air", [] (auto& m) { m.p4 = 0.05; }, 5.85f },                      // 0.13 x 45
        { "air", [] (auto& m) { m.p4 = 0.02; }, 7.0f },                       // 7.2, limited to 7
        { "air", [] (auto& m) { m.p4 = 0.2; }, 0.0f },                        // -0.9, limited to 0
        { "air", [] (auto& m) { m.p4 = 0.1; m.clipRate = 0.003; }, 0.0f },
        { "airfreq", [] (auto& m) { m.p4 = 0.079; }, 10500.0f },
        { "airfreq", [] (auto& m) { m.p4 = 0.081; }, 8000.0f },
        { "clarityfreq", [] (auto& m) { m.p4 = 0.239; }, 0.52f },
        { "clarityfreq", [] (auto& m) { m.p4 = 0.241; }, 0.72f },
        // bassamount: -14 below p0 = 0.16, +14 above 0.38, 0 between and when clipped.
        { "bassamount", [] (auto& m) { m.p0 = 0.159; }, -14.0f },
        { "bassamount", [] (auto& m) { m.p0 = 0.161; }, 0.0f },
        { "bassamount", [] (auto& m) { m.p0 = 0.379; }, 0.0f },
        { "bassamount", [] (auto& m) { m.p0 = 0.381; }, 14.0f },
        { "bassamount", [] (auto& m) { m.p0 = 0.381; m.clipRate = 0.003; }, 0.0f },
        // width: 0 below r = -0.15 or side ratio 0.005; 12 when side ratio < 0.15 and r > 0.8; else 5.
        { "width", [] (auto& m) { m.correlation = -0.16; }, 0.0f },
        { "width", [] (auto& m) { m.correlation = -0.14; }, 5.0f },
        { "width", [] (auto& m) { m.sideRatio = 0.0049; }, 0.0f },
        { "width", [] (auto& m) { m.sideRatio = 0.006; m.correlation = 0.9; }, 12.0f },
        { "width", [] (auto& m) { m.sideRatio = 0.149; m.correlation = 0.81; }, 12.0f },
        { "width", [] (auto& m) { m.sideRatio = 0.151; m.correlation = 0.81; }, 5.0f },
        { "width", [] (auto& m) { m.sideRatio = 0.1; m.correlation = 0.79; }, 5.0f },
        // Mono Maker on above a low side ratio of 0.04.
        { "monobasson", [] (auto& m) { m.lowSideRatio = 0.041; }, 1.0f },
        { "monobasson", [] (auto& m) { m.lowSideRatio = 0.039; }, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto m = base;
        c.change (m);
        const auto settings = toMap (gentleSettingsFor (m));
        EXPECT_NEAR (settings.at (c.id), c.expected, 1.0e-5) << c.id << " case " << (&c - cases);
    }
}

TEST (AnalysisRules, CrestFactorOfAPulseTrainSetsTheBassCompressorOnItsSlope)
{
    // Pulses of 0.5 every 16th sample on both channels: peak 0.5, rms sqrt (0.25 / 16) = 0.125, crest 4, that is
    // 20 log10 (4) = 12.04 dB, so basscomp = (12.04 - 8.5) x 1.5 = 5.31. Nothing clips (0.5 < 0.999).
    juce::AudioBuffer<float> pulses (2, 96000);
    pulses.clear();
    for (int i = 0; i < 96000; i += 16)
        for (int ch = 0; ch < 2; ++ch)
            pulses.setSample (ch, i, 0.5f);
    const auto o = analyse (pulses, 48000.0);
    ASSERT_EQ (o.state, AnalysisState::done);
    EXPECT_NEAR (o.settings.at ("basscomp"), (20.0 * std::log10 (4.0) - 8.5) * 1.5, 1.0e-4);
}
