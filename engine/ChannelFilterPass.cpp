#include "ChannelChain.h"

namespace vivoravi
{
namespace
{
/** The first pass of processChannelFilterBlock: every filter and detector fed by the input, for n sample pairs,
    by the sections' own filter steps. Their filter states are copied into locals for the loop (so the stores of
    the bands cannot make the compiler reload them) and handed back at the end. */
VIVORAVI_INLINE void inputFilterPass (ChannelPairState& state, const BlockSettings& settings, const float* left,
                                      const float* right, int n, ChannelPassBands* bands) noexcept
{
    const auto& bass = state.bass;
    const auto& midHigh = state.midHigh;
    auto bassFilters = bass.filterState();
    auto midHighFilters = midHigh.filterState();

    for (int i = 0; i < n; ++i)
    {
        auto& b = bands[i];
        b.xin = filterInput (settings, Double2 { left[i], right[i] });
        bass.filter (bassFilters, b.xin, b.lp150, b.shaped, b.bassLevel);
        midHigh.filter (midHighFilters, b.xin, b.midHigh);
    }

    state.bass.filterState() = bassFilters;
    state.midHigh.filterState() = midHighFilters;
}

void runPortable (ChannelPairState& state, const BlockSettings& settings, const float* left, const float* right, int n,
                  ChannelPassBands* bands) noexcept
{
    inputFilterPass (state, settings, left, right, n, bands);
}

#if VIVORAVI_HAS_AVX2
VIVORAVI_AVX2 void runAvx2 (ChannelPairState& state, const BlockSettings& settings, const float* left,
                            const float* right, int n, ChannelPassBands* bands) noexcept
{
    inputFilterPass (state, settings, left, right, n, bands);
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
