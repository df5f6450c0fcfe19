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

OversamplerDesign designOversampler (bool maxQuality)
{
    // The framework's stage parameters for 4x: the first stage has half the transition width, the second less
    // stop-band attenuation (10 dB at maximum quality, 8 dB at the other).
    const float widthUp = maxQuality ? 0.10f : 0.12f, widthDown = maxQuality ? 0.12f : 0.15f;
    const float stopbandUp = maxQuality ? -90.0f : -70.0f, stopbandDown = maxQuality ? -75.0f : -60.0f;
    const float secondStageLoss = maxQuality ? 10.0f : 8.0f;
    OversamplerDesign design;
    design.firstUp = stageCoefficients (widthUp * 0.5f, stopbandUp);
    design.firstDown = stageCoefficients (widthDown * 0.5f, stopbandDown);
    design.secondUp = stageCoefficients (widthUp, stopbandUp + secondStageLoss);
    design.secondDown = stageCoefficients (widthDown, stopbandDown + secondStageLoss);

    // The framework's own latency figure for these two stages, without the fractional delay that makes it whole.
    const juce::dsp::Oversampling<float> reference (4, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                    maxQuality, false);
    design.uncompensatedLatency = reference.getLatencyInSamples();
    return design;
}
} // namespace vivoravi
