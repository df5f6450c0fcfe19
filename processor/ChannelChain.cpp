#include "ChannelChain.h"

namespace vivoravi
{
void updateChannelCoefficients (ChannelState&, const BlockSettings&, double) noexcept {}

float processChannelSample (ChannelState&, const BlockSettings&, float x, double&) noexcept
{
    // The stages are not connected yet: the chain passes its input through.
    return x;
}
} // namespace vivoravi
