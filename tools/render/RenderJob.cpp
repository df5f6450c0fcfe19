#include "RenderJob.h"
#include "FactoryPresets.h"
#include "AudioInput.h"
#include "AudioOutput.h"

#include <cstdio>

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
juce::int64 countNonFinite (const juce::AudioBuffer<float>& audio, int start, int length)
{
    juce::int64 n = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
            n += ! std::isfinite (audio.getSample (ch, i));
    return n;
}

/** Loudness and damaged samples of a signal that arrives block by block. */
struct Measurement
{
    Measurement (int numChannels, double rate) : meter (numChannels, rate) {}

    void add (const juce::AudioBuffer<float>& audio, int start, int n)
    {
        meter.add (audio, start, n);
        nonFinite += countNonFinite (audio, start, n);
    }

    LoudnessMeter meter;
    juce::int64 nonFinite = 0;
};

/** A scratch file of raw float frames, for the second pass of loudness matching, removed when it is closed or the
    process ends (on Linux also when it is killed: the C library's temporary file has no name). */
class Scratch
{
public:
#ifdef _WIN32
    // The C runtime's tmpfile() writes into the root of the drive, which users may not; 'D' deletes on close.
    Scratch() : f (_wfopen (juce::File::createTempFile (".vivoravi-scratch").getFullPathName().toWideCharPointer(), L"w+bD")) {}
#else
    Scratch() : f (std::tmpfile()) {}
#endif
    ~Scratch()
    {
        if (f != nullptr)
            std::fclose (f);
    }
    Scratch (const Scratch&) = delete;
    Scratch& operator= (const Scratch&) = delete;

    bool isOpen() const noexcept { return f != nullptr; }

    bool write (const juce::AudioBuffer<float>& audio, int start, int n)
    {
        interleaved.resize ((size_t) (n * audio.getNumChannels()));
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                interleaved[(size_t) (i * audio.getNumChannels() + ch)] = audio.getSample (ch, start + i);
        return std::fwrite (interleaved.data(), sizeof (float), interleaved.size(), f) == interleaved.size();
    }

    bool rewind() { return std::fflush (f) == 0 && std::fseek (f, 0, SEEK_SET) == 0; }

    bool read (juce::AudioBuffer<float>& audio, int n)
    {
        interleaved.resize ((size_t) (n * audio.getNumChannels()));
        if (std::fread (interleaved.data(), sizeof (float), interleaved.size(), f) != interleaved.size())
            return false;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                audio.setSample (ch, i, interleaved[(size_t) (i * audio.getNumChannels() + ch)]);
        return true;
    }

private:
    std::FILE* f;
    std::vector<float> interleaved;
};

/** Runs the whole input through the processor block by block, exactly as one long buffer would be (the same
    block boundaries, `extra` frames of silence after the end to flush the latency), and hands each piece of the
    output after the first `extra` frames to `sink` in order. Returns "" or a one-line reason. */
template <typename Sink>
juce::String processStream (KarvoSonicAudioProcessor& processor, AudioInput& input, int blockSize, int extra,
                            Measurement& inputMeasurement, std::atomic<juce::int64>* workDone, Sink&& sink)
{
    const auto length = input.length;
    const auto total = length + extra;
    const int numChannels = input.numChannels;
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - pos);
        const int fromFile = (int) std::clamp<juce::int64> (length - pos, 0, n);
        if (fromFile > 0)
        {
            const int got = input.read (block, fromFile);
            if (got != fromFile)
                return got < 0 ? input.error : juce::String ("the file ended early (it changed while being read?)");
            inputMeasurement.add (block, 0, fromFile);
        }
        for (int ch = 0; ch < numChannels; ++ch)
            block.clear (ch, fromFile, blockSize - fromFile);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        processor.processBlock (view, midi);
        const auto keepFrom = std::max<juce::int64> (pos, extra), keepTo = std::min<juce::int64> (pos + n, extra + length);
        if (keepTo > keepFrom)
            if (const auto error = sink (view, (int) (keepFrom - pos), (int) (keepTo - keepFrom)); error.isNotEmpty())
                return error;
        if (workDone != nullptr)
            *workDone += 3 * (juce::int64) fromFile; // processing and both measurements
    }
    return {};
}

juce::String matchNoteFor (const Measurement& in, const Measurement& out, const Loudness& inL, const Loudness& outL, double& gainDb)
{
    gainDb = NAN;
    if (in.nonFinite > 0 || out.nonFinite > 0)
        return "no gain applied: the " + juce::String (in.nonFinite > 0 ? "input" : "output") + " holds "
               + juce::String (in.nonFinite > 0 ? in.nonFinite : out.nonFinite)
               + " samples that are not finite numbers (NaN or infinity)";
    if (! inL.hasIntegrated() || ! outL.hasIntegrated())
        return juce::String ("no gain applied: the ") + (inL.hasIntegrated() ? "output" : "input")
               + " has no integrated loudness (silent, or shorter than 0.4 s)";
    const double g = inL.integratedLufs - outL.integratedLufs;
    if (std::abs (g) > maxMatchGainDb)
        return "no gain applied: matching needs " + juce::String (g > 0 ? "+" : "") + formatLevel (g, 2) + " dB, more than the "
               + formatLevel (maxMatchGainDb, 0) + " dB the renderer applies (input " + formatLevel (inL.integratedLufs)
               + " LUFS, output " + formatLevel (outL.integratedLufs) + " LUFS)";
    gainDb = g;
    return {};
}
} // namespace

OutputFormat outputFormatFor (const juce::File& outputFile, const RenderSettings& settings)
{
    OutputFormat f;
    f.format = settings.formatOption.value_or (formatOfName (outputFile.getFullPathName()).value_or (FileFormat::wav));
    f.bits = settings.bits != 0 ? settings.bits : defaultBits (f.format);
    f.dither = settings.dither;
    return f;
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

    auto opened = openAudioFile (inputFile);
    if (opened.input == nullptr)
        return failWith ("cannot read audio from " + inputFile.getFullPathName() + ": " + opened.error);
    auto& input = *opened.input;
    r.warnings.addArray (input.warnings);
    if (const auto problem = checkRenderable (input); problem.isNotEmpty())
        return failWith (problem);

    const int numChannels = input.numChannels;
    const double sampleRate = input.sampleRate;
    const auto length = input.length;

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

    AudioOutput output (outputFile);
    if (const auto error = output.open (numChannels, sampleRate, outputFormatFor (outputFile, settings), input.metadata);
        error.isNotEmpty())
        return failWith (error);
    const auto writeError = [&outputFile] { return "writing " + outputFile.getFullPathName() + " failed"; };

    Measurement in (numChannels, sampleRate), out (numChannels, sampleRate);
    juce::String error;
    if (! settings.matchLoudness)
    {
        // One pass: read, process, measure and write each block.
        error = processStream (*processor, input, settings.blockSize, extra, in, workDone,
                               [&] (const juce::AudioBuffer<float>& b, int start, int n) {
                                   out.add (b, start, n);
                                   return output.write (b, start, n) ? juce::String() : writeError();
                               });
        if (error.isNotEmpty())
            return failWith (error);
        r.input = in.meter.result();
        r.output = out.meter.result();
    }
    else
    {
        // Two passes: the first measures the input and the processed output and keeps the output in a scratch
        // file; the second applies the gain those figures call for while writing, and measures the result.
        Scratch scratch;
        if (! scratch.isOpen())
            return failWith ("cannot create a scratch file for loudness matching");
        error = processStream (*processor, input, settings.blockSize, extra, in, workDone,
                               [&] (const juce::AudioBuffer<float>& b, int start, int n) {
                                   out.add (b, start, n);
                                   return scratch.write (b, start, n) ? juce::String() : juce::String ("writing the scratch file failed");
                               });
        if (error.isNotEmpty())
            return failWith (error);
        r.input = in.meter.result();
        r.output = out.meter.result();
        r.matchNote = matchNoteFor (in, out, r.input, r.output, r.matchGainDb);
        const bool applyGain = std::isfinite (r.matchGainDb);
        const auto gain = applyGain ? (float) std::pow (10.0, r.matchGainDb / 20.0) : 1.0f;

        if (! scratch.rewind())
            return failWith ("reading the scratch file failed");
        LoudnessMeter matched (numChannels, sampleRate);
        juce::AudioBuffer<float> block (numChannels, 16384);
        for (juce::int64 pos = 0; pos < length; pos += block.getNumSamples())
        {
            const int n = (int) std::min<juce::int64> (block.getNumSamples(), length - pos);
            if (! scratch.read (block, n))
                return failWith ("reading the scratch file failed");
            if (applyGain)
            {
                block.applyGain (0, n, gain);
                matched.add (block, 0, n);
            }
            if (! output.write (block, 0, n))
                return failWith (writeError());
            if (workDone != nullptr)
                *workDone += n;
        }
        if (applyGain)
        {
            r.output = matched.result();
            if (r.output.truePeakDbtp > matchedTruePeakLimitDbtp)
                r.warnings.add ("true peak after loudness matching is " + formatLevel (r.output.truePeakDbtp, 2)
                                + " dBTP, above " + formatLevel (matchedTruePeakLimitDbtp, 0)
                                + " dBTP (written as is, not limited)");
        }
    }

    if (const auto e = output.commit(); e.isNotEmpty())
        return failWith (e);
    if (const auto lost = output.metadataLeftOut(); lost.isNotEmpty())
        r.warnings.add ("the input's metadata this " + juce::String (formatName (outputFormatFor (outputFile, settings).format))
                        + " file has no place for is left out: " + lost);

    r.ok = true;
    r.numChannels = numChannels;
    r.sampleRate = sampleRate;
    r.length = length;
    r.latency = latency;
    return r;
}
} // namespace vivoravi::render
