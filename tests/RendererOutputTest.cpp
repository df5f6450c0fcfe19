// What vivoravi-render writes: the format the output's extension names (or --format in a batch or for a pipe), the
// bits asked for, TPDF dither when reducing to integers (reproducible, at the level it should have), and nothing for a name
// without one of the formats' extensions.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"

#include <sys/stat.h>

using vivoravi::test::bytesOf;
using vivoravi::test::render;

namespace
{
class RendererOutput : public vivoravi::test::RendererFolderWithInput
{
protected:
    /** The output rendered as the 32-bit float WAV of the default settings: what every format holds, rounded. */
    juce::AudioBuffer<float> reference()
    {
        renderToBytes ({}, "reference.wav");
        double rate = 0;
        return vivoravi::test::readAudio (file ("reference.wav"), rate);
    }

    /** `input` becomes a 24-bit stereo WAV of 12000 frames with a bext chunk, LIST/INFO text, two cue points and
        their labels. */
    void useTaggedInput()
    {
        auto values = juce::WavAudioFormat::createBWAVMetadata ("a take", "a recorder", "ref-17", juce::Time (2026, 0, 2, 3, 4), 123456,
                                                                "A=PCM,F=44100,W=24");
        values.set (juce::WavAudioFormat::riffInfoArtist, "an artist");
        values.set (juce::WavAudioFormat::riffInfoTitle, juce::String::fromUTF8 ("a t\xc3\xaftle"));
        values.set (juce::WavAudioFormat::riffInfoComment2, "a comment"); // ICMT
        values.set (juce::WavAudioFormat::riffInfoCopyright, "(c) someone");
        values.set (juce::WavAudioFormat::riffInfoGenre, "a genre"); // GENR, not a standard field: carried as itself
        values.set (juce::WavAudioFormat::riffInfoSoftware, "a program");
        values.set ("NumCuePoints", "2");
        values.set ("Cue0Identifier", "1");
        values.set ("Cue0Offset", "1000");
        values.set ("Cue1Identifier", "2");
        values.set ("Cue1Offset", "9000");
        values.set ("NumCueLabels", "2");
        values.set ("CueLabel0Identifier", "1");
        values.set ("CueLabel0Text", "verse");
        values.set ("CueLabel1Identifier", "2");
        values.set ("CueLabel1Text", "chorus");
        input = file ("tagged.wav");
        {
            juce::WavAudioFormat wav;
            const auto signal = vivoravi::test::makeTestSignal (2, 12000, 44100.0);
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (input.createOutputStream().release(), 44100.0, 2, 24, values, 0));
            ASSERT_TRUE (w != nullptr && w->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
        }
    }
};

/** Root mean square and mean of (a - b) over every sample, in units of `step`. */
std::pair<double, double> errorInSteps (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, double step)
{
    double sum = 0, sumSquares = 0;
    const auto n = (double) a.getNumSamples() * a.getNumChannels();
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double e = ((double) a.getSample (ch, i) - (double) b.getSample (ch, i)) / step;
            sum += e;
            sumSquares += e * e;
        }
    return { std::sqrt (sumSquares / n), sum / n };
}

std::uint32_t bigEndian32 (const unsigned char* p) { return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3]; }
std::uint32_t littleEndian32 (const unsigned char* p) { return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24); }

/** The comments of a FLAC file's VORBIS_COMMENT block, "NAME=value" each; a malformed file fails the test. */
juce::StringArray flacComments (const juce::MemoryBlock& file)
{
    juce::StringArray comments;
    const auto* b = static_cast<const unsigned char*> (file.getData());
    const size_t size = file.getSize();
    EXPECT_TRUE (size >= 4 && std::memcmp (b, "fLaC", 4) == 0);
    for (size_t pos = 4; pos + 4 <= size;)
    {
        const bool last = (b[pos] & 0x80) != 0;
        const auto type = b[pos] & 0x7f;
        const size_t length = ((size_t) b[pos + 1] << 16) | ((size_t) b[pos + 2] << 8) | b[pos + 3];
        const auto* body = b + pos + 4;
        if (pos + 4 + length > size)
        {
            ADD_FAILURE() << "a metadata block runs past the end";
            break;
        }
        if (type == 4) // vendor string, count, then (length, text) each, lengths little-endian
        {
            size_t at = 4 + littleEndian32 (body);
            const auto count = littleEndian32 (body + at);
            at += 4;
            for (std::uint32_t k = 0; k < count && at + 4 <= length; ++k)
            {
                const auto n = littleEndian32 (body + at);
                comments.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (body + at + 4), (int) n));
                at += 4 + n;
            }
        }
        pos += 4 + length;
        if (last)
            break;
    }
    return comments;
}

/** The chunks of a RIFF (little-endian sizes) or FORM (big-endian) file after its 12-byte head, each as its id
    and body; a body that claims more than the file holds (a streamed header's) ends at the end. */
std::vector<std::pair<juce::String, juce::MemoryBlock>> chunksOf (const juce::MemoryBlock& file)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks;
    const auto* b = static_cast<const unsigned char*> (file.getData());
    const size_t size = file.getSize();
    const bool bigEndian = size >= 4 && std::memcmp (b, "FORM", 4) == 0;
    for (size_t pos = 12; pos + 8 <= size;)
    {
        const size_t claimed = bigEndian ? bigEndian32 (b + pos + 4) : littleEndian32 (b + pos + 4);
        const size_t body = std::min (claimed, size - pos - 8);
        chunks.emplace_back (juce::String (reinterpret_cast<const char*> (b + pos), 4), juce::MemoryBlock (b + pos + 8, body));
        if (body < claimed)
            break;
        pos += 8 + body + (body & 1);
    }
    return chunks;
}

/** The text chunks of an AIFF file with these ids, "ID=text" each in file order. */
juce::StringArray aiffTextChunks (const juce::MemoryBlock& file)
{
    juce::StringArray found;
    const auto* b = static_cast<const unsigned char*> (file.getData());
    const size_t size = file.getSize();
    EXPECT_TRUE (size >= 12 && std::memcmp (b, "FORM", 4) == 0);
    EXPECT_EQ (bigEndian32 (b + 4), size - 8) << "the FORM size is not the file's";
    for (size_t pos = 12; pos + 8 <= size;)
    {
        const juce::String id (reinterpret_cast<const char*> (b + pos), 4);
        const auto n = bigEndian32 (b + pos + 4);
        if (pos + 8 + n > size)
        {
            ADD_FAILURE() << id << " runs past the end";
            break;
        }
        if (id == "NAME" || id == "AUTH" || id == "(c) " || id == "ANNO")
            found.add (id + "=" + juce::String::fromUTF8 (reinterpret_cast<const char*> (b + pos + 8), (int) n));
        pos += 8 + n + (n & 1);
    }
    return found;
}
} // namespace

TEST_F (RendererOutput, EachFormatAndBitDepthReadsBackAsAsked)
{
    const auto expected = reference();
    ASSERT_GT (expected.getNumSamples(), 0);

    struct Case
    {
        const char* name;
        juce::StringArray args;
        const char* magic; // the file's first four bytes
        int bits;          // as the framework's reader reports them
    };
    const Case cases[] {
        { "default.wav", {}, "RIFF", 32 },
        { "24.wav", { "--bits", "24" }, "RIFF", 24 },
        { "16.wav", { "--bits", "16" }, "RIFF", 16 },
        { "default.flac", {}, "fLaC", 24 },
        { "16.flac", { "--bits", "16" }, "fLaC", 16 },
        { "default.aiff", {}, "FORM", 32 },
        { "24.aif", { "--bits", "24" }, "FORM", 24 },
        { "16-undithered.AIFF", { "--bits", "16", "--dither", "none" }, "FORM", 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = renderToBytes (c.args, c.name);
        ASSERT_GE (bytes.getSize(), 4u);
        EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), c.magic);
        double rate = 0;
        int bits = 0;
        const auto got = vivoravi::test::readAudio (file (c.name), rate, &bits);
        EXPECT_EQ (bits, c.bits);
        EXPECT_EQ (rate, 44100.0);
        ASSERT_EQ (got.getNumSamples(), expected.getNumSamples());
        ASSERT_EQ (got.getNumChannels(), expected.getNumChannels());
        // Float outputs hold the same samples; integer ones are within a step and a half of them (the dither's
        // +-1 step and the rounding's half).
        const double step = c.bits == 32 ? 0.0 : std::ldexp (1.0, 1 - c.bits);
        for (int ch = 0; ch < got.getNumChannels(); ++ch)
            for (int i = 0; i < got.getNumSamples(); ++i)
                ASSERT_LE (std::abs (got.getSample (ch, i) - expected.getSample (ch, i)), 1.5 * step) << ch << ", " << i;
    }

    // A batch takes its outputs' format and extension from --format.
    const auto outDir = file ("out");
    ASSERT_TRUE (outDir.createDirectory());
    const auto r = render ({ "--out-dir", outDir.getFullPathName(), "--format", "flac", "--bits", "16", input.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (bytesOf (outDir.getChildFile ("in.flac")), bytesOf (file ("16.flac")));
}

TEST_F (RendererOutput, SixteenBitDitherIsReproducibleNoiseAtItsLevel)
{
    // A quiet, slowly varying signal: without dither its rounding error would follow the signal.
    input = write ("quiet.wav", vivoravi::test::makeTestSignal (2, 44100, 44100.0, 0.01f), 44100.0);
    const auto expected = reference();
    const auto dithered = renderToBytes ({ "--bits", "16" }, "dithered.wav");
    EXPECT_EQ (renderToBytes ({ "--bits", "16" }, "again.wav"), dithered) << "the dither differs between runs";
    renderToBytes ({ "--bits", "16", "--dither", "none" }, "plain.wav");

    double rate = 0;
    const double step = std::ldexp (1.0, -15);
    const auto [ditheredRms, ditheredMean] = errorInSteps (vivoravi::test::readAudio (file ("dithered.wav"), rate), expected, step);
    const auto [plainRms, plainMean] = errorInSteps (vivoravi::test::readAudio (file ("plain.wav"), rate), expected, step);
    // Rounding alone: uniform error, rms 1/sqrt(12) step. TPDF dither of +-1 step adds 1/6: rms 1/2 step.
    EXPECT_NEAR (plainRms, 1.0 / std::sqrt (12.0), 0.03);
    EXPECT_NEAR (ditheredRms, 0.5, 0.03);
    EXPECT_NEAR (ditheredMean, 0.0, 0.02);
    EXPECT_NEAR (plainMean, 0.0, 0.02);
}

TEST_F (RendererOutput, ANameWithoutAFormatsExtensionOrBitsTheFormatCannotHoldAreRefused)
{
    struct Case
    {
        juce::StringArray options;
        const char* output;
        const char* message;
    };
    const Case cases[] {
        { {}, "out.mp3", "does not end in .wav, .flac, .aif or .aiff" },
        { {}, "out", "does not end in .wav, .flac, .aif or .aiff" },
        { { "--bits", "32" }, "out.flac", "FLAC holds at most 24 bits" },
        { { "--bits", "20" }, "out.wav", "--bits takes 16, 24 or 32" },
        { { "--format", "flac" }, "out.wav", "--format needs --out-dir" },
    };
    for (const auto& c : cases)
    {
        auto args = c.options;
        args.add (input.getFullPathName());
        args.add (path (c.output));
        const auto r = render (args);
        EXPECT_EQ (r.exitCode, 2) << args.joinIntoString (" ") << "\n" << r.output;
        EXPECT_TRUE (r.output.contains (c.message)) << r.output;
    }
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "out*").size(), 0);
}

TEST_F (RendererOutput, BroadcastInfoAndCuePointsSurviveAsEachFormatHoldsThem)
{
    ASSERT_NO_FATAL_FAILURE (useTaggedInput());
    auto metadataOf = [] (const juce::File& f) {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));
        return r != nullptr ? r->metadataValues : juce::StringPairArray();
    };
    const auto written = metadataOf (input);
    ASSERT_EQ (written["bwav description"], "a take");
    ASSERT_EQ (written["Cue1Offset"], "9000");

    for (const auto& name : { "out.wav", "out-16.wav" })
    {
        renderToBytes (juce::String (name) == "out.wav" ? juce::StringArray() : juce::StringArray { "--bits", "16" }, name);
        const auto carried = metadataOf (file (name));
        int compared = 0;
        for (const auto& key : written.getAllKeys()) // the bext, INFO and cue chunks' figures
            if (key.startsWith ("bwav") || key.startsWith ("Cue") || key == "NumCuePoints" || key == "IART" || key == "INAM")
            {
                EXPECT_EQ (carried[key], written[key]) << name << ": " << key;
                ++compared;
            }
        EXPECT_GE (compared, 12);
        double rate = 0;
        EXPECT_EQ (vivoravi::test::readAudio (file (name), rate).getNumSamples(), 12000) << name;
    }

    // FLAC and AIFF take what they have a place for, and the warning names the rest.
    struct Case
    {
        const char* name;
        juce::StringArray args;
        juce::StringArray fields;  // Vorbis comments (FLAC) or text chunks (AIFF), in any order
        bool markers;              // the cue points as AIFF markers
        const char* leftOut;       // the end of the warning
    };
    const Case cases[] {
        { "out.flac", {}, { "ARTIST=an artist", "TITLE=" + juce::String::fromUTF8 ("a t\xc3\xaftle"), "COMMENT=a comment", "COPYRIGHT=(c) someone",
                            "GENR=a genre", "DESCRIPTION=a take", "ORIGINATOR=a recorder", "ORIGINATORREFERENCE=ref-17",
                            "ORIGINATIONDATE=2026-01-02", "ORIGINATIONTIME=03:04:00" },
          false, "FLAC file has no place for is left out: ISFT, bext time reference, coding history, 2 cue points" },
        { "out-16.flac", { "--bits", "16" }, {}, false, "FLAC file has no place for is left out: ISFT, bext time reference, coding history, 2 cue points" },
        { "out.aiff", {}, { "AUTH=an artist", "NAME=" + juce::String::fromUTF8 ("a t\xc3\xaftle"), "ANNO=a comment", "(c) =(c) someone" },
          true, "AIFF file has no place for is left out: GENR, ISFT, bext" },
        { "out-24.aif", { "--bits", "24" }, {}, true, "AIFF file has no place for is left out: GENR, ISFT, bext" },
    };
    juce::StringArray expectedFields;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (! c.fields.isEmpty())
            expectedFields = c.fields, expectedFields.sort (false); // the rows after one with fields have the same
        auto args = c.args;
        args.addArray ({ input.getFullPathName(), path (c.name) });
        const auto r = render (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains (c.leftOut)) << r.output;
        const auto bytes = bytesOf (file (c.name));
        auto fields = c.markers ? aiffTextChunks (bytes) : flacComments (bytes);
        fields.sort (false);
        EXPECT_EQ (fields.joinIntoString ("\n"), expectedFields.joinIntoString ("\n"));
        if (! c.markers)
            continue;
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatReader> reader (aiff.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        ASSERT_NE (reader, nullptr);
        const auto& marks = reader->metadataValues;
        EXPECT_EQ (marks["NumCuePoints"], "2");
        EXPECT_EQ (marks["Cue0Offset"], "1000");
        EXPECT_EQ (marks["Cue1Offset"], "9000");
        EXPECT_EQ (marks["CueLabel0Text"], "verse");
        EXPECT_EQ (marks["CueLabel1Text"], "chorus");
        double rate = 0;
        EXPECT_EQ (vivoravi::test::readAudio (file (c.name), rate).getNumSamples(), 12000);
    }

    // An AIFF input's markers and text chunks go on in the same way, into WAV as INFO fields, cue points and labels.
    const auto title = juce::String::fromUTF8 ("a t\xc3\xaftle");
    struct FromAiff
    {
        const char* name;
        juce::StringArray fields; // Vorbis comments or AIFF text chunks; empty: WAV, compared through its reader
    };
    const FromAiff fromAiff[] {
        { "again.wav", {} },
        { "again.aiff", { "AUTH=an artist", "NAME=" + title, "ANNO=a comment", "(c) =(c) someone" } },
        { "again.flac", { "ARTIST=an artist", "TITLE=" + title, "COMMENT=a comment", "COPYRIGHT=(c) someone" } },
    };
    for (const auto& c : fromAiff)
    {
        SCOPED_TRACE (c.name);
        const auto r = render ({ path ("out.aiff"), path (c.name) });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto bytes = bytesOf (file (c.name));
        juce::StringPairArray marks;
        if (c.fields.isEmpty())
        {
            marks = metadataOf (file (c.name));
            EXPECT_EQ (marks["INAM"], title);
            EXPECT_EQ (marks["IART"], "an artist");
            EXPECT_EQ (marks["ICMT"], "a comment");
            EXPECT_EQ (marks["ICOP"], "(c) someone");
        }
        else
        {
            auto fields = juce::String (c.name).endsWith (".flac") ? flacComments (bytes) : aiffTextChunks (bytes);
            fields.sort (false);
            auto expected = c.fields;
            expected.sort (false);
            EXPECT_EQ (fields.joinIntoString ("\n"), expected.joinIntoString ("\n"));
            if (juce::String (c.name).endsWith (".flac"))
            {
                EXPECT_TRUE (r.output.contains ("FLAC file has no place for is left out: 2 cue points")) << r.output;
                continue;
            }
            juce::AiffAudioFormat aiff;
            std::unique_ptr<juce::AudioFormatReader> reader (aiff.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
            ASSERT_NE (reader, nullptr);
            marks = reader->metadataValues;
        }
        EXPECT_EQ (marks["NumCuePoints"], "2");
        EXPECT_EQ (marks["Cue0Offset"], "1000");
        EXPECT_EQ (marks["Cue1Offset"], "9000");
        EXPECT_EQ (marks["CueLabel0Text"], "verse");
        EXPECT_EQ (marks["CueLabel1Text"], "chorus");
    }
}

// A pipe or a device cannot be gone back over, so its file is streamed as it is rendered: the header holds no
// length (WAV: sizes 0xFFFFFFFF; FLAC: total samples 0; AIFF: the longest length under 2 GB, as sox writes it), the
// metadata chunks come before the audio, and the audio is the regular file's, byte for byte. With the audio on the
// standard output, the report goes to stderr.
TEST_F (RendererOutput, APipeIsStreamedWithTheFilesAudioAndMetadata)
{
    ASSERT_NO_FATAL_FAILURE (useTaggedInput());
    struct Case
    {
        const char* format;
        juce::StringArray args;
        bool standardOutput; // else a FIFO named without an extension
    };
    const Case cases[] {
        { "wav", {}, false },   { "wav", { "--bits", "16" }, true },   { "flac", {}, false },
        { "flac", { "--bits", "16" }, true }, { "aiff", {}, false }, { "aiff", { "--bits", "24" }, false },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.format) + " " + c.args.joinIntoString (" ") + (c.standardOutput ? " to stdout" : " to a FIFO"));
        ++n;
        const auto regular = renderToBytes (c.args, "file-" + juce::String (n) + "." + c.format);
        juce::StringArray args { "--format", c.format };
        args.addArray (c.args);
        juce::MemoryBlock streamed;
        juce::String report;
        if (c.standardOutput)
        {
            juce::String command = "{ '" VIVORAVI_RENDER_EXE "'";
            for (const auto& a : args)
                command << " '" << a << "'";
            command << " '" << input.getFullPathName() << "' /dev/stdout 2> '" << path ("report.txt") << "'; echo $? > '"
                    << path ("status.txt") << "'; } | cat > '" << path ("stdout.bin") << "'";
            const auto r = vivoravi::test::runTool ("/bin/sh", { "-c", command });
            ASSERT_EQ (r.exitCode, 0) << r.output;
            EXPECT_EQ (file ("status.txt").loadFileAsString().trim(), "0");
            report = file ("report.txt").loadFileAsString();
            streamed = bytesOf (file ("stdout.bin"));
            file ("stdout.bin").deleteFile();
        }
        else
        {
            const auto fifo = file ("pipe-" + juce::String (n));
            ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
            auto reader = vivoravi::test::readFifo (fifo);
            args.addArray ({ input.getFullPathName(), fifo.getFullPathName() });
            const auto r = render (args);
            EXPECT_EQ (r.exitCode, 0) << r.output;
            streamed = reader.get();
            report = r.output;
            struct stat st {};
            ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &st), 0);
            EXPECT_TRUE (S_ISFIFO (st.st_mode));
            fifo.deleteFile();
        }
        EXPECT_TRUE (report.contains ("latency:")) << report;
        ASSERT_GT (streamed.getSize(), 44u);
        const auto* s = static_cast<const unsigned char*> (streamed.getData());
        const auto* f = static_cast<const unsigned char*> (regular.getData());

        if (juce::String (c.format) == "flac")
        {
            // The same bytes but in STREAMINFO (bytes 8 to 42), which the regular file completes at the end.
            ASSERT_EQ (streamed.getSize(), regular.getSize());
            const auto totalSamples = [] (const unsigned char* file) { return ((std::uint64_t) (file[8 + 13] & 0x0f) << 32) | bigEndian32 (file + 8 + 14); };
            EXPECT_EQ (totalSamples (s), 0u);
            EXPECT_EQ (totalSamples (f), 12000u);
            size_t differing = 0;
            for (size_t i = 0; i < streamed.getSize(); ++i)
                differing += (i < 8 || i >= 42) && s[i] != f[i];
            EXPECT_EQ (differing, 0u);
            continue;
        }

        const bool aiff = juce::String (c.format) == "aiff";
        const auto audioId = aiff ? "SSND" : "data";
        auto streamedChunks = chunksOf (streamed), regularChunks = chunksOf (regular);
        ASSERT_FALSE (streamedChunks.empty());
        EXPECT_EQ (streamedChunks.back().first, audioId) << "the audio is not the last chunk";
        if (aiff)
        {
            // COMM: channels, frames, bits; the frames are the longest whole number under 0x7f000000 bytes.
            const auto comm = std::find_if (streamedChunks.begin(), streamedChunks.end(), [] (const auto& k) { return k.first == "COMM"; });
            ASSERT_NE (comm, streamedChunks.end());
            const auto* body = static_cast<const unsigned char*> (comm->second.getData());
            const auto frameBytes = (std::uint32_t) (((body[0] << 8) | body[1]) * (((body[6] << 8) | body[7]) / 8));
            EXPECT_EQ (bigEndian32 (body + 2), 0x7f000000u / frameBytes);
        }
        else
        {
            EXPECT_EQ (littleEndian32 (s + 4), 0xFFFFFFFFu);
            EXPECT_EQ (littleEndian32 (s + streamed.getSize() - streamedChunks.back().second.getSize() - 4), 0xFFFFFFFFu);
        }
        // The same chunks, the padding chunk and COMM's frame count aside, in any order.
        auto normalised = [] (std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks) {
            chunks.erase (std::remove_if (chunks.begin(), chunks.end(), [] (const auto& k) { return k.first == "JUNK"; }), chunks.end());
            for (auto& [id, body] : chunks)
                if (id == "COMM" && body.getSize() >= 6)
                    std::memset (static_cast<char*> (body.getData()) + 2, 0, 4);
            std::stable_sort (chunks.begin(), chunks.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
            return chunks;
        };
        streamedChunks = normalised (streamedChunks);
        regularChunks = normalised (regularChunks);
        ASSERT_EQ (streamedChunks.size(), regularChunks.size());
        for (size_t k = 0; k < streamedChunks.size(); ++k)
        {
            EXPECT_EQ (streamedChunks[k].first, regularChunks[k].first);
            EXPECT_TRUE (streamedChunks[k].second == regularChunks[k].second) << streamedChunks[k].first;
        }
    }
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "a temporary was left";
}
