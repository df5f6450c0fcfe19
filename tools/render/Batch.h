#pragma once

// Many inputs, the same settings, several renders at once.

#include "Options.h"

namespace vivoravi::render
{
/** The output file of one input in the batch folder: its base name with the extension of
    the batch's format (--format; .wav by default). */
juce::File batchOutputFor (const juce::File& input, const juce::File& outDir, const RenderSettings& settings);

/** Checks the batch before anything runs (ends the process with an error for a missing folder, two inputs
    that would write one output, an output that would replace an input), then renders every input, reports
    progress on stderr and prints a summary table. Returns the exit status: 0 when every input was rendered,
    1 otherwise. */
int runBatch (const Options& options);
} // namespace vivoravi::render
