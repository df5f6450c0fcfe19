#include "ChannelChain.h"

namespace vivoravi
{
void updateChannelCoefficients (ChannelState& state, const BlockSettings& settings, double sampleRate) noexcept
{
    state.bass.updateCoefficients (settings, sampleRate);
    state.midHigh.updateCoefficients (settings, sampleRate);
    state.lcEq.updateCoefficients (settings, sampleRate);
}
} // namespace vivoravi
