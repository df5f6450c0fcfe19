/*
 * Opens WAV, RF64, BW64, AIFF, AIFF-C, FLAC and Ogg Vorbis audio, told apart by the first 12
 * bytes, as an AudioInput that fills float buffers in order from the first frame. The WAV and AIFF
 * openers walk the chunk list to find the format, where the samples start and how many frames the
 * file really holds, then give a PcmInput a byte offset and a sample layout. FLAC is decoded twice
 * by libFLAC, once to count frames and once to deliver them; Ogg Vorbis goes through the
 * framework's reader. read returns the frames delivered, 0 at the end, or -1 with error set.
 * Failures come back as one-line reasons.
 */
#include "AudioInput.h"

#include <FLAC/stream_decoder.h>

#include <cstring>

namespace vivoravi::render
{
namespace
{
enum class Sample
{
    signedLE,  // two's complement integers, little-endian
    signedBE,
    unsigned8, // WAV's 8-bit offset binary
    floatLE,   // IEEE 754, 4 or 8 bytes
    floatBE
};

/** Integer PCM and float samples in fixed-size frames, from `dataStart` for `frames` frames. */
class PcmInput final : public AudioInput
{
public:
    // mask keeps the top validBits of the 32-bit word that convert builds: for 20 valid bits it is
    // ~((1 << 12) - 1) = 0xFFFFF000. Float inputs pass 32, which gives all ones.
    PcmInput (std::unique_ptr<juce::InputStream> s, juce::int64 start, Sample kind, int containerBytes, int validBits)
        : stream (std::move (s)), dataStart (start), sample (kind), bytes (containerBytes),
          // The bits under the valid ones are padding: whatever a writer left there is not part of the signal.
          mask (validBits >= 32 ? ~0u : ~((1u << (32 - validBits)) - 1u))
    {
    }

    int read (juce::AudioBuffer<float>& buffer, int numFrames) override
    {
        // The stream is positioned once, on the first call, because the openers leave it wherever
        // their chunk walk stopped. After that each read continues where the previous one ended,
        // so frames come only in order.
        if (! started)
        {
            started = true;
            if (! stream->setPosition (dataStart))
                return fail ("cannot seek to the audio data");
        }
        // n is the smallest of the frames asked for, the buffer's capacity and what is left of
        // length; 0 means the end. The buffer needs at least numChannels channels.
        const auto n = (int) std::min<juce::int64> (std::min (numFrames, buffer.getNumSamples()), length - framesRead);
        if (n <= 0)
            return 0;
        const size_t frameBytes = (size_t) bytes * (size_t) numChannels;
        raw.resize ((size_t) n * frameBytes);
        // A short read is an error rather than a short result, because length was already limited
        // to what the file held when it was opened.
        if (stream->read (raw.data(), raw.size()) != (int) raw.size())
            return fail ("the file ended before its audio data (it changed while being read?)");
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* dest = buffer.getWritePointer (ch);
            // Frames are interleaved: channel ch starts ch * bytes into each frame and repeats
            // every frameBytes. For stereo 24-bit, frameBytes is 6 and channel 1 reads bytes 3, 9,
            // 15 and so on.
            const unsigned char* p = raw.data() + (size_t) ch * (size_t) bytes;
            for (int i = 0; i < n; ++i, p += frameBytes)
                dest[i] = convert (p);
        }
        framesRead += n;
        return n;
    }

private:
    float convert (const unsigned char* p) const noexcept
    {
        switch (sample)
        {
            case Sample::signedLE:
            case Sample::signedBE:
            {
                // The sample in the top bits of a 32-bit word, as the framework's readers place it.
                std::uint32_t word = 0;
                // Little-endian 16-bit bytes 0x34 0x12 give 0x34 << 16 for k = 0 and 0x12 << 24
                // for k = 1, so word = 0x12340000. Big-endian takes the bytes in reverse order.
                // The most significant byte always lands in bits 24 to 31, and the bits below the
                // sample stay 0.
                for (int k = 0; k < bytes; ++k)
                {
                    const auto byte = (std::uint32_t) p[sample == Sample::signedLE ? k : bytes - 1 - k];
                    word |= byte << (8 * (4 - bytes + k));
                }
                return toFloat (word & mask);
            }
            case Sample::unsigned8:
                // Offset binary becomes two's complement here. 0x80 becomes 0, and 0xFF gives
                // 0x7F000000, about 0.992. 0x00 wraps to 0x80000000, which is -1.0.
                return toFloat ((((std::uint32_t) p[0] - 128u) << 24) & mask);
            case Sample::floatLE:
            case Sample::floatBE:
            {
                // The bytes are gathered least significant first before being copied into a float
                // or a double; the openers choose a float kind only with 4 or 8 bytes.
                unsigned char b[8];
                for (int k = 0; k < bytes; ++k)
                    b[k] = p[sample == Sample::floatLE ? k : bytes - 1 - k];
                if (bytes == 4)
                {
                    float f;
                    std::memcpy (&f, b, 4);
                    return f;
                }
                double d;
                std::memcpy (&d, b, 8);
                return (float) d;
            }
        }
        return 0.0f;
    }

    static float toFloat (std::uint32_t word) noexcept
    {
        // The word is read as a signed 32-bit value and scaled by 2^-31. 0x80000000 gives -1.0,
        // 0x40000000 gives 0.5, and the 24-bit maximum 0x7FFFFF00 gives 1 - 2^-23.
        constexpr float scale = 1.0f / 2147483648.0f; // 2^-31, exact
        std::int32_t value;
        std::memcpy (&value, &word, 4);
        return (float) value * scale;
    }

    // Leaves the reason in error for the caller and returns -1, read's failure value.
    int fail (const juce::String& why)
    {
        error = why;
        return -1;
    }

    std::unique_ptr<juce::InputStream> stream;
    // Byte offset of the first frame, found by the opener's chunk walk.
    const juce::int64 dataStart;
    const Sample sample;
    const int bytes;
    const std::uint32_t mask;
    // Frames already delivered, compared with length to stop at the end.
    juce::int64 framesRead = 0;
    bool started = false;
    std::vector<unsigned char> raw;
};

/** FLAC through libFLAC's stream decoder, in order from the start. The length comes from a first pass that decodes
    the whole stream and counts the frames it gives: STREAMINFO's total is 0 when the encoder wrote the stream
    before knowing its length, and may promise more than a cut-short file holds. The second pass delivers the
    frames; it holds the frames of one step of the decoder at a time, whatever the length of the file. */
class FlacInput final : public AudioInput
{
public:
    explicit FlacInput (std::unique_ptr<juce::InputStream> s) : stream (std::move (s)) {}

    ~FlacInput() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    /** Reads STREAMINFO and counts the frames. Returns "" or why the stream cannot be rendered. */
    juce::String open()
    {
        // This is the first pass. metadata records STREAMINFO, then the loop below decodes step by
        // step while writeFrame only counts.
        if (const auto e = start (true); e.isNotEmpty())
            return e;
        if (! haveInfo)
            return "the FLAC stream cannot be decoded (no STREAMINFO block)";
        // libFLAC's states below END_OF_STREAM are those still reading metadata or frames; higher
        // states are the end or an error. held is zeroed before each step, so the limit in
        // writeFrame counts only that step's frames.
        while (FLAC__stream_decoder_get_state (decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
        {
            held = 0;
            if (! FLAC__stream_decoder_process_single (decoder))
                break;
        }
        // An abort by a callback wins over the decoder state, so the reason given is the
        // inconsistency or damage the callback found rather than a plain aborted state.
        if (problem.isNotEmpty())
            return problem;
        if (FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
            return "the FLAC stream cannot be decoded (" + juce::String (FLAC__stream_decoder_get_resolved_state_string (decoder)) + ")";
        // counted, not STREAMINFO's total, becomes the length. A header of 96,000 frames over a
        // file that decodes 44,100 renders 44,100 and adds the warning below.
        length = counted;
        // Damage that the decoder skipped over is a warning, not a failure; onError counted it and
        // kept its first reason.
        if (damagedFrames > 0)
            warnings.add ("the FLAC stream is damaged (" + juce::String (damagedFrames)
                          + (damagedFrames == 1 ? " decoding error: " : " decoding errors, the first ") + firstDamage
                          + "): rendering the " + juce::String (counted) + " frames it gives");
        // A header total of 0 means unknown and gives no warning; the cut-short hint shows only
        // when the header promises more than was counted.
        if (headerTotal > 0 && (juce::int64) headerTotal != counted)
            warnings.add ("the header gives " + juce::String ((juce::int64) headerTotal) + " frames, the file holds "
                          + juce::String (counted) + ((juce::int64) headerTotal > counted ? " (cut short?)" : "")
                          + ": rendering the " + juce::String (counted));
        // The second pass starts again from byte 0 with a fresh decoder whose metadata is already
        // read; read then decodes on demand.
        return start (false);
    }

    int read (juce::AudioBuffer<float>& buffer, int numFrames) override
    {
        // wanted stops at the length the first pass counted, whatever the decoder could still
        // give.
        const auto wanted = (int) std::min<juce::int64> (std::min (numFrames, buffer.getNumSamples()), length - position);
        int done = 0;
        while (done < wanted)
        {
            // When every held frame has been taken, one more decoder step refills block from frame
            // 0.
            if (held == taken)
            {
                held = taken = 0;
                // The read stops when the decoder is already at its end or in an error state, when
                // the step fails, or when writeFrame aborted with a problem. Only the plain end
                // gives a short read; the other cases fail.
                if (FLAC__stream_decoder_get_state (decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM
                    || ! FLAC__stream_decoder_process_single (decoder) || problem.isNotEmpty())
                {
                    if (problem.isNotEmpty())
                        return fail (problem);
                    if (FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
                        return fail ("the FLAC decoder failed (" + juce::String (FLAC__stream_decoder_get_resolved_state_string (decoder)) + ")");
                    break; // the end, before the length the first pass counted: the caller sees a short read
                }
                // A step that gave no audio leaves held at 0, and the loop tries again or meets
                // the end.
                continue;
            }
            // Copying resumes where the previous read stopped in block. With 4096 held, 1000 taken
            // and 5000 still wanted, 3096 are copied and the next step supplies the rest.
            const int n = std::min (wanted - done, held - taken);
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, done, block, ch, taken, n);
            taken += n;
            done += n;
        }
        position += done;
        return done;
    }

private:
    // One step of the decoder normally gives one FLAC block; after a block that fails its checksum it gives that
    // block as silence and goes on to the next, in the same step. The frames of one step are held until read, up
    // to this many (the first pass refuses a stream with more damaged blocks in a row than that).
    static constexpr int maxFramesPerStep = 1 << 20;

    /** (Re)starts decoding from the first byte. */
    juce::String start (bool counting)
    {
        // countOnly decides whether writeFrame only counts or also converts samples, and whether
        // metadata records STREAMINFO.
        countOnly = counting;
        held = taken = 0;
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr || ! stream->setPosition (0))
            return "the FLAC stream cannot be decoded (no decoder, or the file cannot be read from its start)";
        // Of the stream callbacks only the read callback is given, so the decoder reads forward
        // and cannot seek. this is the client data that every callback casts back.
        if (FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, nullptr, nullptr, nullptr, writeFrame, metadata,
                                              onError, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return "the FLAC decoder cannot be started";
        // Reads up to the first audio frame, which delivers STREAMINFO to metadata in the counting
        // pass.
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder))
            return "the FLAC stream cannot be decoded (" + juce::String (FLAC__stream_decoder_get_resolved_state_string (decoder)) + ")";
        return problem;
    }

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
    {
        auto& in = *static_cast<FlacInput*> (self)->stream;
        // The request is capped at 1 MiB so that it fits the int InputStream::read takes; fewer
        // bytes than asked are allowed. A count of 0 or less tells libFLAC that the stream ended.
        const auto got = in.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));
        *bytes = (size_t) std::max (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* self)
    {
        auto& me = *static_cast<FlacInput*> (self);
        // Only the counting pass records these values, so the second pass leaves in place the
        // values its frames are checked against.
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO || ! me.countOnly)
            return;
        const auto& info = m->data.stream_info;
        me.haveInfo = true;
        me.numChannels = (int) info.channels;
        me.sampleRate = (double) info.sample_rate;
        me.bits = (int) info.bits_per_sample;
        me.headerTotal = info.total_samples;
        me.encoding = juce::String (me.bits) + "-bit FLAC";
    }

    static FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                      const FLAC__int32* const samples[], void* self)
    {
        auto& me = *static_cast<FlacInput*> (self);
        const auto& h = frame->header;
        // Frames are checked against STREAMINFO because block is sized by numChannels and the
        // shift below comes from bits. A frame before STREAMINFO, or a frame of another shape,
        // aborts the decoder with problem set.
        if (! me.haveInfo || (int) h.channels != me.numChannels || (int) h.bits_per_sample != me.bits)
        {
            me.problem = "the FLAC stream is inconsistent (a frame of " + juce::String (h.channels) + " channels and "
                         + juce::String (h.bits_per_sample) + " bits in a stream of " + juce::String (me.numChannels)
                         + " and " + juce::String (me.bits) + ")";
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const auto n = (int) h.blocksize;
        // held already includes frames added earlier in the same step, such as a damaged block's
        // silence. maxFramesPerStep is 1,048,576, which is 256 blocks of 4096 frames.
        if (me.held + n > maxFramesPerStep)
        {
            me.problem = "the FLAC stream is damaged beyond repair (more than " + juce::String (maxFramesPerStep)
                         + " frames in a row fail their checksum)";
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The counting pass keeps no samples; held still grows, so the limit above covers this
        // pass too.
        if (me.countOnly)
        {
            me.counted += n;
            me.held += n;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        // Existing content is kept on resize because a step may append a block after one already
        // held; block only grows.
        if (me.block.getNumChannels() != me.numChannels || me.block.getNumSamples() < me.held + n)
            me.block.setSize (me.numChannels, me.held + n, true, false, true);
        // The sample in the top bits of a 32-bit word and scaled by 2^-31, as the framework's reader makes it.
        const int shift = 32 - me.bits;
        constexpr float scale = 1.0f / 2147483648.0f;
        for (int ch = 0; ch < me.numChannels; ++ch)
        {
            float* dest = me.block.getWritePointer (ch, me.held);
            for (int i = 0; i < n; ++i)
                dest[i] = (float) (std::int32_t) ((std::uint32_t) samples[ch][i] << shift) * scale;
        }
        me.held += n;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void onError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        auto& me = *static_cast<FlacInput*> (self);
        // Every error in the first pass is counted, but only the first sets firstDamage. The
        // second pass meets the same errors again and ignores them.
        if (! me.countOnly || me.damagedFrames++ > 0)
            return; // the first pass tells, once
        switch (status)
        {
            case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC: me.firstDamage = "lost sync"; break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER: me.firstDamage = "a bad frame header"; break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH: me.firstDamage = "a frame that fails its checksum"; break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA:
            default: me.firstDamage = "an unreadable part"; break;
        }
    }

    int fail (const juce::String& why)
    {
        error = why;
        return -1;
    }

    std::unique_ptr<juce::InputStream> stream;
    FLAC__StreamDecoder* decoder = nullptr;
    bool countOnly = true, haveInfo = false;
    int bits = 0;
    // STREAMINFO's total, 0 when the encoder did not know it.
    std::uint64_t headerTotal = 0;
    // counted is the first pass's frame total; position counts the frames read in the second pass.
    juce::int64 counted = 0, position = 0;
    int damagedFrames = 0; // errors the decoder reported
    // problem is set by writeFrame when it aborts, and it turns the current pass into a failure.
    juce::String firstDamage, problem;
    juce::AudioBuffer<float> block; // the frames of the last step of the decoder
    int held = 0, taken = 0;        // frames in it, and frames of those already read
};

/** A framework reader (Ogg Vorbis), read from the start to its end. */
class DecoderInput final : public AudioInput
{
public:
    explicit DecoderInput (std::unique_ptr<juce::AudioFormatReader> r) : reader (std::move (r)) {}

    int read (juce::AudioBuffer<float>& buffer, int numFrames) override
    {
        // Bounded by length as in the other inputs; here length comes from the reader's
        // lengthInSamples.
        const auto n = (int) std::min<juce::int64> (std::min (numFrames, buffer.getNumSamples()), length - position);
        if (n <= 0)
            return 0;
        // The view points at the caller's channels, cut to numChannels and n frames, so the reader
        // writes straight into the caller's buffer without a copy.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, n);
        // The reader starts at position, this input's count of frames delivered. It reads the left
        // channel always and the right channel only when there are two or more.
        if (! reader->read (&view, 0, n, position, true, numChannels > 1))
        {
            error = "the " + formatName + " decoder failed";
            return -1;
        }
        position += n;
        return n;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 position = 0;
};

//==============================================================================
/** Reads fixed-size fields from a header held in memory; a read past the end gives zeros and sets `short`. */
struct Fields
{
    const unsigned char* data;
    size_t size;
    bool littleEndian;
    // Sticky: any read out of range sets it, so a caller checks it once after several get calls.
    bool tooShort = false;

    // Bytes are combined least significant first. Big-endian bytes 0x00 0x02 with numBytes 2 give
    // 2; read little-endian they give 0x0200. An out-of-range read gives 0.
    std::uint64_t get (size_t offset, int numBytes)
    {
        if (offset + (size_t) numBytes > size)
        {
            tooShort = true;
            return 0;
        }
        std::uint64_t v = 0;
        for (int k = 0; k < numBytes; ++k)
            v |= (std::uint64_t) data[offset + (size_t) (littleEndian ? k : numBytes - 1 - k)] << (8 * k);
        return v;
    }
    juce::String tag (size_t offset) const
    {
        if (offset + 4 > size)
            return "????";
        juce::String t;
        for (size_t k = 0; k < 4; ++k)
        {
            const auto c = data[offset + k];
            t << (c >= 32 && c < 127 ? juce::String::charToString ((juce::juce_wchar) c) : juce::String ("?"));
        }
        return t;
    }
};

bool tagIs (const unsigned char* p, const char* name) { return std::memcmp (p, name, 4) == 0; }

// Names used only in the message that refuses a format tag other than 1 or 3.
juce::String wavEncodingName (unsigned tag)
{
    switch (tag)
    {
        case 0x0002: return "Microsoft ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG audio";
        case 0x0055: return "MPEG Layer III (MP3)";
        case 0x00FF: return "AAC";
        case 0x674f: case 0x6750: case 0x6751: case 0x676f: case 0x6770: case 0x6771: return "Ogg Vorbis in WAV";
        case 0xF1AC: return "FLAC in WAV";
        default: return "an unknown encoding";
    }
}

juce::String hex4 (unsigned v) { return "0x" + juce::String::toHexString ((int) v).paddedLeft ('0', 4).toUpperCase(); }

// 20 valid bits in 3-byte containers give "20-bit PCM in 24-bit containers"; 16 bits in 2 bytes
// give just "16-bit PCM".
juce::String pcmDescription (const char* kind, int validBits, int containerBytes)
{
    juce::String d = juce::String (validBits) + "-bit " + kind;
    if (validBits != containerBytes * 8)
        d << " in " << containerBytes * 8 << "-bit containers";
    return d;
}

/** Where the audio data is and how long it is, after the chunk walk. */
struct DataChunk
{
    juce::int64 start = -1;
    std::uint64_t claimed = 0; // bytes, by the header
    bool streamed = false;     // a header written before its length was known
};

/** The frames the file holds from data.start, with a warning when the header claims more. */
juce::int64 framesHeld (const DataChunk& data, juce::int64 fileSize, int frameBytes, juce::int64 headerFrames,
                        juce::StringArray& warnings)
{
    // Bytes from start to the end of the file, 0 when start lies past it.
    const auto available = (std::uint64_t) std::max<juce::int64> (0, fileSize - data.start);
    // A streamed header claims nothing, so all available bytes are used; otherwise the smaller of
    // the claim and the file is used. A claim of 1,000,000 bytes over 600,000 available, with
    // 4-byte frames, gives 150,000 frames and a warning that names 250,000.
    const auto bytes = data.streamed ? available : std::min (data.claimed, available);
    auto frames = (juce::int64) (bytes / (std::uint64_t) frameBytes);
    if (! data.streamed && data.claimed > available)
        warnings.add ("the header gives " + juce::String ((juce::int64) (data.claimed / (std::uint64_t) frameBytes))
                      + " frames, the file holds " + juce::String (frames) + " (cut short?): rendering the "
                      + juce::String (frames));
    // Only AIFF passes a frame count here; WAV passes -1 and skips this cap.
    if (! data.streamed && headerFrames > 0 && headerFrames < frames)
        frames = headerFrames; // padding after the last frame
    return frames;
}

constexpr size_t maxHeaderChunk = 1 << 20; // fmt, COMM, ds64: far smaller in any real file
constexpr size_t maxMetadata = 4 << 20;    // descriptive chunks carried to the output; larger ones are left out

/** Reads `size` bytes at `position` into `out`; false when the file holds fewer. */
bool readAt (juce::InputStream& in, juce::int64 position, size_t size, std::vector<unsigned char>& out)
{
    // out is always resized to size and zero-filled, even when the read fails; size 0 needs only
    // the seek.
    out.assign (size, 0);
    return in.setPosition (position) && (size == 0 || in.read (out.data(), size) == (int) size);
}

/** Appends the chunk whose 8-byte header is `header` and whose body of `size` bytes starts at `body` to `kept`
    (with its pad byte), when the file holds it whole and `kept` stays within maxMetadata. */
void keepChunk (juce::InputStream& in, const unsigned char* header, juce::int64 body, std::uint32_t size,
                juce::int64 fileSize, juce::MemoryBlock& kept)
{
    std::vector<unsigned char> bodyBytes;
    // The chunk is left out without a word when its body runs past the end of the file, when it
    // would take kept over maxMetadata counting its header and a pad byte, or when reading fails.
    if (body + (juce::int64) size > fileSize || kept.getSize() + 8 + size + 1 > maxMetadata || ! readAt (in, body, size, bodyBytes))
        return;
    kept.append (header, 8);
    kept.append (bodyBytes.data(), bodyBytes.size());
    if ((size & 1) != 0)
        kept.append ("", 1); // the pad byte after an odd length
}

// A null input with its reason, the form every opener's failure takes.
OpenedAudio failed (const juce::String& why) { return { nullptr, why }; }

//==============================================================================
OpenedAudio openWav (std::unique_ptr<juce::InputStream> in, const unsigned char* head, juce::int64 fileSize)
{
    // head has already been matched against RIFF, RF64 and BW64, so anything but RIFF is one of
    // the two 64-bit forms.
    const bool rf64 = ! tagIs (head, "RIFF");
    std::vector<unsigned char> chunk;
    std::vector<unsigned char> fmt;
    juce::MemoryBlock metadata;
    std::uint64_t ds64DataSize = 0;
    bool haveDs64 = false;
    DataChunk data;

    // Chunks start after the 12-byte RIFF header. Each has a 4-byte tag and a 4-byte little-endian
    // size, and its body is padded to an even length. The walk stops when fewer than 8 bytes
    // remain.
    for (juce::int64 pos = 12; pos + 8 <= fileSize;)
    {
        if (! readAt (*in, pos, 8, chunk))
            return failed ("cannot read the chunk at byte " + juce::String (pos));
        Fields f { chunk.data(), 8, true };
        const auto size = (std::uint32_t) f.get (4, 4);
        const auto body = pos + 8;
        if (tagIs (chunk.data(), "fmt ") || tagIs (chunk.data(), "ds64"))
        {
            // A body is read up to the smallest of its size, maxHeaderChunk and what the file
            // holds, so a size that runs past the end still gives what is there.
            const auto n = (size_t) std::min<std::uint64_t> ({ size, maxHeaderChunk, (std::uint64_t) (fileSize - body) });
            std::vector<unsigned char> bodyBytes;
            if (! readAt (*in, body, n, bodyBytes))
                return failed ("cannot read the " + f.tag (0) + " chunk");
            if (tagIs (chunk.data(), "fmt "))
                fmt = std::move (bodyBytes);
            else
            {
                Fields d { bodyBytes.data(), bodyBytes.size(), true };
                // The data size sits 8 bytes into ds64, and a body shorter than 16 bytes leaves
                // haveDs64 false. ds64 counts only when it comes before the data chunk.
                ds64DataSize = d.get (8, 8);
                haveDs64 = ! d.tooShort;
            }
        }
        else if (tagIs (chunk.data(), "data"))
        {
            data.start = body;
            // In an RF64 or BW64 file, a data size of 0xFFFFFFFF defers to ds64. Otherwise a size
            // of 0 or 0xFFFFFFFF means the writer did not know the length.
            if (rf64 && size == 0xFFFFFFFFu && haveDs64)
                data.claimed = ds64DataSize;
            else if (size == 0 || size == 0xFFFFFFFFu)
                data.streamed = true;
            else
                data.claimed = size;
            // If the audio does not run to the end, the walk skips the data and its pad byte and
            // goes on, so bext, LIST or cue chunks after the audio are still kept.
            if (data.streamed || data.claimed >= (std::uint64_t) (fileSize - body))
                break; // the audio runs to the end of the file
            pos = body + (juce::int64) data.claimed + (juce::int64) (data.claimed & 1);
            continue;
        }
        else if (tagIs (chunk.data(), "bext") || tagIs (chunk.data(), "LIST") || tagIs (chunk.data(), "cue "))
            keepChunk (*in, chunk.data(), body, size, fileSize, metadata);
        // Any other chunk is skipped by its size plus the pad byte of an odd size: size 7 moves
        // pos on by 16 bytes.
        pos = body + (juce::int64) size + (juce::int64) (size & 1);
    }

    if (fmt.empty())
        return failed ("the WAV file has no format (fmt) chunk");
    if (data.start < 0)
        return failed ("the WAV file has no audio data (data) chunk");

    // The fixed fmt fields are the format tag at 0, channels at 2, sample rate at 4, bytes per
    // frame at 12 and bits per sample at 14, all little-endian.
    Fields f { fmt.data(), fmt.size(), true };
    auto formatTag = (unsigned) f.get (0, 2);
    const auto channels = (int) f.get (2, 2);
    const auto rate = (double) f.get (4, 4);
    const auto blockAlign = (int) f.get (12, 2);
    const auto bits = (int) f.get (14, 2);
    // Because tooShort is sticky, one check covers every get above.
    if (f.tooShort)
        return failed ("the WAV format chunk is too short (" + juce::String ((int) fmt.size()) + " bytes)");
    int validBits = bits;
    // In the extensible form the valid bits are at 18 and the sub-format starts at 24. Its first
    // two bytes become the format tag, and the 14 bytes after them must equal guidTail.
    if (formatTag == 0xFFFE)
    {
        static const unsigned char guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                    0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        if (fmt.size() < 40)
            return failed ("the WAV format chunk is extensible but too short (" + juce::String ((int) fmt.size()) + " bytes)");
        validBits = (int) f.get (18, 2);
        formatTag = (unsigned) f.get (24, 2);
        if (std::memcmp (fmt.data() + 26, guidTail, sizeof (guidTail)) != 0)
            return failed ("the WAV file's encoding is an unknown extensible sub-format, which the renderer does not decode");
        // A 0 gives no valid-bit count, so all the bits are taken as valid.
        if (validBits == 0)
            validBits = bits;
    }
    if (channels < 1)
        return failed ("the WAV file has no channels");
    if (formatTag != 1 && formatTag != 3)
        return failed ("the WAV file's encoding is " + wavEncodingName (formatTag) + " (format " + hex4 (formatTag)
                       + "), which the renderer does not decode; convert it to PCM or float first");
    // blockAlign must split evenly among the channels into one container per sample: stereo with 6
    // bytes per frame gives 3-byte containers.
    if (blockAlign <= 0 || blockAlign % channels != 0)
        return failed ("the WAV format chunk is inconsistent (" + juce::String (channels) + " channels, "
                       + juce::String (blockAlign) + " bytes per frame)");
    const int containerBytes = blockAlign / channels;
    const bool isFloat = formatTag == 3;
    // Float is taken only as 32 bits in 4 bytes or 64 bits in 8. Integers need at least one bit
    // and at most 4-byte containers, with no more bits than the container holds and no more valid
    // bits than bits.
    if (isFloat ? ! ((bits == 32 && containerBytes == 4) || (bits == 64 && containerBytes == 8))
                : (bits < 1 || containerBytes > 4 || bits > containerBytes * 8 || validBits > bits))
        return failed ("the WAV file's encoding is " + juce::String (bits) + "-bit " + (isFloat ? "float" : "PCM") + " in "
                       + juce::String (containerBytes * 8) + "-bit containers, which the renderer does not decode");

    // One-byte containers are WAV's offset-binary 8-bit samples, and wider ones are signed
    // little-endian. The valid bits set PcmInput's mask, so 20 valid bits in a 24-bit container
    // clear the low 4 bits of each container.
    auto input = std::make_unique<PcmInput> (std::move (in), data.start,
                                             isFloat ? Sample::floatLE : (containerBytes == 1 ? Sample::unsigned8 : Sample::signedLE),
                                             containerBytes, isFloat ? 32 : validBits);
    input->formatName = rf64 ? juce::String (juce::CharPointer_ASCII ((const char*) head), 4) : juce::String ("WAV");
    input->encoding = isFloat ? juce::String (bits) + "-bit float" : pcmDescription ("PCM", validBits, containerBytes);
    input->numChannels = channels;
    input->sampleRate = rate;
    // blockAlign is the frame size for counting frames; WAV gives no separate frame count, hence
    // -1.
    input->length = framesHeld (data, fileSize, blockAlign, -1, input->warnings);
    input->metadata = readWavMetadata (std::move (metadata));
    return { std::move (input), {} };
}

/** An 80-bit IEEE 754 extended number (AIFF's sample rate); 0 for what is not a finite positive number. */
double extendedToDouble (const unsigned char* b)
{
    // The layout is a sign bit, a 15-bit exponent biased by 16383, then a 64-bit mantissa whose
    // integer bit is explicit. 44100 is exponent 0x400E with mantissa 0xAC44000000000000, and
    // 0xAC44 * 2^48 * 2^(16398 - 16446) = 44100.
    const int exponent = ((b[0] & 0x7f) << 8) | b[1];
    std::uint64_t mantissa = 0;
    for (int k = 0; k < 8; ++k)
        mantissa = (mantissa << 8) | b[2 + k];
    // Negative values, infinities and NaNs (exponent all ones), and zero all give 0.
    if ((b[0] & 0x80) != 0 || exponent == 0x7fff || mantissa == 0)
        return 0.0;
    return std::ldexp ((double) mantissa, exponent - 16383 - 63);
}

OpenedAudio openAiff (std::unique_ptr<juce::InputStream> in, const unsigned char* head, juce::int64 fileSize)
{
    const bool aifc = tagIs (head + 8, "AIFC");
    std::vector<unsigned char> chunk, comm;
    DataChunk data;
    std::uint32_t ssndOffset = 0;
    juce::MemoryBlock metadata;

    for (juce::int64 pos = 12; pos + 8 <= fileSize;)
    {
        if (! readAt (*in, pos, 8, chunk))
            return failed ("cannot read the chunk at byte " + juce::String (pos));
        // The same walk as for WAV, with big-endian sizes.
        Fields f { chunk.data(), 8, false };
        const auto size = (std::uint32_t) f.get (4, 4);
        const auto body = pos + 8;
        if (tagIs (chunk.data(), "COMM"))
        {
            const auto n = (size_t) std::min<std::uint64_t> ({ size, maxHeaderChunk, (std::uint64_t) (fileSize - body) });
            if (! readAt (*in, body, n, comm))
                return failed ("cannot read the COMM chunk");
        }
        else if (tagIs (chunk.data(), "SSND"))
        {
            std::vector<unsigned char> offsets;
            if (! readAt (*in, body, 8, offsets))
                return failed ("the SSND chunk is cut short");
            Fields o { offsets.data(), 8, false };
            // SSND opens with a 32-bit offset and a 32-bit block size; the audio starts offset
            // bytes after those 8.
            ssndOffset = (std::uint32_t) o.get (0, 4);
            data.start = body + 8 + (juce::int64) ssndOffset;
            if (size == 0 || size == 0xFFFFFFFFu)
                data.streamed = true;
            else
                data.claimed = size >= 8 + (std::uint64_t) ssndOffset ? size - 8 - (std::uint64_t) ssndOffset : 0;
            // As for WAV, a streamed or over-long SSND ends the walk; otherwise the walk goes on
            // past it.
            if (data.streamed || (std::uint64_t) size >= (std::uint64_t) (fileSize - body))
                break;
        }
        else if (tagIs (chunk.data(), "MARK") || tagIs (chunk.data(), "NAME") || tagIs (chunk.data(), "AUTH")
                 || tagIs (chunk.data(), "(c) ") || tagIs (chunk.data(), "ANNO"))
            keepChunk (*in, chunk.data(), body, size, fileSize, metadata);
        pos = body + (juce::int64) size + (juce::int64) (size & 1);
    }

    if (comm.empty())
        return failed ("the AIFF file has no COMM chunk");
    if (data.start < 0)
        return failed ("the AIFF file has no audio data (SSND) chunk");
    Fields f { comm.data(), comm.size(), false };
    // COMM holds channels at 0, the frame count at 2, bits per sample at 6 and the 10-byte
    // extended sample rate at 8, hence the 18-byte minimum.
    const auto channels = (int) (std::int16_t) f.get (0, 2);
    const auto headerFrames = (juce::int64) f.get (2, 4);
    const auto bits = (int) (std::int16_t) f.get (6, 2);
    if (f.tooShort || comm.size() < 18)
        return failed ("the AIFF COMM chunk is too short (" + juce::String ((int) comm.size()) + " bytes)");
    const double rate = extendedToDouble (comm.data() + 8);

    Sample sample = Sample::signedBE;
    bool isFloat = false;
    // Bits round up to whole bytes: 12-bit samples sit in 2-byte containers, 24-bit samples in 3.
    int containerBytes = (bits + 7) / 8;
    juce::String compression = "NONE";
    if (aifc)
    {
        if (comm.size() < 22)
            return failed ("the AIFF-C COMM chunk has no compression type");
        // AIFF-C adds a 4-character compression type at 18, followed at 22 by a length-prefixed
        // name.
        compression = f.tag (18);
        const auto* type = comm.data() + 18;
        // twos and NONE are big-endian integers; sowt is the same data little-endian.
        if (tagIs (type, "NONE") || tagIs (type, "twos"))
            sample = Sample::signedBE;
        else if (tagIs (type, "sowt"))
            sample = Sample::signedLE;
        else if (tagIs (type, "fl32") || tagIs (type, "FL32") || tagIs (type, "fl64") || tagIs (type, "FL64"))
        {
            sample = Sample::floatBE;
            isFloat = true;
            // The float tags are told apart by their third character: fl32 and FL32 take 4 bytes,
            // fl64 and FL64 take 8.
            containerBytes = type[2] == '3' ? 4 : 8;
        }
        else
        {
            juce::String name;
            // The name's length byte is trusted only up to what COMM holds. A length of 10 with 7
            // bytes left reads 7 bytes, keeping the printable ones.
            if (comm.size() > 22)
                for (size_t k = 0; k < std::min<size_t> (comm[22], comm.size() - 23); ++k)
                    if (comm[23 + k] >= 32 && comm[23 + k] < 127)
                        name << juce::String::charToString ((juce::juce_wchar) comm[23 + k]);
            return failed ("the AIFF-C file's encoding is '" + compression + "'" + (name.isNotEmpty() ? " (" + name + ")" : juce::String())
                           + ", which the renderer does not decode; convert it to PCM or float first");
        }
    }
    if (channels < 1)
        return failed ("the AIFF file has no channels");
    // Float skips this check, since its container size comes from the compression type.
    if (! isFloat && (bits < 1 || bits > 32))
        return failed ("the AIFF file's encoding is " + juce::String (bits) + "-bit PCM, which the renderer does not decode");

    // AIFF has no "length unknown": a program writing to a pipe (sox, or this renderer) claims the longest audio
    // below 2 GB, 0x7f000000 bytes in whole frames. Such a file is read to its end without a warning.
    const auto frameBytes = (juce::int64) containerBytes * channels;
    // For stereo 16-bit, frameBytes is 4 and 0x7f000000 / 4 = 532,676,608 frames. A COMM giving
    // exactly that count, with an SSND claiming exactly that many bytes, is taken as streamed.
    if (headerFrames == 0x7f000000 / frameBytes && data.claimed == (std::uint64_t) (headerFrames * frameBytes))
        data.streamed = true;

    // In AIFF all the bits are valid, so bits sets the mask: 12-bit samples clear the low 4 bits
    // of their 2-byte container.
    auto input = std::make_unique<PcmInput> (std::move (in), data.start, sample, containerBytes, isFloat ? 32 : bits);
    input->formatName = aifc ? "AIFF-C" : "AIFF";
    input->encoding = isFloat ? juce::String (containerBytes * 8) + "-bit float" : pcmDescription ("PCM", bits, containerBytes);
    input->numChannels = channels;
    input->sampleRate = rate;
    // The COMM frame count caps the frames when the SSND holds more.
    input->length = framesHeld (data, fileSize, (int) frameBytes, headerFrames, input->warnings);
    input->metadata = readAiffMetadata (metadata);
    return { std::move (input), {} };
}

} // namespace

OpenedAudio openAudio (std::unique_ptr<juce::InputStream> in)
{
    try
    {
        if (in == nullptr)
            return failed ("cannot open the file");
        const auto fileSize = in->getTotalLength();
        // Bytes 0 to 3 are the container's magic, and for RIFF and FORM bytes 8 to 11 are its form
        // type. The stream is left at byte 12, and every opener positions it again.
        unsigned char head[12] {};
        if (fileSize < 12 || in->read (head, 12) != 12)
            return failed ("the file is too short to be audio (" + juce::String (std::max<juce::int64> (0, fileSize)) + " bytes)");

        if ((tagIs (head, "RIFF") || tagIs (head, "RF64") || tagIs (head, "BW64")) && tagIs (head + 8, "WAVE"))
            return openWav (std::move (in), head, fileSize);
        if (tagIs (head, "FORM") && (tagIs (head + 8, "AIFF") || tagIs (head + 8, "AIFC")))
            return openAiff (std::move (in), head, fileSize);

        // Both FLAC passes run here, so a damaged or inconsistent stream fails before any input is
        // returned.
        if (tagIs (head, "fLaC"))
        {
            auto input = std::make_unique<FlacInput> (std::move (in));
            input->formatName = "FLAC";
            if (const auto error = input->open(); error.isNotEmpty())
                return failed (error);
            return { std::move (input), {} };
        }
        if (! tagIs (head, "OggS"))
            return failed ("not a WAV, RF64, AIFF, FLAC or Ogg Vorbis file (it starts with neither RIFF, RF64, FORM, fLaC nor OggS)");
        if (! in->setPosition (0))
            return failed ("cannot read the file from its start");

        juce::OggVorbisAudioFormat format;
        // The reader takes ownership of the stream and deletes it if it cannot open it.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (in.release(), true));
        if (reader == nullptr)
            return failed ("the Ogg stream is not Ogg Vorbis (Opus and FLAC in Ogg are not decoded) or is damaged");
        const auto channels = (int) reader->numChannels;
        const auto rate = reader->sampleRate;
        // A negative length is taken as 0 frames.
        const auto frames = std::max<juce::int64> (0, reader->lengthInSamples);
        auto input = std::make_unique<DecoderInput> (std::move (reader));
        input->formatName = "Ogg Vorbis";
        input->encoding = "Vorbis";
        input->numChannels = channels;
        input->sampleRate = rate;
        input->length = frames;
        return { std::move (input), {} };
    }
    catch (const std::exception& e)
    {
        // A standard exception from reading or allocating becomes a reason like any other failure.
        return failed (juce::String ("cannot read the file: ") + e.what());
    }
}

OpenedAudio openAudioFile (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return failed ("cannot open the file: " + stream->getStatus().getErrorMessage());
    return openAudio (std::move (stream));
}

juce::String formatRate (double rate)
{
    // Whole rates print without decimals, so 44100.0 gives 44100; other rates print with three, so
    // 22050.5 gives 22050.500. The bound keeps the int64 cast in range.
    if (rate == std::floor (rate) && std::abs (rate) < 1.0e15)
        return juce::String ((juce::int64) rate);
    return juce::String (rate, 3);
}

juce::String checkRenderable (const AudioInput& input)
{
    if (input.numChannels < 1 || input.numChannels > 2)
        return "input has " + juce::String (input.numChannels) + " channels; only mono and stereo are supported";
    // Written as a negation so that a NaN rate, which fails both comparisons, is refused too.
    if (! (input.sampleRate >= minSampleRate && input.sampleRate <= maxSampleRate))
        return "input sample rate is " + formatRate (input.sampleRate) + " Hz, outside the "
               + juce::String (minSampleRate, 0) + " to " + juce::String (maxSampleRate, 0)
               + " Hz the processor is made for";
    return {};
}
} // namespace vivoravi::render
