// The 4x oversampler against the framework's oversampler it follows, to the bit, in every instruction set the
// engine runs it in, with the design's chain lengths (both stages of the way down in one loop) and with shorter
// ones (the general loops, the stages one after the other).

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
using vivoravi::VectorCode;

namespace
{
/** Our oversampler against the framework's juce::dsp::Oversampling, set up as the processor's output pass uses
    it: four channels, two 2x stages of the half-band polyphase IIR design at the given quality, whole-sample
    latency; ours runs in the instruction set `code` picks. Up, nothing done at 4x, and down again must give the
    same samples to the bit: the upsampled frames of all four channels and the way down of the first two. */
void expectTheFrameworksSamples (bool maxQuality, VectorCode code, const std::string& mode)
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

    Oversampler4x ours (vivoravi::designOversampler (maxQuality));
    ours.prepare (maxBlock);
    // The plug-in's design runs its way down in one loop, the shorter chains stage after stage.
    EXPECT_EQ (ours.runsDownInOneLoop(), maxQuality) << mode;
    juce::dsp::Oversampling<float> theirs (4, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, maxQuality, true);
    theirs.initProcessing (maxBlock);
    EXPECT_EQ (ours.getLatencyInSamples(), theirs.getLatencyInSamples()) << mode;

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

        const Float4* up = nullptr;
        vivoravi::runPass (code, [&] (auto set) VIVORAVI_INLINE_LAMBDA {
            up = ours.processUp (set, input.getReadPointer (0), input.getReadPointer (1), input.getReadPointer (2),
                                 input.getReadPointer (3), m);
        });
        juce::dsp::AudioBlock<float> block (input.getArrayOfWritePointers(), 4, (size_t) m);
        auto upBlock = theirs.processSamplesUp (block);
        ASSERT_EQ (upBlock.getNumSamples(), (size_t) (4 * m));
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 4 * m; ++i)
                upDifferences += std::memcmp (&up[i][ch], upBlock.getChannelPointer ((size_t) ch) + i, sizeof (float)) != 0;

        left.assign ((size_t) m, 0.0f);
        right.assign ((size_t) m, 0.0f);
        vivoravi::runPass (code, [&] (auto set) VIVORAVI_INLINE_LAMBDA { ours.processDown (set, left.data(), right.data(), m); });
        theirs.processSamplesDown (block);
        for (int i = 0; i < m; ++i)
            downDifferences += (std::memcmp (&left[(size_t) i], input.getReadPointer (0) + i, sizeof (float)) != 0)
                               + (std::memcmp (&right[(size_t) i], input.getReadPointer (1) + i, sizeof (float)) != 0);
        downSamples += 2 * m;
        for (float x : left)
            outputPeak = std::max (outputPeak, std::abs (x));
    }

    EXPECT_EQ (upDifferences, 0) << mode;
    EXPECT_EQ (downDifferences, 0) << "of " << downSamples << " samples, " << mode;
    EXPECT_GT (outputPeak, 0.5f) << "the comparison ran on a real signal, " << mode;
}
} // namespace

// At maximum quality (the plug-in's design) and at the framework's other quality, in the code chosen for this
// CPU, the AVX2 code and the portable code, with the flush-to-zero mode the engine runs under and without it.
TEST (Oversampler, MatchesTheFrameworksOversamplingToTheBit)
{
    for (const bool maxQuality : { true, false })
        for (const auto code : { VectorCode::chosen, VectorCode::avx2, VectorCode::baseline })
            for (const bool flushDenormals : { true, false })
            {
                std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
                if (flushDenormals)
                    noDenormals = std::make_unique<juce::ScopedNoDenormals>();
                expectTheFrameworksSamples (maxQuality, code,
                                            std::string (maxQuality ? "maximum quality" : "other quality") + ", code "
                                                + std::to_string ((int) code)
                                                + (flushDenormals ? ", with flush-to-zero" : ", without flush-to-zero"));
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
