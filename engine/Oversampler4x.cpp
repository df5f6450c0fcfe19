#include "Oversampler4x.h"

#include <algorithm>
#include <cmath>

namespace vivoravi
{
void Oversampler4x::Stage::design (const std::vector<float>& upCoefficients, const std::vector<float>& downCoefficients)
{
    // The framework splits each list into a longer (or equal) direct half and the delayed rest.
    const int directUp = (int) upCoefficients.size() - (int) upCoefficients.size() / 2;
    const int delayedUp = (int) upCoefficients.size() - directUp;

    // The way up's section pairs: direct section k in lanes 0-3, delayed section k in lanes 4-7.
    up.pairs = delayedUp;
    up.directLonger = directUp > delayedUp;
    up.coefficients.clear();
    for (int k = 0; k < delayedUp; ++k)
    {
        const float d = upCoefficients[(size_t) k], l = upCoefficients[(size_t) (directUp + k)];
        up.coefficients.push_back (Float4 { d, d, d, d });
        up.coefficients.push_back (Float4 { l, l, l, l });
    }
    const float last = up.directLonger ? upCoefficients[(size_t) (directUp - 1)] : 0.0f;
    up.lastCoefficient = Float4 { last, last, last, last };

    // The way down's coefficient pairs: direct section k in lanes 0, 1, delayed section k in lanes 2, 3.
    down.direct = (int) downCoefficients.size() - (int) downCoefficients.size() / 2;
    down.delayed = (int) downCoefficients.size() - down.direct;
    down.pairs.assign ((size_t) down.direct, Float4 {});
    for (int k = 0; k < down.direct; ++k)
    {
        const float d = downCoefficients[(size_t) k];
        const float l = k < down.delayed ? downCoefficients[(size_t) (down.direct + k)] : 0.0f;
        down.pairs[(size_t) k] = Float4 { d, d, l, l };
    }

    up.states.assign (up.coefficients.size(), Float4 {});
    down.states.assign (down.pairs.size(), Float4 {});
    reset();
}

void Oversampler4x::Stage::reset() noexcept
{
    std::fill (up.states.begin(), up.states.end(), Float4 {});
    up.lastState = Float4 {};
    std::fill (down.states.begin(), down.states.end(), Float4 {});
    down.delay = Float4 {};
}

Oversampler4x::Oversampler4x (const OversamplerDesign& design)
{
    first.design (design.firstUp, design.firstDown);
    second.design (design.secondUp, design.secondDown);
    downInOneLoop = oversampling::fusedDownFits (second.down, first.down);

    // A fractional delay makes the latency whole, chosen as the framework chooses it: at least the Thiran
    // delay's smallest well-behaved fraction.
    const float uncompensated = design.uncompensatedLatency;
    fractionalDelay = 1.0f - (uncompensated - std::floor (uncompensated));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < ThiranPairDelay::smallestFraction)
        fractionalDelay += 1.0f;
    latency = uncompensated + fractionalDelay;
}

void Oversampler4x::prepare (int maxBlockSize)
{
    const auto size = (size_t) std::max (maxBlockSize, 1);
    baseRate.assign (size, Float4 {});
    firstRate.assign (2 * size, Float4 {});
    secondRate.assign (4 * size, Float4 {});

    fractionalDelayLine.setDelay (fractionalDelay);
    reset();
}

void Oversampler4x::reset() noexcept
{
    first.reset();
    second.reset();
    fractionalDelayLine.reset();
}
} // namespace vivoravi
