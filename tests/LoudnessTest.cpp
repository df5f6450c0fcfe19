// The renderer's loudness meter against the test signals of EBU Tech 3341 (integrated loudness, true peak)
// and Tech 3342 (loudness range) that can be generated: 1 kHz tone steps and fractions-of-fs sines.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "render/Loudness.h"

using vivoravi::render::LoudnessMeter;
using vivoravi::render::Loudness;

namespace
{
constexpr double rate = 48000.0;

struct Segment
{
    double peakDbfs, seconds;
};

/** Stereo 1 kHz tone steps, the same on both channels, fed to the meter one second at a time (without the
    true-peak oversampling, which these cases do not read and which would take most of the time). */
Loudness measureSteps (std::initializer_list<Segment> segments, int channels = 2)
{
    LoudnessMeter meter (channels, rate, LoudnessMeter::Peaks::samplePeak);
    EXPECT_TRUE (meter.isValid());
    juce::AudioBuffer<float> chunk (channels, (int) rate);
    for (const auto& s : segments)
    {
        // 1 kHz at 48 kHz repeats every 48 samples.
        const double amplitude = std::pow (10.0, s.peakDbfs / 20.0);
        float period[48];
        for (int i = 0; i < 48; ++i)
            period[i] = (float) (amplitude * std::sin (2.0 * M_PI * i / 48.0));
        const auto total = (juce::int64) std::llround (s.seconds * rate);
        for (juce::int64 pos = 0; pos < total; pos += chunk.getNumSamples())
        {
            const int n = (int) std::min<juce::int64> (chunk.getNumSamples(), total - pos);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    chunk.setSample (ch, i, period[(pos + i) % 48]);
            meter.add (chunk, 0, n);
        }
    }
    return meter.result();
}
} // namespace

TEST (Loudness, IntegratedLoudnessOfTheTech3341ToneCases)
{
    struct Case
    {
        int number;
        std::initializer_list<Segment> segments;
        double expectedLufs;
    };
    const Case cases[] = {
        { 1, { { -23, 20 } }, -23.0 },
        { 2, { { -33, 20 } }, -33.0 },
        { 3, { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0 },
        { 4, { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0 },
        { 5, { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, -23.0 },
    };
    for (const auto& c : cases)
    {
        const auto l = measureSteps (c.segments);
        EXPECT_NEAR (l.integratedLufs, c.expectedLufs, 0.1) << "case " << c.number;
        std::printf ("Tech 3341 case %d: %.3f LUFS (error %+.3f LU)\n", c.number, l.integratedLufs, l.integratedLufs - c.expectedLufs);
    }
}

TEST (Loudness, LoudnessRangeOfTheTech3342ToneCases)
{
    struct Case
    {
        int number;
        std::initializer_list<Segment> segments;
        double expectedLu;
    };
    const Case cases[] = {
        { 1, { { -20, 20 }, { -30, 20 } }, 10.0 },
        { 2, { { -20, 20 }, { -15, 20 } }, 5.0 },
        { 3, { { -40, 20 }, { -20, 20 } }, 20.0 },
        { 4, { { -50, 20 }, { -35, 20 }, { -20, 20 }, { -35, 20 }, { -50, 20 } }, 15.0 },
    };
    for (const auto& c : cases)
    {
        const auto l = measureSteps (c.segments);
        EXPECT_NEAR (l.rangeLu, c.expectedLu, 1.0) << "case " << c.number;
        std::printf ("Tech 3342 case %d: %.2f LU (error %+.2f LU)\n", c.number, l.rangeLu, l.rangeLu - c.expectedLu);
    }
}

TEST (Loudness, TruePeakOfTheTech3341InterSampleCases)
{
    // Sines at fractions of the sample rate whose samples miss the waveform's peak; case 19 reads about 0 dBFS
    // sample by sample but +3 dBTP. Allowed: +0.2 / -0.4 dB. Each tone fades in over 10 ms: a tone that starts
    // with a jump really does overshoot between the samples of its first period.
    struct Case
    {
        int number;
        double cyclesPerSample, amplitude, phaseDegrees, expectedDbtp;
    };
    const Case cases[] = {
        { 15, 1.0 / 4.0, 0.50, 0.0, -6.0 },
        { 16, 1.0 / 4.0, 0.50, 45.0, -6.0 },
        { 17, 1.0 / 6.0, 0.50, 60.0, -6.0 },
        { 18, 1.0 / 8.0, 0.50, 67.5, -6.0 },
        { 19, 1.0 / 4.0, 1.41, 45.0, 3.0 },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> b (2, (int) rate);
        const int fade = (int) (0.01 * rate);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double ramp = i < fade ? 0.5 - 0.5 * std::cos (M_PI * i / fade) : 1.0;
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, (float) (ramp * c.amplitude * std::sin (2.0 * M_PI * c.cyclesPerSample * i + c.phaseDegrees * M_PI / 180.0)));
        }
        const auto l = vivoravi::render::measureLoudness (b, b.getNumSamples(), rate);
        EXPECT_LE (l.truePeakDbtp, c.expectedDbtp + 0.2) << "case " << c.number;
        EXPECT_GE (l.truePeakDbtp, c.expectedDbtp - 0.4) << "case " << c.number;
        EXPECT_LE (l.samplePeakDbfs, l.truePeakDbtp) << "case " << c.number;
        std::printf ("Tech 3341 case %d: %.2f dBTP (error %+.2f dB)\n", c.number, l.truePeakDbtp, l.truePeakDbtp - c.expectedDbtp);
    }
}

TEST (Loudness, UndefinedFiguresAndMono)
{
    // Silence and material shorter than one 400 ms block have no integrated loudness; a mono file counts
    // as one channel, 3 LU under the same tone on both channels of a stereo file.
    juce::AudioBuffer<float> silence (2, (int) rate);
    silence.clear();
    const auto quiet = vivoravi::render::measureLoudness (silence, silence.getNumSamples(), rate);
    EXPECT_FALSE (quiet.hasIntegrated());
    EXPECT_EQ (quiet.truePeakDbtp, -INFINITY);
    EXPECT_EQ (quiet.rangeLu, 0.0);

    EXPECT_FALSE (measureSteps ({ { -10, 0.3 } }).hasIntegrated());
    EXPECT_NEAR (measureSteps ({ { -23, 5 } }, 1).integratedLufs, -26.01, 0.05);

    EXPECT_FALSE (LoudnessMeter (3, rate).isValid());
    EXPECT_FALSE (LoudnessMeter (2, 0.0).isValid());
}
