#pragma once

// Shared by the renderer's command-line tests: a temporary folder per test, files written into and read from it,
// and the renderer run as a separate process.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TestHelpers.h"

namespace vivoravi::test
{
inline ToolRun render (const juce::StringArray& args)
{
    return runTool (VIVORAVI_RENDER_EXE, args);
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** An audio file's samples (empty when it cannot be read), with its rate and, if asked, its bit depth. */
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double& rate, int* bits = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    if (bits != nullptr)
        *bits = (int) reader->bitsPerSample;
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

/** A fresh temporary folder for each test, removed afterwards; `input` is the file renderToBytes renders. */
class RendererFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile ("vivoravi-render-test");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    /** Writes b into the folder as a 32-bit float WAV file. */
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& b, double rate = 48000.0)
    {
        const auto f = file (name);
        EXPECT_TRUE (writeWav (f, b, rate, 32)) << name;
        return f;
    }

    /** Renders `input` with the options into the folder as `name`; the output file's bytes (none if not written). */
    juce::MemoryBlock renderToBytes (const juce::StringArray& options, const juce::String& name)
    {
        auto args = options;
        args.add (input.getFullPathName());
        args.add (path (name));
        const auto r = render (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return bytesOf (file (name));
    }

    juce::File dir, input;
};

/** The same folder with a short stereo test signal written as `input` (0.27 s at 44.1 kHz). */
class RendererFolderWithInput : public RendererFolder
{
protected:
    void SetUp() override
    {
        RendererFolder::SetUp();
        input = write ("in.wav", makeTestSignal (2, 12000, 44100.0, 0.6f), 44100.0);
    }
};
} // namespace vivoravi::test
