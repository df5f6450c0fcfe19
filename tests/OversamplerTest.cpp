// The 4x oversampler's inner loops: the code chosen for this CPU (paired chains in eight lanes where it has
// AVX2, both stages of the way down in one loop) and the portable code must give the same samples to the bit, up
// and down, over sub-blocks of any length.

#include <gtest/gtest.h>

#include "Oversampler4x.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using vivoravi::Float4;
using vivoravi::Oversampler4x;

TEST (Oversampler, ChosenAndPortableCodeAgreeToTheBit)
{
    constexpr int maxBlock = 512;
    Oversampler4x chosen (Oversampler4x::Code::chosen), baseline (Oversampler4x::Code::baseline);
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
