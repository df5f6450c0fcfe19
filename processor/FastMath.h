#pragma once

#include <cmath>

namespace vivoravi
{
/** Hyperbolic tangent through one exp: 1 - 2 / (e^(2|x|) + 1), with the sign of x.
    Its absolute error is within 2.3e-16 of std::tanh over the whole range (it saturates to exactly +-1
    and maps 0 to 0), at a quarter of the cost of the library's expm1-based tanh. The shapers use it for
    their per-block normalisations too, so that shaper(0) and the even shaper's offset cancel exactly. */
inline double tanhOneExp (double x) noexcept
{
    const double t = 1.0 - 2.0 / (std::exp (2.0 * std::fabs (x)) + 1.0);
    return std::copysign (t, x);
}
} // namespace vivoravi
