/*
 * Times the 4x oversampler's up and down passes on fixed noise, reported per base-rate frame, for
 * both the CPU-chosen vector code and the portable code. Each benchmark builds an
 * OversamplerFixture from its argument, which prepares the oversampler for 64-sample blocks and
 * fills four channels. The down benchmark runs one up pass first, so the down pass has oversampled
 * data to reduce.
 */
#include <benchmark/benchmark.h>
#include "OversamplerDesign.h"

#include <random>
#include <vector>

namespace
{
// The oversampler's two halves on one 64-sample sub-block of four channels (the engine's sub-block size),
// reported per base-rate frame; argument 0 runs the code chosen for this CPU, 1 the portable code.
struct OversamplerFixture
{
    static constexpr int m = 64;
    vivoravi::Oversampler4x oversampler { vivoravi::designOversampler() };
    vivoravi::VectorCode code;
    std::vector<float> channels[4];

    // Argument 0 selects VectorCode::chosen and any other value selects baseline; seed 99 gives
    // every run the same samples.
    explicit OversamplerFixture (const benchmark::State& state)
        : code (state.range (0) == 0 ? vivoravi::VectorCode::chosen : vivoravi::VectorCode::baseline)
    {
        oversampler.prepare (m);
        std::mt19937 rng (99);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (auto& c : channels)
        {
            c.resize ((size_t) m);
            for (auto& x : c)
                x = dist (rng);
        }
    }
};

void BM_OversamplerUp (benchmark::State& state)
{
    OversamplerFixture f (state);
    for (auto _ : state)
        vivoravi::runPass (f.code, [&] (auto set) VIVORAVI_INLINE_LAMBDA {
            benchmark::DoNotOptimize (f.oversampler.processUp (set, f.channels[0].data(), f.channels[1].data(),
                                                               f.channels[2].data(), f.channels[3].data(), f.m));
        });
    // Items are base-rate frames, 64 per iteration, so the reported rate is frames per second at
    // the input rate.
    state.SetItemsProcessed ((int64_t) state.iterations() * f.m);
}

void BM_OversamplerDown (benchmark::State& state)
{
    OversamplerFixture f (state);
    // processDown takes only the two output pointers, so it works on what the oversampler holds
    // from an up pass; this one runs untimed.
    vivoravi::runPass (f.code, [&] (auto set) VIVORAVI_INLINE_LAMBDA {
        f.oversampler.processUp (set, f.channels[0].data(), f.channels[1].data(), f.channels[2].data(), f.channels[3].data(), f.m);
    });
    std::vector<float> left ((size_t) f.m), right ((size_t) f.m);
    for (auto _ : state)
    {
        vivoravi::runPass (f.code, [&] (auto set) VIVORAVI_INLINE_LAMBDA { f.oversampler.processDown (set, left.data(), right.data(), f.m); });
        benchmark::DoNotOptimize (left.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * f.m);
}
} // namespace

BENCHMARK (BM_OversamplerUp)->Arg (0)->Arg (1);
BENCHMARK (BM_OversamplerDown)->Arg (0)->Arg (1);

