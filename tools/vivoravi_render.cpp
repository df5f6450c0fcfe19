// vivoravi-render: offline renderer that runs audio files through the plug-in's processor, measures their
// loudness, renders batches and draws the response of a setting. The parts live in tools/render/.

#include "render/AudioInput.h"
#include "render/Batch.h"
#include "render/Plot.h"
#include "render/TemporaryFiles.h"
#include "StateFile.h"

#include <csignal>
#include <cstdio>

using namespace vivoravi::render;

namespace
{
/** Where the lines that report what was done go: stdout, unless the audio goes there (then stderr). */
std::FILE* report = stdout;

void printLevels (std::FILE* to, const char* label, const Loudness& l)
{
    if (! l.measured)
    {
        std::fprintf (to, "%s not measured (the loudness meter cannot measure this signal)\n", label);
        return;
    }
    std::fprintf (to, "%s peak %s dBFS, integrated %s LUFS, range %s LU, true peak %s dBTP\n", label,
                 formatLevel (l.samplePeakDbfs, 2).toRawUTF8(), formatLevel (l.integratedLufs).toRawUTF8(),
                 formatLevel (l.rangeLu).toRawUTF8(), formatLevel (l.truePeakDbtp).toRawUTF8());
}

/** Runs a capture over the start of the input, block by block, as a host would feed live audio.
    Returns the process exit status. */
int runAnalysis (const Options& options)
{
    const juce::File inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[0]);
    if (! inputFile.existsAsFile())
        fail ("input file not found: " + inputFile.getFullPathName());

    auto opened = openAudioFile (inputFile);
    if (opened.input == nullptr)
        fail ("cannot read audio from " + inputFile.getFullPathName() + ": " + opened.error);
    auto& input = *opened.input;
    for (const auto& w : input.warnings)
        warn (w);
    if (const auto problem = checkRenderable (input); problem.isNotEmpty())
        fail (problem);
    const int numChannels = input.numChannels;
    const double sampleRate = input.sampleRate;
    const auto length = input.length;

    auto processor = createProcessor();
    if (const auto error = applySettings (*processor, options.settings); error.isNotEmpty())
        fail (error);
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor->setBusesLayout (layout))
        fail ("the processor refused the channel layout");
    const int blockSize = options.settings.blockSize;
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    if (options.analyzeSeconds > 0)
        processor->aiAnalysisDurationSeconds = options.analyzeSeconds;

    const int seconds = processor->aiAnalysisDurationSeconds.load();
    const auto needed = (juce::int64) ((double) seconds * sampleRate + 0.5);
    if ((juce::int64) length < needed)
        fail ("input is too short for a " + juce::String (seconds) + " s analysis (" + juce::String (needed)
              + " samples needed, " + juce::String (length) + " available)");
    // Only the part the capture needs is read, block by block.

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    processor->requestAnalysis();
    for (juce::int64 pos = 0; pos < length; pos += blockSize)
    {
        const auto state = processor->getAnalysisState();
        if (state == AnalysisState::done || state == AnalysisState::failed)
            break;
        const int n = (int) std::min<juce::int64> (blockSize, length - pos);
        if (input.read (block, n) != n)
            fail ("cannot read audio from " + inputFile.getFullPathName() + ": "
                  + (input.error.isNotEmpty() ? input.error : juce::String ("the file ended early")));
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        processor->processBlock (view, midi);
    }

    GentleSettings result;
    if (processor->takeAnalysisResult (result))
    {
        for (const auto& field : GentleSettings::fields)
            std::printf ("%s=%g\n", field.id(), (double) (result.*field.value) + 0.0); // no "-0"
        return 0;
    }

    if (processor->getAnalysisState() == AnalysisState::failed)
    {
        std::printf ("No usable audio signal found.\n");
        return 1;
    }

    fail ("the analysis did not complete"); // unreachable with enough input
}

int renderSingle (const Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File inputFile = cwd.getChildFile (options.positional[0]);
    const juce::File outputFile = cwd.getChildFile (options.positional[1]);

    if (! inputFile.existsAsFile())
        fail ("input file not found: " + inputFile.getFullPathName());
    if (inputFile == outputFile
        || (outputFile.existsAsFile() && inputFile.getLinkedTarget() == outputFile.getLinkedTarget()))
        fail ("output path is the same as the input path: " + outputFile.getFullPathName());
    if (outputFile.isDirectory())
        fail ("output path is a directory: " + outputFile.getFullPathName());
    if (! outputFile.getParentDirectory().isDirectory())
        fail ("output folder does not exist: " + outputFile.getParentDirectory().getFullPathName());
    if (! formatOfName (options.positional[1]).has_value() && ! isDeviceOrFifo (outputFile.getFullPathName()))
        fail ("output path '" + options.positional[1] + "' does not end in .wav, .flac, .aif or .aiff (the extension gives the format)");

    const auto r = renderFile (options.settings, inputFile, outputFile);
    if (! r.ok)
        fail (r.error);

    std::fprintf (report, "input:  %s (%d ch, %s Hz, %lld samples)\n", inputFile.getFullPathName().toRawUTF8(), r.numChannels,
                  formatRate (r.sampleRate).toRawUTF8(), (long long) r.length);
    printLevels (report, "input: ", r.input);
    std::fprintf (report, "output: %s\n", outputFile.getFullPathName().toRawUTF8());
    printLevels (report, "output:", r.output);
    if (options.settings.matchLoudness)
    {
        if (std::isfinite (r.matchGainDb))
            std::fprintf (report, "loudness match: gain %s%s dB\n", r.matchGainDb >= 0 ? "+" : "",
                          formatLevel (r.matchGainDb, 2).toRawUTF8());
        else
            std::fprintf (report, "loudness match: %s\n", r.matchNote.toRawUTF8());
    }
    std::fprintf (report, "latency: %d samples%s\n", r.latency, options.settings.keepLatency ? " (kept)" : " (removed)");
    std::fflush (report);
    for (const auto& w : r.warnings)
        warn (w);
    return 0;
}

/** Fails before anything is rendered when a plot file cannot be written. */
void checkPlotPaths (const Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (const auto& [path, option] : { std::pair { options.plotPath, "--plot" }, std::pair { options.plotDataPath, "--plot-data" } })
        if (path.isNotEmpty())
        {
            const auto file = cwd.getChildFile (path);
            for (int i = 0; i < options.positional.size(); ++i)
            {
                const auto named = cwd.getChildFile (options.positional[i]);
                if (named == file)
                    fail (juce::String (option) + " file is " + (options.mode == Mode::single && i == 1 ? "the output: " : "one of the inputs: ")
                          + file.getFullPathName());
                if (options.mode == Mode::batch && batchOutputFor (named, cwd.getChildFile (options.outDir), options.settings) == file)
                    fail (juce::String (option) + " file is one of the outputs: " + file.getFullPathName());
            }
            if (const auto problem = checkWritable (file); problem.isNotEmpty())
                fail (juce::String (option) + ": " + problem);
        }
    if (options.plotPath.isNotEmpty() && cwd.getChildFile (options.plotPath) == cwd.getChildFile (options.plotDataPath))
        fail ("--plot and --plot-data name the same file");
}

/** Reads and checks the --state file once; every processor then loads the block. */
void readStateFile (Options& options)
{
    if (options.statePath.isEmpty())
        return;
    const auto read = vivoravi::statefile::loadStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.statePath));
    if (! read.ok())
        fail (read.error);
    options.settings.state = read.pluginState;
}

/** Fails before anything is rendered when the --save-state file cannot be written or would replace another. */
void checkSaveStatePath (const Options& options)
{
    if (options.saveStatePath.isEmpty())
        return;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto file = cwd.getChildFile (options.saveStatePath);
    for (const auto& path : options.positional)
        if (cwd.getChildFile (path) == file
            || (options.mode == Mode::batch && batchOutputFor (cwd.getChildFile (path), cwd.getChildFile (options.outDir), options.settings) == file))
            fail ("--save-state file is one of the input or output files: " + file.getFullPathName());
    for (const auto& path : { options.plotPath, options.plotDataPath, options.statePath })
        if (path.isNotEmpty() && cwd.getChildFile (path) == file)
            fail ("--save-state names the same file as another option: " + file.getFullPathName());
    if (const auto problem = checkWritable (file); problem.isNotEmpty())
        fail ("--save-state: " + problem);
}

void writeStateFile (const Options& options)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.saveStatePath);
    auto processor = createProcessor();
    auto error = applySettings (*processor, options.settings);
    if (error.isEmpty())
        error = vivoravi::statefile::saveStateFile (*processor, file);
    destroyProcessor (processor);
    if (error.isNotEmpty())
        fail (error);
    std::fprintf (report, "state: %s\n", file.getFullPathName().toRawUTF8());
}

void writePlots (const Options& options)
{
    juce::String error;
    const auto data = measurePlot (options.settings, error);
    if (error.isNotEmpty())
        fail (error);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (options.plotPath.isNotEmpty())
    {
        const auto file = cwd.getChildFile (options.plotPath);
        if (const auto e = writePlotPng (file, drawPlot (data)); e.isNotEmpty())
            fail (e);
        std::fprintf (report, "plot: %s\n", file.getFullPathName().toRawUTF8());
    }
    if (options.plotDataPath.isNotEmpty())
    {
        const auto file = cwd.getChildFile (options.plotDataPath);
        if (const auto e = writeTextFile (file, plotCsv (data)); e.isNotEmpty())
            fail (e);
        std::fprintf (report, "plot data: %s\n", file.getFullPathName().toRawUTF8());
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    vivoravi::files::installInterruptCleanup();
    // A reader that goes away (an output FIFO, a pipe on stdout) makes the write fail with a message instead of
    // ending the process silently. (Windows has no SIGPIPE: a write to a closed pipe fails there anyway.)
#ifdef SIGPIPE
    std::signal (SIGPIPE, SIG_IGN);
#endif

    juce::StringArray args;
    if (const auto error = readArguments (argc - 1, argv + 1, args); error.isNotEmpty())
        fail (error);
    auto options = parseArguments (args);
    readStateFile (options);

    if (options.mode == Mode::analyze)
        return runAnalysis (options);

    // Settings errors before any file is touched.
    {
        auto probe = createProcessor();
        const auto error = applySettings (*probe, options.settings);
        destroyProcessor (probe);
        if (error.isNotEmpty())
            fail (error);
    }
    checkPlotPaths (options);
    checkSaveStatePath (options);

    if (options.mode == Mode::single
        && isStandardOutput (juce::File::getCurrentWorkingDirectory().getChildFile (options.positional[1]).getFullPathName()))
        report = stderr;

    int status = 0;
    if (options.mode == Mode::single)
        status = renderSingle (options);
    else if (options.mode == Mode::batch)
        status = runBatch (options);

    if (options.plotPath.isNotEmpty() || options.plotDataPath.isNotEmpty())
        writePlots (options);
    if (status == 0 && options.saveStatePath.isNotEmpty())
        writeStateFile (options);
    return status;
}
