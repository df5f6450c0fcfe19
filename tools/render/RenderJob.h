#pragma once

// One render of one file: read, process with a processor of its own, optionally match the loudness, write
// the result next to the destination and move it into place. Safe to run on several threads at once.

#include "AudioOutput.h"
#include "Loudness.h"
#include "PluginProcessor.h"

#include <atomic>
#include <functional>

namespace vivoravi::render
{
/** The settings every render of one command line shares. */
struct RenderSettings
{
    int preset = 0; // 0: none
    std::vector<std::pair<juce::String, float>> sets;
    int blockSize = 512;
    bool keepLatency = false;
    bool matchLoudness = false;
    juce::MemoryBlock state; // a saved block (from --state), loaded before the preset; empty: none
    int bits = 0;            // --bits; 0: the output format's default
    bool dither = true;      // --dither tpdf (default) or none
    std::optional<FileFormat> formatOption; // --format: a batch's outputs (WAV without it), or a device or FIFO's
};

/** What `outputFile` is written as: the format its extension names (WAV for a name without one of ours, such as
    a device), with the bits and dither of the settings. */
OutputFormat outputFormatFor (const juce::File& outputFile, const RenderSettings& settings);

/** The true peak above which a loudness-matched output draws a warning. */
constexpr double matchedTruePeakLimitDbtp = -1.0;

/** The largest gain loudness matching applies, either way. The plug-in's own level controls span less (input
    -20 dB with output -24 dB is 44 dB down); a larger difference comes from damaged input, and no gain is applied. */
constexpr double maxMatchGainDb = 48.0;

/** Applies the saved state, then the preset, then the --set values, to a processor. Returns an error text (unknown parameter,
    value out of range), or an empty string. */
juce::String applySettings (KarvoSonicAudioProcessor& processor, const RenderSettings& settings);

/** Creates and destroys processors one at a time: the framework's timer and parameter machinery they start
    are shared by the whole program. */
std::unique_ptr<KarvoSonicAudioProcessor> createProcessor();
void destroyProcessor (std::unique_ptr<KarvoSonicAudioProcessor>& processor);

struct RenderOutcome
{
    bool ok = false;
    juce::String error;             // one line, when !ok
    juce::StringArray warnings;     // one line each
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    int latency = 0;
    Loudness input, output;         // output: after any loudness matching
    double matchGainDb = NAN;       // the applied gain; NaN when no matching was asked for or possible
    juce::String matchNote;         // why no gain was applied, when matching was asked for
};

/** Renders `inputFile` to `outputFile` (in the format outputFormatFor gives). Never leaves a partial or changed output behind on
    failure. `workDone`, when given, grows as the render goes, up to workUnits() of the file's length. The
    destination checks (same path as the input, missing folder) are the caller's. */
RenderOutcome renderFile (const RenderSettings& settings, const juce::File& inputFile, const juce::File& outputFile,
                          std::atomic<juce::int64>* workDone = nullptr);

/** The work of rendering `frames` frames, in the units renderFile counts: processing, and each loudness
    measurement, count the frames once. */
inline juce::int64 workUnits (juce::int64 frames, const RenderSettings& settings)
{
    return frames * (settings.matchLoudness ? 4 : 3);
}

} // namespace vivoravi::render
