#pragma once

#include "PluginProcessor.h"
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <unistd.h>

namespace vivoravi::test
{
/** Sets a parameter to a real value the way the host does. */
inline void setParam (juce::AudioProcessor& p, const juce::String& id, float realValue)
{
    auto& proc = dynamic_cast<KarvoSonicAudioProcessor&> (p);
    auto* param = proc.parameters.getParameter (id);
    if (param == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}

/** A processor prepared for the given layout, rate and block size. */
inline std::unique_ptr<KarvoSonicAudioProcessor> makeProcessor (int channels = 2, double rate = 48000.0, int block = 512)
{
    auto p = std::make_unique<KarvoSonicAudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

/** Settings under which the whole chain is transparent apart from the latency. */
inline void setNeutral (juce::AudioProcessor& p)
{
    for (auto [id, v] : std::initializer_list<std::pair<const char*, float>> {
             { "clarity", 0 }, { "midfocus", 0 }, { "air", 0 }, { "width", 0 }, { "drive", 0 }, { "outputdrive", 0 },
             { "mix", 100 }, { "output", 0 }, { "ceiling", 0 }, { "monobasson", 0 }, { "monobassolo", 0 },
             { "oversample", 0 } })
        setParam (p, id, v);
}

/** Runs a signal through the processor in host blocks of the given size, from its start; stops early after
    a block for which `stopAfterBlock` (when given) returns true. */
inline void processInBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& signal, int blockSize,
                             const std::function<bool()>& stopAfterBlock = {})
{
    juce::MidiBuffer midi;
    for (int pos = 0; pos < signal.getNumSamples(); pos += blockSize)
    {
        const int n = std::min (blockSize, signal.getNumSamples() - pos);
        float* chans[2] = { signal.getWritePointer (0) + pos,
                            signal.getNumChannels() > 1 ? signal.getWritePointer (1) + pos : nullptr };
        juce::AudioBuffer<float> view (chans, signal.getNumChannels(), n);
        p.processBlock (view, midi);
        if (stopAfterBlock && stopAfterBlock())
            break;
    }
}

/** Writes a WAV file, replacing any existing file; false when no writer could be made. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 24)
{
    file.deleteFile(); // an output stream on an existing file would append to it
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) buffer.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** A deterministic test signal: a sum of sines with some noise, peak below 0.98. */
inline juce::AudioBuffer<float> makeTestSignal (int channels, int length, double rate, float level = 0.45f, unsigned seed = 7)
{
    juce::AudioBuffer<float> b (channels, length);
    juce::Random rng ((juce::int64) seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double v = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 37.0 * ch) * t)
                           + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t + ch)
                           + 0.2 * (rng.nextFloat() * 2.0f - 1.0f);
            b.setSample (ch, i, (float) (level * v));
        }
    return b;
}

/** RMS of a channel over [start, end). */
inline double rms (const juce::AudioBuffer<float>& b, int ch, int start, int end)
{
    double s = 0.0;
    for (int i = start; i < end; ++i)
        s += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (s / std::max (1, end - start));
}

/** Exit code and combined stdout/stderr of one of our command-line tools. */
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

/** Everything a FIFO gives until its writer closes it, read on another thread. */
inline std::future<juce::MemoryBlock> readFifo (const juce::File& fifo)
{
    return std::async (std::launch::async, [path = fifo.getFullPathName().toStdString()] {
        juce::MemoryBlock got;
        const int fd = ::open (path.c_str(), O_RDONLY);
        char buffer[65536];
        for (ssize_t n; fd >= 0 && (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
            got.append (buffer, (size_t) n);
        if (fd >= 0)
            ::close (fd);
        return got;
    });
}

inline ToolRun runTool (const juce::String& executable, const juce::StringArray& args)
{
    juce::StringArray command { executable };
    command.addArray (args);
    juce::ChildProcess process;
    ToolRun r;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    r.exitCode = (int) process.getExitCode();
    return r;
}

inline juce::AudioBuffer<float> makeSine (int channels, int length, double rate, double freq, float amplitude)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / rate)));
    return b;
}
} // namespace vivoravi::test
