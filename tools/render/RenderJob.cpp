#include "RenderJob.h"
#include "FactoryPresets.h"
#include "AtomicFileStream.h"

#include <mutex>

namespace vivoravi::render
{
namespace
{
std::mutex& processorLifetimeMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

std::unique_ptr<KarvoSonicAudioProcessor> createProcessor()
{
    const std::lock_guard<std::mutex> lock (processorLifetimeMutex());
    return std::make_unique<KarvoSonicAudioProcessor>();
}

void destroyProcessor (std::unique_ptr<KarvoSonicAudioProcessor>& processor)
{
    const std::lock_guard<std::mutex> lock (processorLifetimeMutex());
    processor.reset();
}

juce::String applySettings (KarvoSonicAudioProcessor& processor, const RenderSettings& settings)
{
    if (! settings.state.isEmpty())
        processor.setStateInformation (settings.state.getData(), (int) settings.state.getSize());

    if (settings.preset != 0)
        for (const auto& write : vivoravi::presets::writesFor (settings.preset))
            if (auto* param = processor.parameters.getParameter (write.id))
                param->setValueNotifyingHost (param->convertTo0to1 (write.value));

    for (const auto& [id, value] : settings.sets)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id));
        if (param == nullptr)
            return "unknown parameter '" + id + "'";
        const auto& range = param->getNormalisableRange();
        if (value < range.start || value > range.end)
            return "value " + juce::String (value) + " for '" + id + "' is outside " + juce::String (range.start)
                   + " to " + juce::String (range.end);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    return {};
}

namespace
{
juce::int64 countNonFinite (const juce::AudioBuffer<float>& audio, int length)
{
    juce::int64 n = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < length; ++i)
            n += ! std::isfinite (audio.getSample (ch, i));
    return n;
}

Loudness measure (const juce::AudioBuffer<float>& audio, int length, double rate, std::atomic<juce::int64>* workDone)
{
    LoudnessMeter meter (audio.getNumChannels(), rate);
    const int chunk = std::max (1, (int) rate);
    for (int pos = 0; pos < length; pos += chunk)
    {
        const int n = std::min (chunk, length - pos);
        meter.add (audio, pos, n);
        if (workDone != nullptr)
            *workDone += n;
    }
    return meter.result();
}
} // namespace

juce::String writeWavAtomically (const juce::File& outputFile, const juce::AudioBuffer<float>& audio, int numSamples,
                                 double sampleRate)
{
    files::AtomicFile out (outputFile.getFullPathName().toStdString());
    if (const auto error = out.open(); ! error.empty())
        return error;
    {
        auto* stream = new files::AtomicFileStream (out);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream, sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
        {
            delete stream; // still ours when no writer took it
            out.abandon ("cannot create a WAV writer for " + outputFile.getFullPathName().toStdString());
        }
        else if (! writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
        {
            out.abandon ("writing " + outputFile.getFullPathName().toStdString() + " failed");
        }
        // Closing the writer writes the header's sizes; the file keeps the first failure of any write.
    }
    return out.commit();
}

RenderOutcome renderFile (const RenderSettings& settings, const juce::File& inputFile, const juce::File& outputFile,
                          std::atomic<juce::int64>* workDone)
{
    RenderOutcome r;
    auto failWith = [&r] (const juce::String& message) {
        r.ok = false;
        r.error = message;
        return r;
    };

    if (! inputFile.existsAsFile())
        return failWith ("input file not found: " + inputFile.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
    if (reader == nullptr)
        return failWith ("cannot read audio from " + inputFile.getFullPathName() + " (expected WAV, AIFF or FLAC)");

    const int numChannels = (int) reader->numChannels;
    if (numChannels < 1 || numChannels > 2)
        return failWith ("input has " + juce::String (numChannels) + " channels; only mono and stereo are supported");
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        return failWith ("input file is too long");
    const double sampleRate = reader->sampleRate;
    if (! (sampleRate > 0.0))
        return failWith ("input file has no valid sample rate");

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> input (numChannels, length);
    if (length > 0 && ! reader->read (&input, 0, length, 0, true, true))
        return failWith ("cannot read audio from " + inputFile.getFullPathName());
    reader.reset();

    auto processor = createProcessor();
    struct Cleanup
    {
        std::unique_ptr<KarvoSonicAudioProcessor>& p;
        ~Cleanup() { destroyProcessor (p); }
    } cleanup { processor };

    if (const auto error = applySettings (*processor, settings); error.isNotEmpty())
        return failWith (error);

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor->setBusesLayout (layout))
        return failWith ("the processor refused the channel layout");
    processor->setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
    processor->prepareToPlay (sampleRate, settings.blockSize);

    const int latency = processor->getLatencySamples();
    const int extra = settings.keepLatency ? 0 : latency;
    const int total = length + extra;

    juce::AudioBuffer<float> rendered (numChannels, total);
    rendered.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        rendered.copyFrom (ch, 0, input, ch, 0, length);

    juce::AudioBuffer<float> block (numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += settings.blockSize)
    {
        const int n = std::min (settings.blockSize, total - pos);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        for (int ch = 0; ch < numChannels; ++ch)
            view.copyFrom (ch, 0, rendered, ch, pos, n);
        processor->processBlock (view, midi);
        for (int ch = 0; ch < numChannels; ++ch)
            rendered.copyFrom (ch, pos, view, ch, 0, n);
        if (workDone != nullptr)
            *workDone += (juce::int64) std::min (n, std::max (0, length - pos));
    }

    juce::AudioBuffer<float> output (numChannels, length);
    for (int ch = 0; ch < numChannels; ++ch)
        output.copyFrom (ch, 0, rendered, ch, extra, length);
    rendered.setSize (0, 0);

    r.input = measure (input, length, sampleRate, workDone);
    r.output = measure (output, length, sampleRate, workDone);

    if (settings.matchLoudness)
    {
        const auto inputDamaged = countNonFinite (input, length), outputDamaged = countNonFinite (output, length);
        if (inputDamaged > 0 || outputDamaged > 0)
        {
            r.matchNote = "no gain applied: the " + juce::String (inputDamaged > 0 ? "input" : "output") + " holds "
                          + juce::String (inputDamaged > 0 ? inputDamaged : outputDamaged)
                          + " samples that are not finite numbers (NaN or infinity)";
        }
        else if (! r.input.hasIntegrated() || ! r.output.hasIntegrated())
        {
            r.matchNote = juce::String ("no gain applied: the ") + (r.input.hasIntegrated() ? "output" : "input")
                          + " has no integrated loudness (silent, or shorter than 0.4 s)";
        }
        else if (const double gainDb = r.input.integratedLufs - r.output.integratedLufs; std::abs (gainDb) > maxMatchGainDb)
        {
            r.matchNote = "no gain applied: matching needs " + juce::String (gainDb > 0 ? "+" : "") + formatLevel (gainDb, 2)
                          + " dB, more than the " + formatLevel (maxMatchGainDb, 0) + " dB the renderer applies (input "
                          + formatLevel (r.input.integratedLufs) + " LUFS, output " + formatLevel (r.output.integratedLufs)
                          + " LUFS)";
        }
        else
        {
            output.applyGain ((float) std::pow (10.0, gainDb / 20.0));
            r.matchGainDb = gainDb;
            r.output = measure (output, length, sampleRate, workDone);
            if (r.output.truePeakDbtp > matchedTruePeakLimitDbtp)
                r.warnings.add ("true peak after loudness matching is " + formatLevel (r.output.truePeakDbtp, 2)
                                + " dBTP, above " + formatLevel (matchedTruePeakLimitDbtp, 0)
                                + " dBTP (written as is, not limited)");
        }
    }

    if (const auto error = writeWavAtomically (outputFile, output, length, sampleRate); error.isNotEmpty())
        return failWith (error);

    r.ok = true;
    r.numChannels = numChannels;
    r.sampleRate = sampleRate;
    r.length = length;
    r.latency = latency;
    return r;
}
} // namespace vivoravi::render
