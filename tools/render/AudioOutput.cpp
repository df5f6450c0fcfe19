#include "AudioOutput.h"
#include "AtomicFileStream.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <utility>

namespace vivoravi::render
{
namespace
{
constexpr int framesPerWrite = 16384;
constexpr std::uint64_t ditherSeed = 0x9e3779b97f4a7c15ull;

/** splitmix64: small, fast and the same on every platform and standard library. */
std::uint64_t nextRandom (std::uint64_t& state) noexcept
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

/** Uniform in [0, 1) with 24 random bits. */
double uniform (std::uint64_t& state) noexcept
{
    return std::ldexp ((double) (nextRandom (state) >> 40), -24);
}

/** `numFrames` frames interleaved into `bytes`, `bytesPerSample` bytes a sample in either byte order. `bitsOf (ch, i)`
    gives a sample's bits at the top of 32: a float's pattern, or an integer in the top bits. */
template <typename BitsOf>
void encodeFrames (std::vector<unsigned char>& bytes, int numChannels, int numFrames, int bytesPerSample, bool bigEndian,
                   BitsOf&& bitsOf)
{
    bytes.resize ((size_t) numFrames * (size_t) numChannels * (size_t) bytesPerSample);
    auto* p = bytes.data();
    for (int i = 0; i < numFrames; ++i)
        for (int ch = 0; ch < numChannels; ++ch, p += bytesPerSample)
        {
            const std::uint32_t v = bitsOf (ch, i);
            for (int k = 0; k < bytesPerSample; ++k) // k = 0: the most significant byte
                p[bigEndian ? k : bytesPerSample - 1 - k] = (unsigned char) (v >> (24 - 8 * k));
        }
}

std::uint32_t floatBits (float x) noexcept
{
    std::uint32_t v;
    std::memcpy (&v, &x, 4);
    return v;
}

/** An AIFF header's chunks before the audio's: FVER (AIFF-C, for 32-bit float) and COMM. */
void writeAiffCommon (juce::MemoryOutputStream& h, int numChannels, std::uint32_t frames, int bits, double sampleRate)
{
    const bool isFloat = bits == 32;
    if (isFloat)
    {
        h.write ("FVER", 4);
        h.writeIntBigEndian (4);
        h.writeIntBigEndian ((int) 0xA2805140u); // AIFF-C version 1
    }
    h.write ("COMM", 4);
    h.writeIntBigEndian (isFloat ? 2 + 4 + 2 + 10 + 4 + 14 : 18); // AIFF-C's ends with "\x0c" "32-bit float" and a pad
    h.writeShortBigEndian ((short) numChannels);
    h.writeIntBigEndian ((int) frames);
    h.writeShortBigEndian ((short) bits);
    int exponent = 0;
    const double m = std::frexp (sampleRate, &exponent); // rate = m * 2^exponent, 0.5 <= m < 1
    const auto mantissa = (std::uint64_t) std::ldexp (m, 64);
    h.writeShortBigEndian ((short) (16383 + exponent - 1));
    for (int k = 7; k >= 0; --k)
        h.writeByte ((char) (mantissa >> (8 * k)));
    if (isFloat)
    {
        h.write ("fl32", 4);
        h.write ("\x0c" "32-bit float\0", 14);
    }
}
} // namespace

std::optional<FileFormat> formatOfName (const juce::String& path)
{
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    if (ext == ".wav")
        return FileFormat::wav;
    if (ext == ".flac")
        return FileFormat::flac;
    if (ext == ".aif" || ext == ".aiff")
        return FileFormat::aiff;
    return std::nullopt;
}

const char* formatName (FileFormat format)
{
    return format == FileFormat::flac ? "FLAC" : format == FileFormat::aiff ? "AIFF" : "WAV";
}

const char* formatExtension (FileFormat format)
{
    return format == FileFormat::flac ? ".flac" : format == FileFormat::aiff ? ".aiff" : ".wav";
}

int defaultBits (FileFormat format) { return format == FileFormat::flac ? 24 : 32; }

juce::String checkBits (FileFormat format, int bits)
{
    if (bits != 16 && bits != 24 && bits != 32)
        return "--bits takes 16, 24 or 32, not " + juce::String (bits);
    if (format == FileFormat::flac && bits == 32)
        return "FLAC holds at most 24 bits: use --bits 16 or 24 for a FLAC output";
    return {};
}

//==============================================================================
/** A WAV or AIFF file whose header and samples this code writes itself, header first:
    - into an output that cannot go back (a pipe, a device), any format and depth: the header holds no length and
      the metadata chunks come before the audio. A WAV header says "unknown" as programs that write to pipes do
      (RIFF and data sizes 0xFFFFFFFF); AIFF has no such value, so its header claims the longest audio that stays
      under 2 GB, as sox writes it, and readers take what arrives;
    - into a file, AIFF-C with 32-bit big-endian float samples ('fl32'), which the framework's AIFF writer does not
      write: the header is written with zero sizes first and again with the real ones when the file is finished. */
class AudioOutput::HeaderFirstWriter
{
public:
    HeaderFirstWriter (files::AtomicFile& f, FileFormat fileFormat, int channels, double rate, int bitsPerSample)
        : file (f), aiff (fileFormat == FileFormat::aiff), streamed (! f.seekable()), numChannels (channels),
          bits (bitsPerSample), sampleRate (rate)
    {
    }

    /** Writes the header, with `chunks` (whole chunks of the format) before the audio. */
    bool start (const juce::MemoryBlock& chunks) { return writeHeader (chunks); }

    /** Frames from `audio` (32-bit float) or `integers` (16 and 24 bits, in the top bits of 32). */
    bool write (const juce::AudioBuffer<float>& audio, const std::vector<std::vector<int>>& integers, int numFrames)
    {
        if (bits == 32)
            encodeFrames (bytes, numChannels, numFrames, 4, aiff, [&audio] (int ch, int i) { return floatBits (audio.getSample (ch, i)); });
        else
            encodeFrames (bytes, numChannels, numFrames, bits / 8, aiff,
                          [&integers] (int ch, int i) { return (std::uint32_t) integers[(size_t) ch][(size_t) i]; });
        frames += (std::uint64_t) numFrames;
        return file.write (bytes.data(), bytes.size());
    }

    /** Writes the real sizes into a file's header; false when they do not fit AIFF's 32-bit fields. */
    bool finish()
    {
        if (streamed)
            return true;
        if (frames * bytesPerFrame() + 64 > 0xFFFFFFFFull)
        {
            file.abandon ("the output holds more than 4 GB of audio, more than an AIFF file can (write WAV instead)");
            return false;
        }
        const auto end = file.position();
        return file.seek (0) && writeHeader ({}) && file.seek (end);
    }

private:
    std::uint32_t bytesPerFrame() const { return (std::uint32_t) (numChannels * bits / 8); }

    bool writeHeader (const juce::MemoryBlock& chunks)
    {
        juce::MemoryOutputStream h;
        if (aiff)
        {
            const auto headerFrames = streamed ? 0x7f000000u / bytesPerFrame() : (std::uint32_t) frames;
            const auto dataBytes = headerFrames * bytesPerFrame();
            juce::MemoryOutputStream common;
            writeAiffCommon (common, numChannels, headerFrames, bits, sampleRate);
            h.write ("FORM", 4);
            h.writeIntBigEndian ((int) (4 + common.getDataSize() + chunks.getSize() + 16 + dataBytes));
            h.write (bits == 32 ? "AIFC" : "AIFF", 4);
            h << common.getMemoryBlock() << chunks;
            h.write ("SSND", 4);
            h.writeIntBigEndian ((int) (8 + dataBytes));
            h.writeIntBigEndian (0); // offset
            h.writeIntBigEndian (0); // block size
        }
        else // streamed only: a WAV file goes through the framework's writer
        {
            h.write ("RIFF", 4);
            h.writeInt (-1);
            h.write ("WAVEfmt ", 8);
            h.writeInt (16);
            h.writeShort (bits == 32 ? 3 : 1); // IEEE float, or PCM
            h.writeShort ((short) numChannels);
            h.writeInt ((int) sampleRate);
            h.writeInt ((int) ((double) bytesPerFrame() * sampleRate));
            h.writeShort ((short) bytesPerFrame());
            h.writeShort ((short) bits);
            h << chunks;
            h.write ("data", 4);
            h.writeInt (-1);
        }
        return file.write (h.getData(), h.getDataSize());
    }

    files::AtomicFile& file;
    const bool aiff, streamed;
    const int numChannels, bits;
    const double sampleRate;
    std::uint64_t frames = 0;
    std::vector<unsigned char> bytes;
};

//==============================================================================
/** FLAC through libFLAC's encoder with the framework writer's settings (compression level 5, mid-side stereo),
    and a VORBIS_COMMENT block with the tags, which the framework's writer does not write. libFLAC writes the
    final STREAMINFO (length, MD5) over the first one when the file is finished. */
class AudioOutput::FlacWriter
{
public:
    FlacWriter (files::AtomicFile& f, int bitsPerSample) : file (f), bits (bitsPerSample) {}

    ~FlacWriter()
    {
        if (encoder != nullptr)
            FLAC__stream_encoder_delete (encoder);
        if (tags != nullptr)
            FLAC__metadata_object_delete (tags);
    }

    /** `comments` as "NAME=value". False when the encoder cannot be set up. When the file cannot seek, the
        STREAMINFO block stays as first written: no length (total samples 0) and no MD5 signature. */
    bool open (int channels, double sampleRate, const juce::StringArray& comments)
    {
        numChannels = channels;
        encoder = FLAC__stream_encoder_new();
        tags = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if (encoder == nullptr || tags == nullptr)
            return false;
        for (const auto& comment : comments)
        {
            const auto name = comment.upToFirstOccurrenceOf ("=", false, false);
            const auto value = comment.fromFirstOccurrenceOf ("=", false, false);
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            if (FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair (&entry, name.toRawUTF8(), value.toRawUTF8())
                && ! FLAC__metadata_object_vorbiscomment_append_comment (tags, entry, false))
                std::free (entry.entry); // still ours when it was not taken
        }
        FLAC__stream_encoder_set_compression_level (encoder, 5);
        FLAC__stream_encoder_set_do_mid_side_stereo (encoder, channels == 2);
        FLAC__stream_encoder_set_loose_mid_side_stereo (encoder, channels == 2);
        FLAC__stream_encoder_set_channels (encoder, (unsigned) channels);
        FLAC__stream_encoder_set_bits_per_sample (encoder, (unsigned) bits);
        FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) sampleRate);
        FLAC__stream_encoder_set_blocksize (encoder, 0);
        FLAC__stream_encoder_set_do_escape_coding (encoder, true);
        FLAC__StreamMetadata* blocks[] = { tags };
        return FLAC__stream_encoder_set_metadata (encoder, blocks, 1)
               && FLAC__stream_encoder_init_stream (encoder, writeBytes, file.seekable() ? seekTo : nullptr,
                                                 file.seekable() ? tell : nullptr, nullptr, this)
                      == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    }

    /** Samples as integers in the top bits of 32. */
    bool write (const std::vector<std::vector<int>>& channels, int numFrames)
    {
        scaled.resize ((size_t) numChannels);
        std::vector<const FLAC__int32*> pointers;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& s = scaled[(size_t) ch];
            s.resize ((size_t) numFrames);
            for (int i = 0; i < numFrames; ++i)
                s[(size_t) i] = channels[(size_t) ch][(size_t) i] >> (32 - bits);
            pointers.push_back (s.data());
        }
        return FLAC__stream_encoder_process (encoder, pointers.data(), (unsigned) numFrames) != 0;
    }

    bool finish() { return FLAC__stream_encoder_finish (encoder) != 0; }

private:
    static FLAC__StreamEncoderWriteStatus writeBytes (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                                      uint32_t, void* self)
    {
        return static_cast<FlacWriter*> (self)->file.write (buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                           : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    static FLAC__StreamEncoderSeekStatus seekTo (const FLAC__StreamEncoder*, FLAC__uint64 position, void* self)
    {
        return static_cast<FlacWriter*> (self)->file.seek (position) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                                     : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamEncoderTellStatus tell (const FLAC__StreamEncoder*, FLAC__uint64* position, void* self)
    {
        *position = static_cast<FlacWriter*> (self)->file.position();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    files::AtomicFile& file;
    const int bits;
    int numChannels = 0;
    FLAC__StreamEncoder* encoder = nullptr;
    FLAC__StreamMetadata* tags = nullptr; // must outlive the encoder's use of it, up to finish()
    std::vector<std::vector<FLAC__int32>> scaled;
};

//==============================================================================
AudioOutput::AudioOutput (const juce::File& d) : destination (d), file (d.getFullPathName().toStdString()) {}

AudioOutput::~AudioOutput()
{
    writer.reset(); // before the file it writes into; the temporary is then removed unless committed
    flac.reset();
}

juce::String AudioOutput::open (int numChannels, double sampleRate, const OutputFormat& f, const Metadata& metadata)
{
    format = f;
    leftOut.clear();
    if (format.format == FileFormat::wav)
        trailingChunks = wavChunks (metadata);
    else if (format.format == FileFormat::aiff)
        trailingChunks = aiffChunks (metadata, leftOut);
    if (const auto error = checkBits (format.format, format.bits); error.isNotEmpty())
        return error;
    if (const auto error = file.open(); ! error.empty())
        return error;
    pending.setSize (numChannels, framesPerWrite);
    if (format.bits != 32)
    {
        integers.assign ((size_t) numChannels, std::vector<int> ((size_t) framesPerWrite));
        for (int ch = 0; ch < numChannels; ++ch)
            ditherState.push_back (ditherSeed + (std::uint64_t) ch);
    }

    if (! file.seekable())
        file.streamThrough(); // a pipe or a device: sent as it is written, with a header that needs no going back
    if (format.format != FileFormat::flac && (! file.seekable() || (format.format == FileFormat::aiff && format.bits == 32)))
    {
        ownWriter = std::make_unique<HeaderFirstWriter> (file, format.format, numChannels, sampleRate, format.bits);
        // A stream's metadata chunks go into its header; a file's after the audio, as with the framework's writers.
        const auto chunksInHeader = file.seekable() ? juce::MemoryBlock() : std::exchange (trailingChunks, {});
        if (ownWriter->start (chunksInHeader))
            return {};
        failed = true;
        return file.commit();
    }
    if (format.format == FileFormat::flac)
    {
        flac = std::make_unique<FlacWriter> (file, format.bits);
        if (flac->open (numChannels, sampleRate, vorbisComments (metadata, leftOut)))
            return {};
        file.abandon ("cannot create a FLAC encoder for " + destination.getFullPathName().toStdString());
        failed = true;
        return file.commit();
    }
    auto* stream = new files::AtomicFileStream (file);
    std::unique_ptr<juce::AudioFormat> codec;
    switch (format.format)
    {
        case FileFormat::wav: codec = std::make_unique<juce::WavAudioFormat>(); break;
        case FileFormat::aiff: codec = std::make_unique<juce::AiffAudioFormat>(); break;
        case FileFormat::flac: break; // above
    }
    writer.reset (codec->createWriterFor (stream, sampleRate, (unsigned int) numChannels, format.bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream; // still ours when no writer took it
        file.abandon ("cannot create a " + juce::String (formatName (format.format)).toStdString() + " writer for "
                      + destination.getFullPathName().toStdString());
        failed = true;
        return file.commit();
    }
    return {};
}

void AudioOutput::toIntegers (int numFrames)
{
    const int shift = 32 - format.bits;
    const double scale = std::ldexp (1.0, format.bits - 1);
    const double lowest = -scale, highest = scale - 1.0;
    for (int ch = 0; ch < pending.getNumChannels(); ++ch)
    {
        const float* src = pending.getReadPointer (ch);
        int* dest = integers[(size_t) ch].data();
        auto& rng = ditherState[(size_t) ch];
        for (int i = 0; i < numFrames; ++i)
        {
            // TPDF dither: the difference of two uniform values, +-1 LSB, before rounding to the nearest step.
            double y = (double) src[i] * scale;
            if (format.dither)
                y += uniform (rng) - uniform (rng);
            const double q = std::isnan (y) ? 0.0 : std::clamp (std::floor (y + 0.5), lowest, highest);
            dest[i] = (int) ((std::int64_t) q * ((std::int64_t) 1 << shift));
        }
    }
}

bool AudioOutput::writeIntegers()
{
    std::vector<const int*> channels;
    for (auto& c : integers)
        channels.push_back (c.data());
    channels.push_back (nullptr);
    return writer->write (channels.data(), pendingFrames);
}

bool AudioOutput::flushPending()
{
    if (pendingFrames > 0 && ! failed)
    {
        bool ok = true;
        if (ownWriter != nullptr)
        {
            if (format.bits != 32)
                toIntegers (pendingFrames);
            ok = ownWriter->write (pending, integers, pendingFrames);
        }
        else if (format.bits == 32)
            ok = writer->writeFromAudioSampleBuffer (pending, 0, pendingFrames);
        else
        {
            toIntegers (pendingFrames);
            ok = flac != nullptr ? flac->write (integers, pendingFrames) : writeIntegers();
        }
        if (! ok)
        {
            file.abandon ("writing " + destination.getFullPathName().toStdString() + " failed");
            failed = true;
        }
    }
    pendingFrames = 0;
    return ! failed;
}

bool AudioOutput::write (const juce::AudioBuffer<float>& audio, int start, int numFrames)
{
    while (numFrames > 0 && ! failed)
    {
        const int n = std::min (numFrames, framesPerWrite - pendingFrames);
        for (int ch = 0; ch < pending.getNumChannels(); ++ch)
            pending.copyFrom (ch, pendingFrames, audio, ch, start, n);
        pendingFrames += n;
        start += n;
        numFrames -= n;
        if (pendingFrames == framesPerWrite)
            flushPending();
    }
    return ! failed;
}

juce::String AudioOutput::commit()
{
    if (! failed)
    {
        flushPending();
        if (ownWriter != nullptr && ! failed)
            ownWriter->finish();
        if (flac != nullptr && ! failed && ! flac->finish())
            file.abandon ("writing " + destination.getFullPathName().toStdString() + " failed");
    }
    writer.reset(); // closing the writer writes the header's sizes; the file keeps the first failure of any write
    flac.reset();

    // The metadata chunks after the audio, and the RIFF or FORM size grown by their length. (A file of 4 GB or more
    // has no room for them: a WAV file is then RF64, whose sizes live elsewhere.)
    const auto end = file.written();
    if (! failed && ! trailingChunks.isEmpty())
    {
        const auto pad = end & 1; // after audio of an odd length
        if (end + pad + trailingChunks.getSize() < 0xFFFFFFFFull)
        {
            const auto formSize = (std::uint32_t) (end + pad + trailingChunks.getSize() - 8);
            const bool bigEndian = format.format == FileFormat::aiff;
            unsigned char size[4];
            for (int k = 0; k < 4; ++k)
                size[k] = (unsigned char) (formSize >> (8 * (bigEndian ? 3 - k : k)));
            if (file.seek (end))
                file.write ("", pad) && file.write (trailingChunks.getData(), trailingChunks.getSize()) && file.seek (4)
                    && file.write (size, 4);
        }
        else
            leftOut = juce::StringArray { "all of it (the file is too large)" };
    }
    return file.commit();
}
} // namespace vivoravi::render
