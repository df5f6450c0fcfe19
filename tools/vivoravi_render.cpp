// vivoravi-render: offline renderer that runs audio files through the plug-in's processor.

#include "PluginProcessor.h"
#include "FactoryPresets.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace
{
constexpr const char* usageText =
    "usage: vivoravi-render [options] INPUT OUTPUT\n"
    "       vivoravi-render --analyze [SECONDS] [--block N] INPUT\n"
    "  --preset N          start from factory preset N (1 to 4), applied before any --set\n"
    "  --set ID=VALUE      set a parameter to a real value (repeatable)\n"
    "  --block N           host block size (default 512)\n"
    "  --keep-latency      write the raw host output instead of removing the reported latency\n"
    "  --analyze [SECONDS] run the live-input analysis over the first SECONDS (1 to 8, default 2) of INPUT\n"
    "                      and print the 13 gentle settings as ID=VALUE lines; no OUTPUT is given or\n"
    "                      written. Also accepted as --analyze=SECONDS. When the input holds no usable\n"
    "                      signal it prints \"No usable audio signal found.\" and exits with status 1;\n"
    "                      an input shorter than SECONDS is an error\n"
    "  --help              show this text\n"
    "Errors are reported on one line on stderr with exit status 2; the output file is then left untouched.\n";

struct Options
{
    std::vector<std::pair<juce::String, float>> sets;
    int preset = 0; // 0: none
    int blockSize = 512;
    bool keepLatency = false;
    bool analyze = false;
    int analyzeSeconds = 0; // 0: the processor's default duration
    juce::String inputPath, outputPath;
};

[[noreturn]] void fail (const juce::String& message)
{
    std::fprintf (stderr, "vivoravi-render: error: %s\n", message.toRawUTF8());
    std::exit (2);
}

bool parseFloatStrict (const juce::String& text, float& out)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    const double v = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (v))
        return false;
    out = (float) v;
    return true;
}

bool parseIntStrict (const juce::String& text, int& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        return false;
    out = t.getIntValue();
    return true;
}

Options parseArguments (const juce::StringArray& args)
{
    Options o;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--help" || a == "-h")
        {
            std::printf ("%s", usageText);
            std::exit (0);
        }
        if (a == "--set")
        {
            if (i + 1 >= args.size())
                fail ("--set needs ID=VALUE");
            const auto spec = args[++i];
            const int eq = spec.indexOfChar ('=');
            float value = 0.0f;
            if (eq <= 0 || ! parseFloatStrict (spec.substring (eq + 1), value))
                fail ("malformed --set '" + spec + "' (expected ID=VALUE with a number)");
            o.sets.emplace_back (spec.substring (0, eq).trim(), value);
        }
        else if (a == "--preset" || a.startsWith ("--preset="))
        {
            if (o.preset != 0)
                fail ("--preset given twice");
            const auto text = a.startsWith ("--preset=") ? a.fromFirstOccurrenceOf ("=", false, false)
                                                         : (i + 1 < args.size() ? args[++i] : juce::String());
            if (! parseIntStrict (text, o.preset) || ! vivoravi::presets::isFactoryPreset (o.preset))
                fail ("--preset takes a factory preset number from 1 to 4, not '" + text + "'");
        }
        else if (a == "--block")
        {
            if (i + 1 >= args.size() || ! parseIntStrict (args[i + 1], o.blockSize) || o.blockSize < 1)
                fail ("--block needs a positive whole number");
            ++i;
        }
        else if (a == "--keep-latency")
        {
            o.keepLatency = true;
        }
        else if (a == "--analyze" || a.startsWith ("--analyze="))
        {
            if (o.analyze)
                fail ("--analyze given twice");
            o.analyze = true;

            // The duration is optional: "--analyze=N", or "--analyze N" when the next word is a number.
            juce::String secondsText;
            float probe = 0.0f;
            if (a.startsWith ("--analyze="))
                secondsText = a.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < args.size() && parseFloatStrict (args[i + 1], probe))
                secondsText = args[++i];

            if (secondsText.isNotEmpty() || a.startsWith ("--analyze="))
                if (! parseIntStrict (secondsText, o.analyzeSeconds) || o.analyzeSeconds < 1 || o.analyzeSeconds > 8)
                    fail ("--analyze takes a whole number of seconds from 1 to 8, not '" + secondsText + "'");
        }
        else if (a.startsWith ("--"))
        {
            fail ("unknown option '" + a + "'");
        }
        else
        {
            positional.add (a);
        }
    }

    if (o.analyze)
    {
        if (o.keepLatency)
            fail ("--keep-latency has no meaning with --analyze");
        if (positional.size() != 1)
            fail ("--analyze expects only an INPUT path and writes no output file (see --help)");
        o.inputPath = positional[0];
        return o;
    }

    if (positional.size() != 2)
        fail ("expected INPUT and OUTPUT paths (see --help)");

    o.inputPath = positional[0];
    o.outputPath = positional[1];
    return o;
}

double toDb (double linear) { return linear > 0.0 ? 20.0 * std::log10 (linear) : -INFINITY; }

void printLevels (const char* label, const juce::AudioBuffer<float>& b, int numSamples)
{
    double peak = 0.0, sumSquares = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const double v = b.getSample (ch, i);
            peak = std::max (peak, std::abs (v));
            sumSquares += v * v;
        }
    const double count = (double) numSamples * b.getNumChannels();
    const double rms = count > 0 ? std::sqrt (sumSquares / count) : 0.0;
    std::printf ("%s peak %.2f dBFS, RMS %.2f dBFS\n", label, toDb (peak), toDb (rms));
}

/** Runs a capture over the start of the input, block by block, as a host would feed live audio.
    Returns the process exit status. */
int runAnalysis (KarvoSonicAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    const int numChannels = input.getNumChannels();
    const int length = input.getNumSamples();
    const int seconds = processor.aiAnalysisDurationSeconds.load();
    const auto needed = (juce::int64) ((double) seconds * processor.getCurrentSampleRate() + 0.5);
    if ((juce::int64) length < needed)
        fail ("input is too short for a " + juce::String (seconds) + " s analysis (" + juce::String (needed)
              + " samples needed, " + juce::String (length) + " available)");

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    processor.requestAnalysis();
    for (int pos = 0; pos < length; pos += blockSize)
    {
        const auto state = processor.getAnalysisState();
        if (state == AnalysisState::done || state == AnalysisState::failed)
            break;
        const int n = std::min (blockSize, length - pos);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        for (int ch = 0; ch < numChannels; ++ch)
            view.copyFrom (ch, 0, input, ch, pos, n);
        processor.processBlock (view, midi);
    }

    GentleSettings result;
    if (processor.takeAnalysisResult (result))
    {
        for (int i = 0; i < GentleSettings::numValues; ++i)
            std::printf ("%s=%g\n", GentleSettings::parameterIDs[(size_t) i], (double) result.values[(size_t) i]);
        return 0;
    }

    if (processor.getAnalysisState() == AnalysisState::failed)
    {
        std::printf ("No usable audio signal found.\n");
        return 1;
    }

    fail ("the analysis did not complete"); // unreachable with enough input
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto options = parseArguments (args);

    const juce::File inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.inputPath);
    const juce::File outputFile = options.analyze
                                      ? juce::File()
                                      : juce::File::getCurrentWorkingDirectory().getChildFile (options.outputPath);

    if (! inputFile.existsAsFile())
        fail ("input file not found: " + inputFile.getFullPathName());
    if (! options.analyze)
    {
        if (inputFile == outputFile
            || (outputFile.existsAsFile() && inputFile.getLinkedTarget() == outputFile.getLinkedTarget()))
            fail ("output path is the same as the input path: " + outputFile.getFullPathName());
        if (outputFile.isDirectory())
            fail ("output path is a directory: " + outputFile.getFullPathName());
        if (! outputFile.getParentDirectory().isDirectory())
            fail ("output folder does not exist: " + outputFile.getParentDirectory().getFullPathName());
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
    if (reader == nullptr)
        fail ("cannot read audio from " + inputFile.getFullPathName() + " (expected WAV, AIFF or FLAC)");

    const int numChannels = (int) reader->numChannels;
    if (numChannels < 1 || numChannels > 2)
        fail ("input has " + juce::String (numChannels) + " channels; only mono and stereo are supported");
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        fail ("input file is too long");
    const double sampleRate = reader->sampleRate;
    if (! (sampleRate > 0.0))
        fail ("input file has no valid sample rate");

    KarvoSonicAudioProcessor processor;

    if (options.preset != 0)
        for (const auto& write : vivoravi::presets::writesFor (options.preset))
            if (auto* param = processor.parameters.getParameter (write.id))
                param->setValueNotifyingHost (param->convertTo0to1 (write.value));

    for (const auto& [id, value] : options.sets)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id));
        if (param == nullptr)
            fail ("unknown parameter '" + id + "'");
        const auto& range = param->getNormalisableRange();
        if (value < range.start || value > range.end)
            fail ("value " + juce::String (value) + " for '" + id + "' is outside " + juce::String (range.start)
                  + " to " + juce::String (range.end));
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> input (numChannels, length);
    if (length > 0 && ! reader->read (&input, 0, length, 0, true, true))
        fail ("cannot read audio from " + inputFile.getFullPathName());

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        fail ("the processor refused the channel layout");
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    if (options.analyze)
    {
        if (options.analyzeSeconds > 0)
            processor.aiAnalysisDurationSeconds = options.analyzeSeconds;
        return runAnalysis (processor, input, options.blockSize);
    }

    const int latency = processor.getLatencySamples();
    const int extra = options.keepLatency ? 0 : latency;
    const int total = length + extra;

    juce::AudioBuffer<float> rendered (numChannels, total);
    rendered.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        rendered.copyFrom (ch, 0, input, ch, 0, length);

    juce::AudioBuffer<float> block (numChannels, options.blockSize);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += options.blockSize)
    {
        const int n = std::min (options.blockSize, total - pos);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        for (int ch = 0; ch < numChannels; ++ch)
            view.copyFrom (ch, 0, rendered, ch, pos, n);
        processor.processBlock (view, midi);
        for (int ch = 0; ch < numChannels; ++ch)
            rendered.copyFrom (ch, pos, view, ch, 0, n);
    }

    juce::AudioBuffer<float> output (numChannels, length);
    for (int ch = 0; ch < numChannels; ++ch)
        output.copyFrom (ch, 0, rendered, ch, extra, length);

    // Write next to the destination first, then move into place, so a failed write leaves no partial file.
    const auto tempFile = outputFile.getSiblingFile ("." + outputFile.getFileName() + ".partial");
    tempFile.deleteFile();
    {
        std::unique_ptr<juce::OutputStream> stream (tempFile.createOutputStream());
        if (stream == nullptr)
            fail ("cannot write " + outputFile.getFullPathName());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            tempFile.deleteFile();
            fail ("cannot create a WAV writer for " + outputFile.getFullPathName());
        }
        stream.release(); // the writer owns the stream now
        if (! writer->writeFromAudioSampleBuffer (output, 0, length))
        {
            writer.reset();
            tempFile.deleteFile();
            fail ("writing " + outputFile.getFullPathName() + " failed");
        }
    }
    if (! tempFile.moveFileTo (outputFile))
    {
        tempFile.deleteFile();
        fail ("cannot move the result to " + outputFile.getFullPathName());
    }

    std::printf ("input:  %s (%d ch, %.0f Hz, %d samples)\n", inputFile.getFullPathName().toRawUTF8(), numChannels,
                 sampleRate, length);
    printLevels ("input: ", input, length);
    std::printf ("output: %s\n", outputFile.getFullPathName().toRawUTF8());
    printLevels ("output:", output, length);
    std::printf ("latency: %d samples%s\n", latency, options.keepLatency ? " (kept)" : " (removed)");
    return 0;
}
