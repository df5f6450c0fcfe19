#pragma once

#include "Oversampler4x.h"

namespace vivoravi
{
/** The 4x oversampler's filters as the framework designs them for juce::dsp::Oversampling<float> with two 2x
    stages of the half-band polyphase IIR type, at maximum quality (the plug-in's) or, with maxQuality false, at
    the framework's other quality (shorter chains), and that oversampler's latency before its fractional delay.
    Designed once, when the plug-in's processor is made. */
OversamplerDesign designOversampler (bool maxQuality = true);
} // namespace vivoravi
