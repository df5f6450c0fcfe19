#include "OversamplerDesign.h"

#include <juce_dsp/juce_dsp.h>

namespace vivoravi
{
namespace
{
/** The all-pass coefficients of one 2x stage in the framework's order: every direct-path section, then the
    delayed path's sections after its leading delay. */
std::vector<float> stageCoefficients (float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    std::vector<float> coefficients;
    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    return coefficients;
}
} // namespace

OversamplerDesign designOversampler()
{
    // The framework's stage parameters for 4x at maximum quality: the first stage has half the transition
    // width, the second 10 dB less stop-band attenuation.
    OversamplerDesign design;
    design.firstUp = stageCoefficients (0.10f * 0.5f, -90.0f);
    design.firstDown = stageCoefficients (0.12f * 0.5f, -75.0f);
    design.secondUp = stageCoefficients (0.10f, -90.0f + 10.0f);
    design.secondDown = stageCoefficients (0.12f, -75.0f + 10.0f);

    // The framework's own latency figure for these two stages, without the fractional delay that makes it whole.
    const juce::dsp::Oversampling<float> reference (4, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    design.uncompensatedLatency = reference.getLatencyInSamples();
    return design;
}
} // namespace vivoravi
