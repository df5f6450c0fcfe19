#pragma once

// Programme loudness of a signal: integrated loudness, loudness range and true peak as EBU R128 and
// ITU-R BS.1770-4 define them, measured with libebur128.

#include <JuceHeader.h>

#include <memory>

namespace vivoravi::render
{
/** The figures of one measurement. Values that cannot be defined (silence, or less than one 400 ms gating
    block) are -infinity; the loudness range of material under 3 s is 0. */
struct Loudness
{
    double integratedLufs = -INFINITY;
    double rangeLu = 0.0;
    double truePeakDbtp = -INFINITY;
    double samplePeakDbfs = -INFINITY;
    bool measured = false; // false when the meter could not be made (a rate or channel count it refuses)

    bool hasIntegrated() const noexcept { return std::isfinite (integratedLufs); }
};

/** Accumulates mono or stereo audio in pieces and reports its loudness. A mono signal counts as one channel
    (a mono file reads 3 LU below the same signal on both channels of a stereo file, as BS.1770 defines). */
class LoudnessMeter
{
public:
    enum class Peaks
    {
        truePeak,   // all figures
        samplePeak  // no 4x oversampled true peak: truePeakDbtp then holds the sample peak (a lower bound)
    };

    /** Fails (isValid false) for a channel count other than 1 or 2 or a rate libebur128 refuses. */
    LoudnessMeter (int numChannels, double sampleRate, Peaks peaks = Peaks::truePeak);
    ~LoudnessMeter();

    bool isValid() const noexcept { return state != nullptr; }

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** Adds `numSamples` frames of `buffer` starting at `start`. */
    void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    Loudness result() const;

private:
    struct State; // libebur128's state
    std::unique_ptr<State> state;
    int channels = 0;
    double samplePeak = 0.0;
    std::vector<float> interleaved;
};

/** Loudness of the first `numSamples` frames of a whole buffer; a default (all undefined) result when the
    meter cannot be made. */
Loudness measureLoudness (const juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate);

/** "-14.20" or "-inf" with the given number of decimals. */
juce::String formatLevel (double value, int decimals = 1);
} // namespace vivoravi::render
