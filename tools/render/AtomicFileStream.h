#pragma once

// The framework's output-stream interface over an AtomicFile, for the writers that take a stream (WAV, PNG).

#include <JuceHeader.h>

#include "TemporaryFiles.h"

namespace vivoravi::files
{
class AtomicFileStream : public juce::OutputStream
{
public:
    explicit AtomicFileStream (AtomicFile& f) : file (f) {}

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override { return newPosition >= 0 && file.seek ((std::uint64_t) newPosition); }
    juce::int64 getPosition() override { return (juce::int64) file.position(); }
    bool write (const void* data, size_t numBytes) override { return file.write (data, numBytes); }

private:
    AtomicFile& file;
};

/** Writes the whole content of `file` through an AtomicFile and a stream; `write` returns false on failure.
    Returns "" or a one-line reason. */
template <typename Writer>
juce::String writeThroughStream (const juce::File& file, Writer&& write)
{
    AtomicFile out (file.getFullPathName().toStdString());
    if (const auto error = out.open(); ! error.empty())
        return error;
    {
        AtomicFileStream stream (out);
        if (! write (stream))
            out.abandon ("writing " + file.getFullPathName().toStdString() + " failed");
    }
    return out.commit();
}
} // namespace vivoravi::files
