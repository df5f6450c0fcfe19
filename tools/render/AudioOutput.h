#pragma once

// The renderer's output file, written block by block through an AtomicFile (TemporaryFiles.h): nothing appears
// at the destination until the whole file has been written and checked.

#include <JuceHeader.h>

#include "Metadata.h"
#include "TemporaryFiles.h"

#include <memory>
#include <optional>

namespace vivoravi::render
{
enum class FileFormat
{
    wav,
    flac,
    aiff
};

/** What an output file holds. */
struct OutputFormat
{
    FileFormat format = FileFormat::wav;
    int bits = 32;      // 16 or 24: integer PCM; 32: 32-bit float (WAV, AIFF-C)
    bool dither = true; // TPDF dither when reducing to integers
};

/** The format an output's name asks for: .wav, .flac, .aif or .aiff (any case); nothing for another name. */
std::optional<FileFormat> formatOfName (const juce::String& path);

/** "WAV", "FLAC", "AIFF"; and the extension a batch gives the format (".wav", ".flac", ".aiff"). */
const char* formatName (FileFormat format);
const char* formatExtension (FileFormat format);

/** The bits a format is written with when none are asked for: 32-bit float for WAV and AIFF, 24 for FLAC. */
int defaultBits (FileFormat format);

/** Why `bits` cannot be written in `format` (FLAC holds at most 24), or "". */
juce::String checkBits (FileFormat format, int bits);

class AudioOutput
{
public:
    explicit AudioOutput (const juce::File& destination);
    ~AudioOutput();

    /** Creates the temporary and the writer. The input's `metadata` goes into the file as the format holds it:
        a WAV output takes the input's chunks whole after the audio, FLAC the text as Vorbis comments, AIFF cue
        points as markers and title, artist, copyright and comment as text chunks after the audio. Returns "" or a
        one-line reason. */
    juce::String open (int numChannels, double sampleRate, const OutputFormat& format, const Metadata& metadata = {});

    /** What of the metadata given to open() the file does not hold, as a list for a warning ("" when nothing is
        left out). Final after commit(): a WAV or AIFF output of 4 GB or more holds none. */
    juce::String metadataLeftOut() const { return leftOut.joinIntoString (", "); }

    /** Appends frames [start, start + numFrames) of `audio`. False once anything has failed. */
    bool write (const juce::AudioBuffer<float>& audio, int start, int numFrames);

    /** Finishes the file and moves it into place. Returns "" or a one-line reason; on failure nothing is left. */
    juce::String commit();

private:
    class HeaderFirstWriter;
    class FlacWriter;

    bool flushPending();
    bool writeIntegers();
    void toIntegers (int numFrames);

    juce::File destination;
    files::AtomicFile file;
    OutputFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<FlacWriter> flac;
    std::unique_ptr<HeaderFirstWriter> ownWriter; // streamed WAV and AIFF, and float AIFF
    juce::AudioBuffer<float> pending; // frames gathered into larger writes
    int pendingFrames = 0;
    std::vector<std::vector<int>> integers; // pending as integers in the top bits, for an integer format
    std::vector<std::uint64_t> ditherState; // one generator per channel, seeded the same for every render
    juce::MemoryBlock trailingChunks; // metadata chunks after the audio (WAV, AIFF)
    juce::StringArray leftOut;
    bool failed = false;
};
} // namespace vivoravi::render
