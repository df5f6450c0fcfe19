#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createParams()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto makeFloatParameter = [&layout] (const juce::String& id, const juce::String& name,
                                         float minimum, float maximum, float defaultValue, float step)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> (minimum, maximum, step),
                                                                 defaultValue));
    };

    makeFloatParameter ("input", "Input", -20.0f, 6.0f, 0.0f, 0.01f);
    makeFloatParameter ("drive", "Harmonics Drive", 0.0f, 100.0f, 0.0f, 0.01f);
    makeFloatParameter ("bassamount", "Bass Sound", -100.0f, 100.0f, 0.0f, 0.01f);
    makeFloatParameter ("basscomp", "Bass Comp", 0.0f, 100.0f, 8.0f, 0.01f);
    makeFloatParameter ("clarityfreq", "Mid-Hi Tune", 0.0f, 1.0f, 0.54f, 0.01f);
    makeFloatParameter ("clarity", "Process", 0.0f, 100.0f, 20.0f, 0.01f);
    makeFloatParameter ("midfocus", "Focus Mid", 0.0f, 100.0f, 0.0f, 0.01f);
    makeFloatParameter ("airfreq", "LC-EQ Frequency", 2000.0f, 20000.0f, 9500.0f, 1.0f);
    makeFloatParameter ("air", "Intensity", 0.0f, 100.0f, 10.0f, 0.01f);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "harmonicsmode", 1 }, "Harmonics Mode",
                                                              juce::StringArray { "Odd", "Even" }, 0));
    makeFloatParameter ("harmonicsamount", "Harmonics Amount", 0.0f, 100.0f, 0.0f, 0.01f);
    makeFloatParameter ("width", "Stereo Expander", 0.0f, 100.0f, 12.0f, 0.01f);
    makeFloatParameter ("monobass", "Mono Bass Frequency", 20.0f, 250.0f, 100.0f, 1.0f);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "monobasson", 1 }, "Mono Maker", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "monobassolo", 1 }, "Mono Maker Solo", false));
    makeFloatParameter ("output", "Output Gain", -24.0f, 24.0f, 0.0f, 0.01f);
    makeFloatParameter ("mix", "Dry / Wet", 0.0f, 100.0f, 100.0f, 0.01f);
    makeFloatParameter ("outputdrive", "Output Drive", 0.0f, 100.0f, 0.0f, 0.01f);
    makeFloatParameter ("ceiling", "Soft Ceiling", -12.0f, 0.0f, 0.0f, 0.1f);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "oversample", 1 }, "High Quality 4x", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));

    return layout;
}

constexpr const char* engineParameterIDs[] = {
    "input", "drive", "bassamount", "basscomp", "clarityfreq", "clarity", "midfocus", "airfreq", "air",
    "harmonicsmode", "harmonicsamount", "width", "monobass", "monobasson", "monobassolo", "output", "mix",
    "outputdrive", "ceiling", "oversample", "bypass"
};
} // namespace

//==============================================================================
KarvoSonicAudioProcessor::KarvoSonicAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "ParametersMk3", createParams())
{
    static_assert (std::size (engineParameterIDs) == numParams);
    for (int i = 0; i < numParams; ++i)
    {
        rawParams[(size_t) i] = parameters.getRawParameterValue (engineParameterIDs[i]);
        jassert (rawParams[(size_t) i] != nullptr);
    }

    initialiseABSlots();
}

juce::AudioProcessorParameter* KarvoSonicAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

juce::AudioProcessorEditor* KarvoSonicAudioProcessor::createEditor()
{
    return new KarvoSonicAudioProcessorEditor (*this);
}

bool KarvoSonicAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
void KarvoSonicAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = juce::jmax (sampleRate, 1.0);
    maxBlockSize = juce::jmax (samplesPerBlock, 1);

    channelStates.resetState();
    sideLowpass.resetState();
    for (auto& section : soloLowpass)
        section.resetState();
    coefficientsCurrent = false;
    soloFrequency = -1.0;

    oversampler.prepare (maxBlockSize);

    bassGainReductionDb.store (0.0f, std::memory_order_relaxed);

    const int newLatency = (int) std::lround (oversampler.getLatencyInSamples());
    if (newLatency != getLatencySamples())
        setLatencySamples (newLatency);
    latencySamples = newLatency;

    dryDelay.prepare (latencySamples);

    scratchBuffer.setSize (4, maxBlockSize, false, false, true);

    prepareAnalysisBands();
}

vivoravi::BlockSettings KarvoSonicAudioProcessor::readBlockSettings() const noexcept
{
    using vivoravi::decibelsToGain;
    auto v = [this] (ParamIndex i) { return (double) rawParams[(size_t) i]->load(); };

    vivoravi::BlockSettings s;
    s.inputGain = decibelsToGain (v (pInput));
    s.harmonicDrive = v (pDrive) / 100.0;
    s.bassCompression = v (pBassComp) / 100.0;
    s.bassAmount = v (pBassAmount) / 100.0;
    s.process = v (pClarity) / 100.0;
    s.focus = v (pMidFocus) / 100.0;
    s.intensity = v (pAir) / 100.0;
    s.harmonicsEven = v (pHarmonicsMode) >= 0.5;
    s.harmonicsAmount = v (pHarmonicsAmount) / 100.0;
    s.width = v (pWidth) / 100.0;
    s.monoMakerOn = v (pMonoBassOn) >= 0.5;
    s.monoMakerSolo = v (pMonoBassSolo) >= 0.5;
    s.mix = v (pMix) / 100.0;
    s.outputGain = decibelsToGain (v (pOutput));
    s.outputDrive = v (pOutputDrive) / 100.0;
    s.ceilingGain = decibelsToGain (v (pCeiling));
    s.tuneFrequency = 22000.0 * std::pow (0.05, juce::jlimit (0.0, 1.0, v (pClarityFreq)));
    s.lcEqFrequency = v (pAirFreq);
    s.monoBassFrequency = v (pMonoBass);
    s.oversampling = v (pOversample) >= 0.5;
    s.bypassed = v (pBypass) >= 0.5;
    return s;
}

//==============================================================================
void KarvoSonicAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int c = juce::jmin (buffer.getNumChannels(), 2);

    if (n == 0 || c == 0)
    {
        bassGainReductionDb.store (0.0f, std::memory_order_relaxed);
        return;
    }

    meterAcc = {};

    // A NaN or infinity from upstream would stay in every filter and detector state for good: such samples are
    // taken as silence before anything reads the block.
    replaceNonFiniteInput (buffer, n, c);

    analysisTap (buffer, n, c);
    accumulateInputPeaks (buffer, n, c);

    const auto settings = readBlockSettings();
    if (settings.monoBassFrequency != soloFrequency)
    {
        vivoravi::setSoloLowpass (soloLowpass, settings.monoBassFrequency, currentSampleRate);
        soloFrequency = settings.monoBassFrequency;
    }

    if (settings.bypassed)
    {
        processBypassed (buffer, n, c);
        runSoloLowpassAndMeters (buffer, n, c, false);
        publishMeters (n, c, true);
        return;
    }

    if (! coefficientsCurrent || settings != coefficientSettings)
    {
        vivoravi::updateChannelCoefficients (channelStates, settings, currentSampleRate);
        stereoCoefficients = vivoravi::makeStereoCoefficients (settings);
        vivoravi::setSideLowpass (sideLowpass, settings.monoBassFrequency, currentSampleRate);
        outputCoefficients = vivoravi::makeOutputCoefficients (settings);
        coefficientSettings = settings;
        coefficientsCurrent = true;
    }
    const auto& stereo = stereoCoefficients;
    const auto& out = outputCoefficients;
    const bool isStereo = c == 2;
    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (isStereo ? 1 : 0);

    for (int s = 0; s < n; s += maxBlockSize)
    {
        const int m = juce::jmin (n - s, maxBlockSize);
        float* procL = scratchBuffer.getWritePointer (0);
        float* procR = scratchBuffer.getWritePointer (1);
        float* rawL = scratchBuffer.getWritePointer (2);
        float* rawR = scratchBuffer.getWritePointer (3);

        // Both channels run through the chain side by side (a mono input runs in both lanes). The filters
        // go first for the whole sub-block; the stateless saturation and the stereo stage follow in a second
        // pass, so that their long arithmetic does not hold up the next sample's filters.
        vivoravi::processChannelFilterBlock (channelStates, settings, inL + s, inR + s, procL, procR, m,
                                             meterAcc.maxGainReductionDb);
        std::memcpy (rawL, inL + s, sizeof (float) * (size_t) m);
        std::memcpy (rawR, inR + s, sizeof (float) * (size_t) m);

        // The stateless saturation, the stereo pair step and its stateless tube stage, each over the sub-block.
        vivoravi::saturateBlock (channelStates.lcEq, procL, procR, m);
        if (isStereo)
        {
            for (int j = 0; j < m; ++j)
                vivoravi::widenStereoPair (procL[j], procR[j], sideLowpass, stereo);
            if (stereo.tubeActive)
                vivoravi::tubeBlock (stereo, procL, procR, m);
        }
        else
        {
            std::fill (procR, procR + m, 0.0f);
        }

        runOutputPass (buffer, s, m, c, out, settings.oversampling);
    }

    runSoloLowpassAndMeters (buffer, n, c, settings.monoMakerSolo);

    // Last line of defence: finite but absurd input (or a state that overflowed) must not leave the engine stuck.
    if (! std::isfinite (meterAcc.sll + meterAcc.srr + meterAcc.slr))
    {
        resetSignalState();
        for (int ch = 0; ch < c; ++ch)
            buffer.clear (ch, 0, n);
        meterAcc.outPeakL = meterAcc.outPeakR = 0.0f;
        meterAcc.sll = meterAcc.srr = meterAcc.slr = 0.0;
        meterAcc.maxGainReductionDb = 0.0;
    }

    publishMeters (n, c, false);
}

void KarvoSonicAudioProcessor::replaceNonFiniteInput (juce::AudioBuffer<float>& buffer, int n, int c) noexcept
{
    for (int ch = 0; ch < c; ++ch)
    {
        // A sample is NaN or infinite when all its exponent bits are set; this scan vectorises.
        const float* read = buffer.getReadPointer (ch);
        std::uint32_t nonFinite = 0;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, read + i, sizeof (bits));
            nonFinite |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
        }

        if (nonFinite == 0)
            continue;

        float* write = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (write[i]))
                write[i] = 0.0f;
    }
}

void KarvoSonicAudioProcessor::resetSignalState() noexcept
{
    channelStates.resetState();
    sideLowpass.resetState();
    for (auto& section : soloLowpass)
        section.resetState();
    oversampler.reset();
    dryDelay.reset();
}

void KarvoSonicAudioProcessor::processBypassed (juce::AudioBuffer<float>& buffer, int n, int c)
{
    const bool isStereo = c == 2;
    float* chL = buffer.getWritePointer (0);
    float* chR = isStereo ? buffer.getWritePointer (1) : nullptr;

    // A mono input goes through both delay channels, as in the processed path.
    for (int i = 0; i < n; ++i)
    {
        float left = chL[i];
        float right = isStereo ? chR[i] : left;
        delayPair (left, right);
        chL[i] = left;
        if (isStereo)
            chR[i] = right;
    }
}

void KarvoSonicAudioProcessor::delayPair (float& left, float& right) noexcept
{
    dryDelay.process (left, right);
}

void KarvoSonicAudioProcessor::runSoloLowpassAndMeters (juce::AudioBuffer<float>& buffer, int n, int c, bool replaceOutput) noexcept
{
    // The solo low-pass always follows the output, so that switching Solo on starts from a settled filter;
    // with Solo on its mono result replaces both channels. The output meters then take the final pair
    // (a mono output counts as both channels, correlation 1).
    const bool isStereo = c == 2;
    float* outL = buffer.getWritePointer (0);
    float* outR = isStereo ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        float left = outL[i];
        float right = isStereo ? outR[i] : left;
        const float mid = isStereo ? (left + right) / 2.0f : left;
        const float y = vivoravi::processSoloSample (soloLowpass, mid);
        if (replaceOutput)
        {
            left = right = y;
            outL[i] = y;
            if (isStereo)
                outR[i] = y;
        }

        meterAcc.outPeakL = juce::jmax (meterAcc.outPeakL, std::abs (left));
        meterAcc.outPeakR = juce::jmax (meterAcc.outPeakR, std::abs (right));
        meterAcc.sll += (double) left * left;
        meterAcc.srr += (double) right * right;
        meterAcc.slr += (double) left * right;
    }
}

void KarvoSonicAudioProcessor::runOutputPass (juce::AudioBuffer<float>& buffer, int start, int m, int c,
                                              const vivoravi::OutputCoefficients& out, bool oversampling)
{
    const bool isStereo = c == 2;
    float* outL = buffer.getWritePointer (0);
    float* outR = isStereo ? buffer.getWritePointer (1) : nullptr;

    if (oversampling)
    {
        float* procL = scratchBuffer.getWritePointer (0);
        float* procR = scratchBuffer.getWritePointer (1);
        vivoravi::Float4* up = oversampler.processUp (procL, procR, scratchBuffer.getReadPointer (2),
                                                      scratchBuffer.getReadPointer (3), m);

        // Lanes: processed left, right, raw left, right; the result goes back into the processed lanes.
        for (int k = 0; k < 4 * m; ++k)
        {
            const vivoravi::Float4 frame = up[k];
            const auto y = vivoravi::outputStep (vivoravi::Double2 { frame[0], frame[1] }, vivoravi::Double2 { frame[2], frame[3] }, out);
            up[k][0] = static_cast<float> (y[0]);
            up[k][1] = static_cast<float> (y[1]);
        }

        // Only the processed pair comes back down; the upsampled dry channels have served their purpose.
        oversampler.processDown (procL, procR, m);

        const float* sL = scratchBuffer.getReadPointer (0);
        const float* sR = scratchBuffer.getReadPointer (1);
        for (int j = 0; j < m; ++j)
        {
            const auto y = out.ceiling (vivoravi::Double2 { sL[j], sR[j] });
            outL[start + j] = static_cast<float> (y[0]);
            if (isStereo)
                outR[start + j] = static_cast<float> (y[1]);
        }
        return;
    }

    const float* pL = scratchBuffer.getReadPointer (0);
    const float* pR = scratchBuffer.getReadPointer (1);
    const float* dL = scratchBuffer.getReadPointer (2);
    const float* dR = scratchBuffer.getReadPointer (3);

    for (int j = 0; j < m; ++j)
    {
        const auto y = vivoravi::outputStep (vivoravi::Double2 { pL[j], pR[j] }, vivoravi::Double2 { dL[j], dR[j] }, out);
        float yl = static_cast<float> (y[0]);
        float yr = static_cast<float> (y[1]);
        delayPair (yl, yr);

        outL[start + j] = yl;
        if (isStereo)
            outR[start + j] = yr;
    }
}

void KarvoSonicAudioProcessor::accumulateInputPeaks (const juce::AudioBuffer<float>& buffer, int n, int c) noexcept
{
    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (c == 2 ? 1 : 0);
    for (int i = 0; i < n; ++i)
    {
        meterAcc.inPeakL = juce::jmax (meterAcc.inPeakL, std::abs (inL[i]));
        meterAcc.inPeakR = juce::jmax (meterAcc.inPeakR, std::abs (inR[i]));
    }
}

void KarvoSonicAudioProcessor::publishMeters (int n, int c, bool bypassed) noexcept
{
    inputPeakLeft.exchange (meterAcc.inPeakL);
    inputPeakRight.exchange (meterAcc.inPeakR);
    outputPeakLeft.exchange (meterAcc.outPeakL);
    outputPeakRight.exchange (meterAcc.outPeakR);

    if (bypassed)
    {
        bassGainReductionDb.store (0.0f, std::memory_order_relaxed);
    }
    else
    {
        const double previous = bassGainReductionDb.load (std::memory_order_relaxed);
        const double decayed = previous * std::exp (-(double) n / (0.18 * currentSampleRate));
        bassGainReductionDb.store ((float) juce::jmax (decayed, meterAcc.maxGainReductionDb), std::memory_order_relaxed);
    }

    float correlation = 0.0f;
    if (c == 2 && meterAcc.sll > 1.0e-12 && meterAcc.srr > 1.0e-12)
        correlation = (float) juce::jlimit (-1.0, 1.0, meterAcc.slr / std::sqrt (meterAcc.sll * meterAcc.srr));
    outputCorrelation.exchange (correlation);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KarvoSonicAudioProcessor();
}
