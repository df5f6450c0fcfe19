#pragma once

// A picture of the current settings: the frequency response at two input levels, measured by running the
// real processor with stepped sines, and the harmonic spectrum of a 1 kHz tone.

#include "RenderJob.h"

namespace vivoravi::render
{
struct ResponseCurve
{
    double inputDbfs = 0.0;       // peak level of the test sines
    std::vector<double> gainDb;   // output over input at the sine's frequency, one per PlotData::frequencies
};

struct PlotData
{
    double sampleRate = 48000.0;
    bool highQuality = false;
    std::vector<double> frequencies;     // 20 Hz to 20 kHz, log-spaced
    std::vector<ResponseCurve> curves;   // -30 and -10 dBFS
    double toneHz = 1000.0, toneDbfs = -10.0;
    std::vector<double> harmonicDbfs;    // output level of harmonic 1 (the tone) to N, peak dBFS
    juce::String settingsText;           // the settings in words, for the title
};

/** The test levels and the spectrum tone. */
constexpr double plotLevelsDbfs[] = { -30.0, -10.0 };
constexpr int plotHarmonics = 20;

/** Measures the curves with the given settings (stereo, 48 kHz, both channels carrying the test signal).
    Returns an error text in `error` when the settings are refused. */
PlotData measurePlot (const RenderSettings& settings, juce::String& error);

/** The settings as the title names them: the preset (or "default settings") and every parameter whose value
    differs from it. */
juce::String describeSettings (const RenderSettings& settings);

juce::Image drawPlot (const PlotData& data, int width = 1200, int height = 860);

/** One row per point: curve,input_dbfs,frequency_hz,db (gain in dB for "response", output level in dBFS for
    "harmonic"). */
juce::String plotCsv (const PlotData& data);

/** Writes text or a PNG through a temporary sibling; returns an error text or "". */
juce::String writePlotPng (const juce::File& file, const juce::Image& image);
juce::String writeTextFile (const juce::File& file, const juce::String& text);

/** Why `file` cannot be written as an output (folder missing, is a folder, not creatable), or "". Leaves no
    file behind. */
juce::String checkWritable (const juce::File& file);
} // namespace vivoravi::render
