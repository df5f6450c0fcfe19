#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <mutex>

#include "BlockSettings.h"
#include "ChannelChain.h"
#include "Filters.h"
#include "OutputStage.h"
#include "StereoStage.h"

class KarvoSonicAudioProcessor : public juce::AudioProcessor
{
public:
    KarvoSonicAudioProcessor();
    ~KarvoSonicAudioProcessor() override = default;

    //==============================================================================
    const juce::String getName() const override { return "TALVEX VIVORAVI"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Meter values, written by the audio thread at the end of every block.
    std::atomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f };
    std::atomic<float> inputPeakLeft { 0.0f }, inputPeakRight { 0.0f };
    std::atomic<float> outputCorrelation { 0.0f };
    std::atomic<float> bassGainReductionDb { 0.0f };

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getLatencySamplesReported() const noexcept { return latencySamples; }

    /** Reads every parameter once, in the forms the engine uses. */
    vivoravi::BlockSettings readBlockSettings() const noexcept;

    //==============================================================================
    // A/B comparison slots and saved state (ProcessorState.cpp).
    // The slots and the state calls are for non-audio threads only; they are serialised by stateLock,
    // because hosts may save or load state on a worker thread while the editor switches slots.
    static constexpr int numSlotParameters = 20;
    /** The parameters a slot holds, in slot order: all but "bypass". */
    static constexpr std::array<const char*, numSlotParameters> parameterIDs {
        "input", "drive", "bassamount", "basscomp", "clarityfreq", "clarity", "midfocus", "airfreq", "air",
        "width", "harmonicsmode", "harmonicsamount", "monobass", "monobasson", "monobassolo", "output", "mix",
        "outputdrive", "ceiling", "oversample"
    };
    using SlotValues = std::array<float, numSlotParameters>;

    std::atomic<int> activeSlot { 0 };   // 0 = A, 1 = B
    void captureABSnapshot (int slot);
    void setABSlot (int slot);
    /** Copies of a slot's values and validity (slot <= 0 is A, > 0 is B), taken under the state lock. */
    SlotValues getABSlotValues (int slot) const;
    bool isABSlotValid (int slot) const;

    // Capture length of the live-input analysis, 1..8 s; saved with the state and read by the audio
    // thread when a capture starts, hence atomic.
    std::atomic<int> aiAnalysisDurationSeconds { 2 };

    //==============================================================================
    // Live-input analysis (ProcessorAnalysis.cpp).

private:
    //==============================================================================
    enum ParamIndex
    {
        pInput, pDrive, pBassAmount, pBassComp, pClarityFreq, pClarity, pMidFocus, pAirFreq, pAir,
        pHarmonicsMode, pHarmonicsAmount, pWidth, pMonoBass, pMonoBassOn, pMonoBassSolo, pOutput, pMix,
        pOutputDrive, pCeiling, pOversample, pBypass, numParams
    };
    std::array<std::atomic<float>*, numParams> rawParams {};

    void initialiseABSlots();
    mutable std::recursive_mutex stateLock;
    std::array<SlotValues, 2> abSlotValues {};
    std::array<bool, 2> abSlotValid {};
    void prepareAnalysisBands();
    void analysisTap (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept;

    void processBypassed (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels);
    void runOutputPass (juce::AudioBuffer<float>& buffer, int start, int length, int numChannels,
                        const vivoravi::OutputCoefficients& out, bool oversampling);
    void accumulateOutput (float left, float right) noexcept;

    std::array<vivoravi::ChannelState, 2> channelStates {};
    double sideLowpassState = 0.0;
    double sideLowpassCoefficient = 0.0;
    vivoravi::Biquad soloLowpass[2];

    juce::dsp::Oversampling<float> oversampler;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> dryDelay { 128 };
    juce::AudioBuffer<float> scratchBuffer;

    double currentSampleRate = 44100.0;
    int maxBlockSize = 512;
    int latencySamples = 0;

    // Block accumulators for the meters (only touched inside processBlock).
    struct MeterAccumulator
    {
        float inPeakL = 0.0f, inPeakR = 0.0f, outPeakL = 0.0f, outPeakR = 0.0f;
        double sll = 0.0, srr = 0.0, slr = 0.0;
        double maxGainReductionDb = 0.0;
    } meterAcc;

    void publishMeters (int numSamples, int numChannels, bool bypassed) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KarvoSonicAudioProcessor)
};
