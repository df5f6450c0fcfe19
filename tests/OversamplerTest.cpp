// The 4x oversampler: the code chosen for this CPU (paired chains in eight lanes where it has AVX2, both stages of
// the way down in one loop) and the portable code must give the same samples to the bit, up and down, over
// sub-blocks of any length; and the chosen code must give the samples of the framework's oversampler it follows.

#include <gtest/gtest.h>

#include "OversamplerDesign.h"
#include "engine/oversampler_design.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using vivoravi::Float4;
using vivoravi::Oversampler4x;

TEST (Oversampler, ChosenAndPortableCodeAgreeToTheBit)
{
    constexpr int maxBlock = 512;
    const auto design = vivoravi::designOversampler();
    Oversampler4x chosen (design, Oversampler4x::Code::chosen), baseline (design, Oversampler4x::Code::baseline);
    chosen.prepare (maxBlock);
    baseline.prepare (maxBlock);
    EXPECT_EQ (chosen.getLatencyInSamples(), baseline.getLatencyInSamples());
    EXPECT_TRUE (chosen.runsDownInOneLoop());
    EXPECT_FALSE (baseline.runsDownInOneLoop());

    std::mt19937 random (5);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    std::vector<float> input[4];
    std::vector<float> left[2], right[2];
    long differences = 0, checked = 0;
    float outputPeak = 0.0f;

    // Lengths that cross the unrolled and the partial iterations; near-silent stretches reach the state snapping.
    for (int m : { 1, 7, 64, 512, 3, 511, 128, 2, 300, 64 })
    {
        const float scale = m == 128 ? 1.0e-9f : 1.0f;
        for (auto& channel : input)
        {
            channel.resize ((size_t) m);
            for (auto& x : channel)
                x = scale * level (random);
        }

        Oversampler4x* both[] = { &chosen, &baseline };
        const Float4* up[2];
        for (int k = 0; k < 2; ++k)
            up[k] = both[k]->processUp (input[0].data(), input[1].data(), input[2].data(), input[3].data(), m);
        for (int i = 0; i < 4 * m; ++i)
        {
            differences += std::memcmp (&up[0][i], &up[1][i], sizeof (Float4)) != 0;
            ++checked;
        }

        for (int k = 0; k < 2; ++k)
        {
            left[k].assign ((size_t) m, 0.0f);
            right[k].assign ((size_t) m, 0.0f);
            both[k]->processDown (left[k].data(), right[k].data(), m);
        }
        EXPECT_EQ (std::memcmp (left[0].data(), left[1].data(), sizeof (float) * (size_t) m), 0) << m;
        EXPECT_EQ (std::memcmp (right[0].data(), right[1].data(), sizeof (float) * (size_t) m), 0) << m;
        for (float x : left[0])
            outputPeak = std::max (outputPeak, std::abs (x));
    }

    EXPECT_EQ (differences, 0) << "of " << checked << " upsampled frames";
    EXPECT_GT (outputPeak, 0.1f) << "the comparison ran on a real signal";
}

// Our oversampler against the framework's juce::dsp::Oversampling, set up as the processor's output pass uses
// it: four channels, two 2x stages of the half-band polyphase IIR design at maximum quality, whole-sample
// latency. Up, nothing done at 4x, and down again must give the same samples to the bit: the upsampled frames
// of all four channels and the way down of the first two, with the flush-to-zero mode the engine runs under
// and without it.
TEST (Oversampler, MatchesTheFrameworksOversamplingToTheBit)
{
    constexpr int maxBlock = 512;
    enum class Signal { noise, silence, nearDenormal, fullScale };
    struct Chunk
    {
        int length;
        Signal signal;
    };
    // Odd and even lengths, the largest block, one-sample blocks; tiny levels reach the filters' state snapping
    // and the subnormal range.
    const Chunk chunks[] = { { 512, Signal::noise }, { 7, Signal::noise }, { 333, Signal::fullScale },
                             { 1, Signal::noise }, { 200, Signal::silence }, { 511, Signal::nearDenormal },
                             { 64, Signal::noise }, { 3, Signal::nearDenormal }, { 300, Signal::silence },
                             { 129, Signal::fullScale }, { 1, Signal::fullScale }, { 250, Signal::noise } };

    for (const bool flushDenormals : { true, false })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        Oversampler4x ours (vivoravi::designOversampler());
        ours.prepare (maxBlock);
        juce::dsp::Oversampling<float> theirs (4, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        theirs.initProcessing (maxBlock);
        EXPECT_EQ (ours.getLatencyInSamples(), theirs.getLatencyInSamples());

        std::mt19937 random (11);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        juce::AudioBuffer<float> input (4, maxBlock);
        std::vector<float> left, right;
        long upDifferences = 0, downDifferences = 0, downSamples = 0;
        float outputPeak = 0.0f;
        for (const auto& chunk : chunks)
        {
            const int m = chunk.length;
            for (int ch = 0; ch < 4; ++ch)
            {
                float* x = input.getWritePointer (ch);
                for (int i = 0; i < m; ++i)
                {
                    const float u = uniform (random);
                    switch (chunk.signal)
                    {
                        case Signal::noise: x[i] = 0.5f * u; break;
                        case Signal::silence: x[i] = 0.0f; break;
                        case Signal::nearDenormal: x[i] = (ch < 2 ? 1.0e-38f : 3.0e-9f) * u; break;
                        case Signal::fullScale: x[i] = u < 0.0f ? -1.0f : 1.0f; break;
                    }
                }
            }

            const Float4* up = ours.processUp (input.getReadPointer (0), input.getReadPointer (1),
                                               input.getReadPointer (2), input.getReadPointer (3), m);
            juce::dsp::AudioBlock<float> block (input.getArrayOfWritePointers(), 4, (size_t) m);
            auto upBlock = theirs.processSamplesUp (block);
            ASSERT_EQ (upBlock.getNumSamples(), (size_t) (4 * m));
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 4 * m; ++i)
                    upDifferences += std::memcmp (&up[i][ch], upBlock.getChannelPointer ((size_t) ch) + i, sizeof (float)) != 0;

            left.assign ((size_t) m, 0.0f);
            right.assign ((size_t) m, 0.0f);
            ours.processDown (left.data(), right.data(), m);
            theirs.processSamplesDown (block);
            for (int i = 0; i < m; ++i)
                downDifferences += (std::memcmp (&left[(size_t) i], input.getReadPointer (0) + i, sizeof (float)) != 0)
                                   + (std::memcmp (&right[(size_t) i], input.getReadPointer (1) + i, sizeof (float)) != 0);
            downSamples += 2 * m;
            for (float x : left)
                outputPeak = std::max (outputPeak, std::abs (x));
        }

        const char* mode = flushDenormals ? "with flush-to-zero" : "without flush-to-zero";
        EXPECT_EQ (upDifferences, 0) << mode;
        EXPECT_EQ (downDifferences, 0) << "of " << downSamples << " samples, " << mode;
        EXPECT_GT (outputPeak, 0.5f) << "the comparison ran on a real signal";
    }
}

// The engine driver (tests/engine) runs without the framework, from a copy of the design as numbers; it must be
// the plug-in's design to the bit, or the driver's renders would not be the plug-in's.
TEST (Oversampler, DriverDesignIsThePluginsDesign)
{
    const auto ours = vivoravi::designOversampler();
    const auto copy = vivoravi::driver::oversamplerDesign();
    const std::pair<const std::vector<float>*, const std::vector<float>*> stages[] = {
        { &ours.firstUp, &copy.firstUp }, { &ours.firstDown, &copy.firstDown },
        { &ours.secondUp, &copy.secondUp }, { &ours.secondDown, &copy.secondDown } };
    bool same = std::memcmp (&ours.uncompensatedLatency, &copy.uncompensatedLatency, sizeof (float)) == 0;
    for (const auto& [a, b] : stages)
        same = same && a->size() == b->size() && std::memcmp (a->data(), b->data(), sizeof (float) * a->size()) == 0;

    // On a difference, the lines that tests/engine/oversampler_design.h should hold.
    std::string lines;
    char number[32];
    const char* names[] = { "firstUp", "firstDown", "secondUp", "secondDown" };
    for (size_t k = 0; k < 4; ++k)
    {
        lines += std::string ("    design.") + names[k] + " = {";
        for (float c : *stages[k].first)
        {
            std::snprintf (number, sizeof (number), " %af,", (double) c);
            lines += number;
        }
        lines += " };\n";
    }
    std::snprintf (number, sizeof (number), "%af", (double) ours.uncompensatedLatency);
    lines += std::string ("    design.uncompensatedLatency = ") + number + ";\n";
    EXPECT_TRUE (same) << "the plug-in's design is:\n" << lines;
}
