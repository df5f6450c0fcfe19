// What vivoravi-render reads from a file: the format from its first bytes, the length it actually holds, integer
// containers with fewer valid bits, encodings it cannot decode and properties it cannot render, each named. The
// reader's integer conversion gives the framework reader's floats bit for bit (the kept render hashes depend on it).

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "RendererFixture.h"
#include "render/AudioInput.h"

#include <climits>
#include <random>

using vivoravi::test::bytesOf;
using vivoravi::test::render;

namespace
{
void put (juce::MemoryBlock& b, const char* tag) { b.append (tag, 4); }
void putLE (juce::MemoryBlock& b, std::uint64_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
    {
        const auto c = (char) ((v >> (8 * k)) & 0xff);
        b.append (&c, 1);
    }
}

struct WavShape
{
    int formatTag = 1;
    int channels = 1;
    std::uint32_t rate = 48000;
    int bits = 16;          // wBitsPerSample
    int containerBytes = 2; // blockAlign / channels
    int validBits = 0;      // > 0: WAVE_FORMAT_EXTENSIBLE with this many valid bits
    std::int64_t claimed = -1; // the data chunk's size field; -1: the true size
};

/** A WAV file with a hand-made header around `samples` (already in the container's bytes). */
juce::MemoryBlock makeWav (const WavShape& s, const juce::MemoryBlock& samples)
{
    juce::MemoryBlock b;
    put (b, "RIFF");
    putLE (b, 0, 4); // a streamed RIFF size: the reader walks to the end of the file anyway
    put (b, "WAVE");
    put (b, "fmt ");
    putLE (b, s.validBits > 0 ? 40 : 16, 4);
    putLE (b, (std::uint64_t) (s.validBits > 0 ? 0xFFFE : s.formatTag), 2);
    putLE (b, (std::uint64_t) s.channels, 2);
    putLE (b, s.rate, 4);
    putLE (b, (std::uint64_t) s.rate * (std::uint64_t) (s.containerBytes * s.channels), 4);
    putLE (b, (std::uint64_t) (s.containerBytes * s.channels), 2);
    putLE (b, (std::uint64_t) s.bits, 2);
    if (s.validBits > 0)
    {
        static const unsigned char tail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        putLE (b, 22, 2);
        putLE (b, (std::uint64_t) s.validBits, 2);
        putLE (b, 0, 4);
        putLE (b, (std::uint64_t) s.formatTag, 2);
        b.append (tail, sizeof (tail));
    }
    put (b, "data");
    putLE (b, s.claimed >= 0 ? (std::uint64_t) s.claimed : samples.getSize(), 4);
    b.append (samples.getData(), samples.getSize());
    return b;
}

/** An AIFF file as a program streaming to a pipe writes it: no frame count in COMM, no size for FORM or SSND. */
juce::MemoryBlock makeStreamedAiff (const std::vector<int>& stereo16, bool asSoxWritesIt = false)
{
    // sox, writing to a pipe, claims the longest length under 2 GB: 0x7f000000 bytes in whole frames.
    const std::uint32_t frames = asSoxWritesIt ? 0x7f000000u / 4 : 0;
    juce::MemoryOutputStream b;
    b.write ("FORM", 4);
    b.writeIntBigEndian (asSoxWritesIt ? (int) (4 + 26 + 16 + frames * 4) : -1);
    b.write ("AIFFCOMM", 8);
    b.writeIntBigEndian (18);
    b.writeShortBigEndian (2);
    b.writeIntBigEndian ((int) frames);
    b.writeShortBigEndian (16);
    const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    b.write (rate48k, 10);
    b.write ("SSND", 4);
    b.writeIntBigEndian (asSoxWritesIt ? (int) (8 + frames * 4) : -1);
    b.writeIntBigEndian (0);
    b.writeIntBigEndian (0);
    for (const int v : stereo16)
        b.writeShortBigEndian ((short) v);
    return b.getMemoryBlock();
}

/** Integer samples `values` (signed, in valid-bit units) left-justified in little-endian containers. */
juce::MemoryBlock containers (const std::vector<int>& values, int containerBytes, int validBits)
{
    juce::MemoryBlock b;
    for (const int v : values)
        putLE (b, (std::uint64_t) (std::uint32_t) (v * (1 << (containerBytes * 8 - validBits))), containerBytes);
    return b;
}

/** The floats the reader must give for those samples: value / 2^(validBits - 1). */
juce::AudioBuffer<float> expectedFloats (const std::vector<int>& values, int channels, int validBits)
{
    juce::AudioBuffer<float> b (channels, (int) values.size() / channels);
    for (size_t i = 0; i < values.size(); ++i)
        b.setSample ((int) i % channels, (int) i / channels, (float) std::ldexp ((double) values[i], 1 - validBits));
    return b;
}

juce::AudioBuffer<float> readAll (vivoravi::render::AudioInput& in)
{
    juce::AudioBuffer<float> all (in.numChannels, (int) in.length);
    juce::AudioBuffer<float> block (in.numChannels, 4096);
    int pos = 0;
    for (int n; (n = in.read (block, 4096)) > 0; pos += n)
        for (int ch = 0; ch < in.numChannels; ++ch)
            all.copyFrom (ch, pos, block, ch, 0, n);
    EXPECT_EQ (pos, in.length);
    return all;
}

/** Both readers on the same bytes give the same bits. */
void expectSameAsFrameworkReader (const juce::MemoryBlock& fileBytes, juce::AudioFormat& frameworkFormat, const char* what)
{
    auto opened = vivoravi::render::openAudio (std::make_unique<juce::MemoryInputStream> (fileBytes, true));
    ASSERT_NE (opened.input, nullptr) << what << ": " << opened.error;
    const auto ours = readAll (*opened.input);
    std::unique_ptr<juce::AudioFormatReader> theirs (
        frameworkFormat.createReaderFor (new juce::MemoryInputStream (fileBytes, true), true));
    ASSERT_NE (theirs, nullptr) << what;
    juce::AudioBuffer<float> expected ((int) theirs->numChannels, (int) theirs->lengthInSamples);
    ASSERT_TRUE (theirs->read (&expected, 0, expected.getNumSamples(), 0, true, true));
    ASSERT_EQ (ours.getNumSamples(), expected.getNumSamples()) << what;
    ASSERT_EQ (ours.getNumChannels(), expected.getNumChannels()) << what;
    for (int ch = 0; ch < ours.getNumChannels(); ++ch)
        ASSERT_EQ (std::memcmp (ours.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) ours.getNumSamples()), 0)
            << what << ", channel " << ch;
}

/** Integer samples written by the framework's own writer: every 8- and 16-bit value, and a million random
    24- and 32-bit values with the extremes. */
juce::MemoryBlock frameworkFile (juce::AudioFormat& format, int bits)
{
    std::vector<int> values;
    if (bits <= 16)
        for (int v = -(1 << (bits - 1)); v < (1 << (bits - 1)); ++v)
            values.push_back (v << (32 - bits));
    else
    {
        std::mt19937 rng ((unsigned) bits);
        values = { INT_MIN, INT_MAX, 0, -1, 1 << (32 - bits), -(1 << (32 - bits)) };
        while (values.size() < 1000000)
            values.push_back ((int) (rng() & (bits == 32 ? 0xffffffffu : ~((1u << (32 - bits)) - 1u))));
    }
    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, bits, {}, 0));
        const int* channels[] = { values.data(), nullptr };
        EXPECT_TRUE (writer != nullptr && writer->write (channels, (int) values.size()));
    }
    return bytes;
}
} // namespace

TEST (RendererInput, IntegerSamplesGiveTheFrameworkReadersFloatsBitForBit)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    for (const int bits : { 8, 16, 24, 32 })
    {
        expectSameAsFrameworkReader (frameworkFile (wav, bits), wav, ("WAV " + std::to_string (bits)).c_str());
        if (bits != 32) // the framework's AIFF writer has no 32-bit integer
            expectSameAsFrameworkReader (frameworkFile (aiff, bits), aiff, ("AIFF " + std::to_string (bits)).c_str());
    }
}

namespace
{
class RendererInputFiles : public vivoravi::test::RendererFolder
{
protected:
    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto f = file (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    /** The output of rendering `inputFile`, the run's text in `output`. */
    juce::MemoryBlock renderOf (const juce::File& inputFile, const juce::String& outName, vivoravi::test::ToolRun& run)
    {
        file (outName).deleteFile();
        run = render ({ inputFile.getFullPathName(), path (outName) });
        return bytesOf (file (outName));
    }
};
} // namespace

TEST_F (RendererInputFiles, EachFileGivesWhatItHoldsOrANamedRefusal)
{
    // 1000 stereo frames of a ramp that uses every valid bit of a 12- or 20-bit sample.
    auto ramp = [] (int validBits) {
        std::vector<int> v;
        const int top = (1 << (validBits - 1)) - 1;
        for (int i = 0; i < 2000; ++i)
            v.push_back ((int) ((juce::int64) ((i * 7919) % 2001 - 1000) * top / 1000));
        return v;
    };
    const auto v16 = ramp (16), v12 = ramp (12), v20 = ramp (20);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        std::vector<int> values; // the samples it holds (stereo), in valid-bit units; empty: refused
        int validBits;
        const char* message;     // in the output: a warning when rendered, the reason when refused
    };
    WavShape pcm16 { 1, 2, 48000, 16, 2 };
    auto claimed = [] (WavShape s, std::int64_t c) { s.claimed = c; return s; };

    // FLAC bytes of the 16-bit ramp, named .wav.
    juce::MemoryBlock flacBytes;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> w (flac.createWriterFor (new juce::MemoryOutputStream (flacBytes, false), 48000.0, 2, 16, {}, 0));
        std::vector<int> left, right; // integers in the top bits (the writer's float path rounds some values down)
        for (size_t i = 0; i < v16.size(); i += 2)
            left.push_back (v16[i] * 65536), right.push_back (v16[i + 1] * 65536);
        const int* channels[] = { left.data(), right.data(), nullptr };
        ASSERT_TRUE (w != nullptr && w->write (channels, (int) left.size()));
    }
    // The same FLAC with another total in STREAMINFO (a 36-bit field: the low 4 bits of its byte 13, then bytes
    // 14 to 17); 0 is what an encoder writing to a pipe leaves there.
    auto flacWithTotal = [&flacBytes] (std::uint64_t total) {
        juce::MemoryBlock b (flacBytes);
        auto* info = static_cast<unsigned char*> (b.getData()) + 8;
        EXPECT_TRUE (b.getSize() > 8 + 34 && (info[-4] & 0x7f) == 0 && info[-1] == 34) << "no STREAMINFO first";
        EXPECT_EQ (((std::uint64_t) (info[13] & 0x0f) << 32) | ((std::uint64_t) info[14] << 24) | ((std::uint64_t) info[15] << 16)
                       | ((std::uint64_t) info[16] << 8) | info[17],
                   1000u);
        info[13] = (unsigned char) ((info[13] & 0xf0) | ((total >> 32) & 0x0f));
        for (int k = 0; k < 4; ++k)
            info[14 + k] = (unsigned char) (total >> (24 - 8 * k));
        return b;
    };

    const std::vector<Case> cases {
        { "cut-short.wav", makeWav (claimed (pcm16, 48000 * 4), containers (v16, 2, 16)), v16, 16,
          "the header gives 48000 frames, the file holds 1000" },
        { "streamed-0.wav", makeWav (claimed (pcm16, 0), containers (v16, 2, 16)), v16, 16, "" },
        { "streamed-ffffffff.wav", makeWav (claimed (pcm16, 0xFFFFFFFF), containers (v16, 2, 16)), v16, 16, "" },
        { "streamed.aiff", makeStreamedAiff (v16), v16, 16, "" },
        { "streamed-as-sox-writes-it.aiff", makeStreamedAiff (v16, true), v16, 16, "" },
        { "12-bit.wav", makeWav ({ 1, 2, 48000, 12, 2 }, containers (v12, 2, 12)), v12, 12, "" },
        { "20-bit.wav", makeWav ({ 1, 2, 48000, 20, 3 }, containers (v20, 3, 20)), v20, 20, "" },
        { "20-bit-extensible.wav", makeWav ({ 1, 2, 48000, 24, 3, 20 }, containers (v20, 3, 20)), v20, 20, "" },
        { "flac-named.wav", flacBytes, v16, 16, "" },
        { "flac-no-total.flac", flacWithTotal (0), v16, 16, "" },
        { "flac-total-too-large.flac", flacWithTotal (48000), v16, 16,
          "the header gives 48000 frames, the file holds 1000 (cut short?): rendering the 1000" },
        { "flac-36-bit-total.flac", flacWithTotal (0x800000000ull), v16, 16, "the header gives 34359738368 frames, the file holds 1000" },
        { "a-law.wav", makeWav ({ 6, 2, 48000, 8, 1 }, containers (v12, 1, 8)), {}, 0,
          "encoding is A-law (format 0x0006), which the renderer does not decode" },
        { "many-channels.wav", makeWav ({ 1, 65535, 48000, 8, 1 }, containers (std::vector<int> (65535 * 3), 1, 8)), {}, 0,
          "input has 65535 channels; only mono and stereo are supported" },
        { "7-hz.wav", makeWav ({ 1, 2, 7, 16, 2 }, containers (v16, 2, 16)), {}, 0,
          "input sample rate is 7 Hz, outside the 8000 to 384000 Hz the processor is made for" },
        { "not-audio.wav", juce::MemoryBlock ("just some text, long enough", 27), {}, 0,
          "not a WAV, RF64, AIFF, FLAC or Ogg Vorbis file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = writeBytes (c.name, c.bytes);
        vivoravi::test::ToolRun first, second;
        const auto out1 = renderOf (in, "out1.wav", first);
        const auto out2 = renderOf (in, "out2.wav", second);
        EXPECT_TRUE (first.output.contains (c.message)) << first.output;
        if (c.values.empty())
        {
            EXPECT_EQ (first.exitCode, 2) << first.output;
            EXPECT_EQ (out1.getSize(), 0u);
            continue;
        }
        ASSERT_EQ (first.exitCode, 0) << first.output;
        EXPECT_EQ (juce::String (c.message).isEmpty(), ! first.output.contains ("warning")) << first.output;
        EXPECT_EQ (out1, out2) << "two runs differ";

        // The same samples written as a float WAV render to the same output.
        const auto reference = write ("reference.wav", expectedFloats (c.values, 2, c.validBits), 48000.0);
        vivoravi::test::ToolRun refRun;
        const auto expected = renderOf (reference, "expected.wav", refRun);
        ASSERT_EQ (refRun.exitCode, 0) << refRun.output;
        EXPECT_EQ (out1, expected);
    }
}

TEST_F (RendererInputFiles, ABatchWithUnreadableFilesRendersTheOthersAndSummarises)
{
    write ("good.wav", vivoravi::test::makeTestSignal (2, 12000, 48000.0));
    writeBytes ("streamed.wav", makeWav ({ 1, 2, 48000, 16, 2, 0, 0xFFFFFFFF }, containers (std::vector<int> (24000, 1000), 2, 16)));
    writeBytes ("a-law.wav", makeWav ({ 6, 2, 48000, 8, 1 }, containers (std::vector<int> (2000, 5), 1, 8)));
    writeBytes ("empty.wav", juce::MemoryBlock ("RIFF", 4));
    const auto outDir = file ("out");
    ASSERT_TRUE (outDir.createDirectory());

    const auto r = render ({ "--out-dir", outDir.getFullPathName(), "--jobs", "2", path ("good.wav"), path ("streamed.wav"),
                             path ("a-law.wav"), path ("empty.wav") });
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("rendered 2 of 4 files")) << r.output;
    EXPECT_TRUE (r.output.contains ("A-law")) << r.output;
    EXPECT_TRUE (r.output.contains ("too short to be audio")) << r.output;
    double rate = 0;
    EXPECT_EQ (vivoravi::test::readAudio (outDir.getChildFile ("good.wav"), rate).getNumSamples(), 12000);
    EXPECT_EQ (vivoravi::test::readAudio (outDir.getChildFile ("streamed.wav"), rate).getNumSamples(), 12000);
    EXPECT_FALSE (outDir.getChildFile ("a-law.wav").exists());
}

TEST (RendererInput, MetadataChunksAreReadNoFurtherThanTheyHoldAndTextAsUtf8OrLatin1)
{
    auto sized = [] (const char* id, const juce::MemoryBlock& body, std::int64_t claimed, bool bigEndian) {
        juce::MemoryBlock b;
        put (b, id);
        const auto size = claimed >= 0 ? (std::uint64_t) claimed : body.getSize();
        putLE (b, bigEndian ? juce::ByteOrder::swap ((std::uint32_t) size) : size, 4);
        b.append (body.getData(), body.getSize());
        if ((body.getSize() & 1) != 0)
            b.append ("", 1);
        return b;
    };
    auto chunk = [&] (const char* id, const juce::MemoryBlock& body, std::int64_t claimed = -1) { return sized (id, body, claimed, false); };
    auto aiffChunk = [&] (const char* id, const juce::MemoryBlock& body, std::int64_t claimed = -1) { return sized (id, body, claimed, true); };
    auto marker = [] (int id, std::uint32_t position, int nameLength, const char* name) { // the name as AIFF counts it
        juce::MemoryBlock b;
        putLE (b, juce::ByteOrder::swap ((std::uint16_t) id), 2);
        putLE (b, juce::ByteOrder::swap (position), 4);
        b.append ("", 1);
        b[b.getSize() - 1] = (char) nameLength;
        b.append (name, std::strlen (name));
        return b;
    };
    auto bytes = [] (const char* s) { return juce::MemoryBlock (s, std::strlen (s)); };
    auto join = [] (std::initializer_list<juce::MemoryBlock> parts) {
        juce::MemoryBlock b;
        for (const auto& p : parts)
            b.append (p.getData(), p.getSize());
        return b;
    };
    auto cuePoints = [] (std::uint32_t count, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> points) {
        juce::MemoryBlock b;
        putLE (b, count, 4);
        for (const auto& [id, offset] : points)
        {
            putLE (b, id, 4), putLE (b, offset, 4), put (b, "data"), putLE (b, 0, 4), putLE (b, 0, 4);
            putLE (b, offset, 4);
        }
        return b;
    };
    auto label = [&] (std::uint32_t id, const char* text) {
        juce::MemoryBlock b;
        putLE (b, id, 4);
        b.append (text, std::strlen (text) + 1);
        return chunk ("labl", b);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunks;
        const char* info; // "ID=text" lines read
        const char* cues; // "id@position:label" lines read
        bool aiff = false;
    };
    const Case cases[] {
        { "UTF-8 and Latin-1 text",
          chunk ("LIST", join ({ bytes ("INFO"), chunk ("INAM", juce::MemoryBlock ("caf\xc3\xa9\0 after", 12)), chunk ("IART", bytes ("caf\xe9")) })),
          "INAM=caf\xc3\xa9\nIART=caf\xc3\xa9", "" },
        { "a field longer than its list",
          chunk ("LIST", join ({ bytes ("INFO"), chunk ("INAM", bytes ("kept")), chunk ("IART", bytes ("lost"), 1000) })), "INAM=kept", "" },
        { "a list longer than the chunks", chunk ("LIST", join ({ bytes ("INFO"), chunk ("INAM", bytes ("gone")) }), 5000), "", "" },
        { "a cue count beyond its chunk, labels before and after",
          join ({ chunk ("LIST", join ({ bytes ("adtl"), label (2, "second") })), chunk ("cue ", cuePoints (4000, { { 1, 100 }, { 2, 9000 } })),
                  chunk ("LIST", join ({ bytes ("adtl"), label (1, "first"), chunk ("labl", bytes ("ab")) })) }),
          "", "1@100:first\n2@9000:second" },
        { "AIFF text chunks, the last longer than the chunks",
          join ({ aiffChunk ("NAME", bytes ("a name")), aiffChunk ("AUTH", bytes ("caf\xe9")), aiffChunk ("ANNO", bytes ("gone"), 5000) }),
          "INAM=a name\nIART=caf\xc3\xa9", "", true },
        { "AIFF markers: a count beyond the chunk, a name beyond it",
          aiffChunk ("MARK", join ({ juce::MemoryBlock ("\0\x05", 2), marker (3, 100, 3, "one"), marker (4, 70000, 50, "tw") })),
          "", "3@100:one\n4@70000:tw", true },
    };
    for (const auto& c : cases)
    {
        const auto m = c.aiff ? vivoravi::render::readAiffMetadata (c.chunks) : vivoravi::render::readWavMetadata (c.chunks);
        juce::StringArray info, cues;
        for (const auto& f : m.info)
            info.add (f.id + "=" + f.text);
        for (const auto& q : m.cues)
            cues.add (juce::String (q.id) + "@" + juce::String (q.position) + ":" + q.label);
        EXPECT_EQ (info.joinIntoString ("\n"), juce::String::fromUTF8 (c.info)) << c.name;
        EXPECT_EQ (cues.joinIntoString ("\n"), c.cues) << c.name;
        if (! c.aiff)
        {
            EXPECT_EQ (m.wavChunks, c.chunks) << c.name << ": a WAV output takes the chunks as they are";
        }
    }
}
