#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <mutex>

#include "BlockSettings.h"
#include "Engine.h"
#include "OversamplerDesign.h"
#include "ParameterTable.h"
#include "StateFormat.h"

/** State of the live-input analysis, shared by the audio thread and the editor. */
enum class AnalysisState : int
{
    idle = 0,
    running = 1,
    done = 2,
    failed = 3
};

/** The result of a finished analysis: the real values of the 13 parameters it sets. */
struct GentleSettings
{
    float bassAmount = 0.0f, bassComp = 0.0f, clarityFreq = 0.0f, clarity = 0.0f, airFreq = 0.0f, air = 0.0f,
          width = 0.0f, monoBass = 0.0f, monoBassOn = 0.0f, input = 0.0f, drive = 0.0f, harmonicsAmount = 0.0f,
          outputDrive = 0.0f;

    struct Field
    {
        vivoravi::params::Index parameter;
        float GentleSettings::*value;

        const char* id() const noexcept { return vivoravi::params::idOf (parameter); }
    };
    static constexpr int numValues = 13;
    /** Each field with the parameter it sets, in the order the settings are applied and printed. */
    static const std::array<Field, numValues> fields;
};

inline constexpr std::array<GentleSettings::Field, GentleSettings::numValues> GentleSettings::fields { {
    { vivoravi::params::bassAmount, &GentleSettings::bassAmount },
    { vivoravi::params::bassComp, &GentleSettings::bassComp },
    { vivoravi::params::clarityFreq, &GentleSettings::clarityFreq },
    { vivoravi::params::clarity, &GentleSettings::clarity },
    { vivoravi::params::airFreq, &GentleSettings::airFreq },
    { vivoravi::params::air, &GentleSettings::air },
    { vivoravi::params::width, &GentleSettings::width },
    { vivoravi::params::monoBass, &GentleSettings::monoBass },
    { vivoravi::params::monoBassOn, &GentleSettings::monoBassOn },
    { vivoravi::params::input, &GentleSettings::input },
    { vivoravi::params::drive, &GentleSettings::drive },
    { vivoravi::params::harmonicsAmount, &GentleSettings::harmonicsAmount },
    { vivoravi::params::outputDrive, &GentleSettings::outputDrive },
} };
static_assert ([] {
    for (size_t i = 0; i < GentleSettings::fields.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (GentleSettings::fields[i].parameter == GentleSettings::fields[j].parameter
                || GentleSettings::fields[i].value == GentleSettings::fields[j].value)
                return false;
    return true;
}(), "each gentle setting sets a parameter of its own");

/** What a finished capture measured, in the form the gentle-settings rules read it. */
struct AnalysisMeasures
{
    double crestDb = -100.0;                        // peak over rms, in dB
    double p0 = 0.0, p2 = 0.0, p3 = 0.0, p4 = 0.0;  // shares of the total band energy: < 150 Hz, 600..3500, 3500..10000, > 10000
    double correlation = 0.0;                       // of left and right, -1..1
    double sideRatio = 0.0;                         // side energy over the mean channel energy
    double lowSideRatio = 0.0;                      // side energy below 150 Hz over all side energy
    double clipRate = 0.0;                          // share of sample pairs at or above 0.999
};

/** The gentle settings the rules choose for a capture's measures. */
GentleSettings gentleSettingsFor (const AnalysisMeasures& m) noexcept;

namespace vivoravi::state
{
/** Why setStateInformation would not apply a saved block whole and exactly as written, or "": a block it
    ignores, a value it would read as something else (not a number, outside the range, a fraction for a switch
    or choice), a parameter it does not know, one given twice, or a comparison slot with a missing value.
    One clause, starting with a verb ("sets 'mix' to 'abc', which is not a number"). The framework's parser sees
    the text only after the processor's own text check (StateTextCheck: bounded size, depth and number of names,
    no DTD), so outside bytes can be handed to it directly. */
juce::String problemWithSavedState (const void* data, size_t size);

enum class ValueFault { none, outsideRange, notWhole };
/** Whether a real value is one the parameter at `index` (table order) holds as it is: inside its range, and
    a whole number for a switch or choice. */
ValueFault faultOf (int index, double value) noexcept;

/** Reads a number as the processor reads a saved value, but only when the whole text is a finite number. */
bool readNumberText (const juce::String& text, double& value);
} // namespace vivoravi::state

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
    /** The single program carries a name: hosts list it, and an unnamed one shows as a blank entry. */
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // Every call a plug-in client makes into the processor fails softly: nothing thrown inside (an allocation
    // that fails, a host callback that throws) leaves it.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation, telling whether the block was applied: false when it was refused as a whole (and
        nothing changed) or when applying it failed. */
    bool applyState (const void* data, int sizeInBytes);

    /** The longest document text a saved block may carry, and so the largest block (StateFormat.h). */
    static constexpr size_t maxStateTextBytes = vivoravi::state::format::maxTextBytes;
    static constexpr size_t maxStateBlockBytes = vivoravi::state::format::maxBlockBytes;

    /** Whether the last prepareToPlay completed; blocks come out silent until one has. */
    bool isPrepared() const noexcept { return prepared; }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Meter values, written by the audio thread at the end of every block.
    std::atomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f };
    std::atomic<float> inputPeakLeft { 0.0f }, inputPeakRight { 0.0f };
    std::atomic<float> outputCorrelation { 0.0f };
    std::atomic<float> bassGainReductionDb { 0.0f };

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    /** Reads every parameter once, in the forms the engine uses. */
    vivoravi::BlockSettings readBlockSettings() const noexcept;

    /** The real value of every parameter, in table order, as the audio thread reads them. */
    vivoravi::params::Values readParameterValues() const noexcept;

    /** processBlock with the given real parameter values (table order) in place of the parameters' own, for a
        plug-in client that holds newer values than the parameters (the LV2 client's control ports, until its
        message thread has written them into the parameters). Audio thread; allocates nothing, takes no lock. */
    void processBlockWithValues (juce::AudioBuffer<float>& buffer, const vivoravi::params::Values& values) noexcept;

    //==============================================================================
    // A/B comparison slots and saved state (ProcessorState.cpp).
    // The slots and the state calls are for non-audio threads only. stateLock guards the slot data, because
    // hosts may save or load state on a worker thread while the editor switches slots; it is held only to
    // copy or swap that data, never while the host is notified of a parameter change.
    static constexpr int numSlotParameters = vivoravi::params::numSlotParameters;
    /** The parameters a slot holds, in slot order (the parameter table's slot column): all but "bypass". */
    static constexpr std::array<const char*, numSlotParameters> parameterIDs = vivoravi::params::slotIdentifiers();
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
    // Hand-over between the message thread (editor, renderer) and the audio thread.
    std::atomic<bool> analysisStartRequested { false }; // set by the message thread, taken by the audio thread
    // The AnalysisState in the two low bits; above them the number of the message thread's latest request or
    // cancel, so that a capture it abandoned cannot complete into a later one. Read it through getAnalysisState().
    std::atomic<int> analysisState { (int) AnalysisState::idle };
    std::atomic<float> analysisProgress { 0.0f };       // display value, 0..1, no ordering

    /** Message thread: starts a capture (restarts one that is running). Progress 0, state running, then
        the request flag, in that order; the audio thread takes the request at its next non-empty block. */
    void requestAnalysis() noexcept;
    /** Message thread: abandons a capture; a result that completes concurrently is discarded. */
    void cancelAnalysis() noexcept;
    AnalysisState getAnalysisState() const noexcept;
    float getAnalysisProgress() const noexcept { return analysisProgress.load (std::memory_order_relaxed); }
    /** Message thread: when a result is waiting (state done), moves the state to idle, sets the progress
        to 0, copies the result into `result` and returns true; otherwise returns false. */
    bool takeAnalysisResult (GentleSettings& result) noexcept;

    /** Audio thread only: accumulates one raw input sample pair and finishes the capture at its target. */
    void analyzeAISample (float left, float right) noexcept;

    /** Capture counters, for tests and tools; read them only while processBlock is not running. */
    juce::int64 getAnalysisSampleCount() const noexcept { return analysisSampleCount; }
    juce::int64 getAnalysisTargetSamples() const noexcept { return analysisTargetSamples; }
    bool isAnalysisArmed() const noexcept { return analysisArmed; }
    /** The capture's band filter coefficients (0..3: 150, 600, 3500, 10000 Hz), set by prepareToPlay. */
    double getAnalysisBandCoefficient (int band) const noexcept { return bandCoefficient[(size_t) band]; }

private:
    //==============================================================================
    std::array<std::atomic<float>*, vivoravi::params::count> rawParams {};

    void initialiseABSlots();
    mutable std::recursive_mutex stateLock;
    std::array<SlotValues, 2> abSlotValues {};
    std::array<bool, 2> abSlotValid {};
    void prepareAnalysisBands();
    void analysisTap (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept;
    void finishAnalysis() noexcept;

    // Capture working state, audio thread only (and prepareToPlay for the band coefficients).
    bool analysisArmed = false;
    int analysisArmedWord = 0; // the analysisState word (running) of the request the capture belongs to
    juce::int64 analysisSampleCount = 0, analysisTargetSamples = 0, analysisClipCount = 0;
    double analysisPeak = 0.0;
    std::array<double, 4> bandCoefficient {};               // one-pole low-passes at 150, 600, 3500, 10000 Hz
    std::array<std::array<double, 2>, 4> bandLowpassState {}; // [filter][left, right]
    std::array<double, 5> bandEnergy {};
    double sumLeftSquared = 0.0, sumRightSquared = 0.0, sumLeftRight = 0.0;
    double sumSideSquared = 0.0, sumLowSideSquared = 0.0;
    // The result, written by the audio thread before its release store of done/failed.
    std::array<std::atomic<float>, GentleSettings::numValues> gentleSettings {};

    vivoravi::Engine engine { vivoravi::designOversampler() };

    double currentSampleRate = 44100.0;
    int maxBlockSize = 512;
    // Set by a prepareToPlay that completed; until then (or after one that failed) blocks come out silent.
    bool prepared = false;

    void writeState (juce::MemoryBlock& destData);
    void publishMeters (const vivoravi::BlockMeters& meters, int numSamples, int numChannels, bool bypassed) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KarvoSonicAudioProcessor)
};
