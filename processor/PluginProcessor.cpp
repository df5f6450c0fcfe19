/*
 * Builds the parameters from the shared table, prepares the engine and runs each audio block
 * through it, then stores meter values in atomics for the editor. The constructor caches each
 * parameter's raw atomic in table order, so the audio thread reads every value by index without
 * lookups. `prepareToPlay` must complete before audio passes; until then blocks are cleared. Each
 * prepared block is cleaned of non-finite samples, tapped by the live-input analysis, processed in
 * place by the engine, and then metered.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createParams()
{
    using vivoravi::params::Kind;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // One parameter per table row, added in table order.
    for (const auto& p : vivoravi::params::table)
    {
        const juce::ParameterID id { juce::String (p.id.data()), 1 };
        const juce::String name (p.name.data());
        switch (p.kind)
        {
            case Kind::real:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, name, juce::NormalisableRange<float> (p.minimum, p.maximum, p.step), p.defaultValue));
                break;
            case Kind::choice:
            {
                juce::StringArray choices;
                // Any choice row gets the harmonics-mode list; its default index is `defaultValue`
                // truncated.
                for (auto choice : vivoravi::params::harmonicsModeChoices)
                    choices.add (juce::String (choice.data()));
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, name, choices, (int) p.defaultValue));
                break;
            }
            case Kind::toggle:
                // A default of 0.5 or more starts the switch on.
                layout.add (std::make_unique<juce::AudioParameterBool> (id, name, p.defaultValue >= 0.5f));
                break;
        }
    }

    return layout;
}
} // namespace

//==============================================================================
KarvoSonicAudioProcessor::KarvoSonicAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, vivoravi::state::format::rootTag, createParams())
{
    // `readParameterValues` dereferences each entry unchecked, so every table ID must exist in the
    // layout.
    for (size_t i = 0; i < rawParams.size(); ++i)
    {
        rawParams[i] = parameters.getRawParameterValue (vivoravi::params::table[i].id.data());
        jassert (rawParams[i] != nullptr);
    }

    initialiseABSlots();

    // Known from the start, so that a host asking before it prepares the plug-in is told the truth.
    setLatencySamples (engine.getLatencySamples());
}

juce::AudioProcessorParameter* KarvoSonicAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

juce::AudioProcessorEditor* KarvoSonicAudioProcessor::createEditor()
{
    try
    {
        return new KarvoSonicAudioProcessorEditor (*this);
    }
    catch (...)
    {
        return nullptr; // the host shows no editor; the plug-in goes on processing
    }
}

bool KarvoSonicAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    // Only mono or stereo, with the input matching the output; mono in to stereo out is refused.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
void KarvoSonicAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The engine's buffers may be half resized when this fails (memory): blocks stay silent until a later call
    // completes.
    prepared = false;
    try
    {
        // Clamped to at least 1, so the meter decay and the band coefficients never see a zero or
        // negative rate.
        currentSampleRate = juce::jmax (sampleRate, 1.0);
        maxBlockSize = juce::jmax (samplesPerBlock, 1);

        engine.prepare (currentSampleRate, maxBlockSize);
        bassGainReductionDb.store (0.0f, std::memory_order_relaxed);

        const int newLatency = engine.getLatencySamples();
        // Reported only when it differs from the figure set by the constructor or an earlier
        // prepare.
        if (newLatency != getLatencySamples())
            setLatencySamples (newLatency);

        // The band coefficients depend on `currentSampleRate`, so this follows the rate update
        // above.
        prepareAnalysisBands();
        // Set last: an exception anywhere above leaves it false, and later blocks stay silent.
        prepared = true;
    }
    catch (...)
    {
    }
}

vivoravi::params::Values KarvoSonicAudioProcessor::readParameterValues() const noexcept
{
    vivoravi::params::Values values;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = rawParams[i]->load();
    return values;
}

vivoravi::BlockSettings KarvoSonicAudioProcessor::readBlockSettings() const noexcept
{
    return vivoravi::makeBlockSettings (readParameterValues());
}

//==============================================================================
void KarvoSonicAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockWithValues (buffer, readParameterValues());
}

void KarvoSonicAudioProcessor::processBlockWithValues (juce::AudioBuffer<float>& buffer,
                                                       const vivoravi::params::Values& values) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    // Channels beyond the second are not handed to the engine or the meters.
    const int c = juce::jmin (buffer.getNumChannels(), 2);

    // An empty block zeroes only the reduction meter; peaks and correlation keep their last
    // values.
    if (n == 0 || c == 0)
    {
        bassGainReductionDb.store (0.0f, std::memory_order_relaxed);
        return;
    }

    if (! prepared)
    {
        // A host that processes before preparing, or after a prepare that failed.
        buffer.clear();
        // Passing `bypassed` as true zeroes the reduction meter.
        publishMeters ({}, n, c, true);
        return;
    }

    // A NaN or infinity from upstream would stay in every filter and detector state for good: such samples are
    // taken as silence before anything reads the block.
    vivoravi::Engine::replaceNonFiniteInput (buffer.getArrayOfWritePointers(), n, c);

    // The analysis reads the cleaned input before the engine overwrites the buffer in place.
    analysisTap (buffer, n, c);

    // Built from the values passed in, not re-read from the parameters, so a client's newer
    // control values take effect.
    const auto settings = vivoravi::makeBlockSettings (values);
    const auto meters = engine.process (buffer.getArrayOfWritePointers(), n, c, settings);
    publishMeters (meters, n, c, settings.bypassed);
}

void KarvoSonicAudioProcessor::publishMeters (const vivoravi::BlockMeters& meters, int n, int c, bool bypassed) noexcept
{
    inputPeakLeft.exchange (meters.inPeakL);
    inputPeakRight.exchange (meters.inPeakR);
    outputPeakLeft.exchange (meters.outPeakL);
    outputPeakRight.exchange (meters.outPeakR);

    if (bypassed)
    {
        bassGainReductionDb.store (0.0f, std::memory_order_relaxed);
    }
    else
    {
        const double previous = bassGainReductionDb.load (std::memory_order_relaxed);
        // Held value decays with a 0.18 s time constant. At 48 kHz, a 480-sample block multiplies
        // it by exp(-480/8640) ≈ 0.946, so 6 dB becomes about 5.68 dB unless this block's own
        // maximum is higher.
        const double decayed = previous * std::exp (-(double) n / (0.18 * currentSampleRate));
        bassGainReductionDb.store ((float) juce::jmax (decayed, meters.maxGainReductionDb), std::memory_order_relaxed);
    }

    float correlation = 0.0f;
    // Needs two channels with energy in both, otherwise 0; e.g. `slr` 0.5 with `sll` and `srr` 1
    // gives 0.5. The clamp keeps rounding from passing ±1.
    if (c == 2 && meters.sll > 1.0e-12 && meters.srr > 1.0e-12)
        correlation = (float) juce::jlimit (-1.0, 1.0, meters.slr / std::sqrt (meters.sll * meters.srr));
    outputCorrelation.exchange (correlation);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KarvoSonicAudioProcessor();
}
