/*
 * Reads the metadata of WAV (little-endian RIFF) and AIFF (big-endian) chunk lists into one
 * Metadata value, and writes it back as WAV chunks, FLAC Vorbis comments or AIFF chunks. Both
 * readers walk chunks with forEachChunk and decode text with textFromBytes, UTF-8 where valid and
 * Latin-1 otherwise. AIFF text is filed under the matching RIFF INFO ids, so every writer handles
 * one set of ids. The WAV reader keeps the raw chunks, which wavChunks hands back unchanged.
 * Writers add what their format cannot hold to leftOut, together with what the reader could not
 * parse.
 */
#include "Metadata.h"

#include <cstring>
#include <set>

namespace vivoravi::render
{
namespace
{
// Four bytes as a 32-bit value, least significant first; be32 below reads most significant first.
std::uint32_t le32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint32_t be32 (const unsigned char* p) noexcept
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
}

// Compares exactly four bytes, so ids such as "cue " keep their trailing space.
bool is (const unsigned char* p, const char* tag) noexcept { return std::memcmp (p, tag, 4) == 0; }

/** A four-character identifier as text; characters outside printable ASCII become '?'. */
juce::String fourCC (const unsigned char* p)
{
    juce::String s;
    for (int k = 0; k < 4; ++k)
        s << juce::String::charToString (p[k] >= 32 && p[k] < 127 ? (juce::juce_wchar) p[k] : (juce::juce_wchar) '?');
    return s;
}

/** Text from `size` bytes at `offset` of a chunk body of `bodySize` bytes ("" when it lies beyond the body). */
juce::String textAt (const unsigned char* body, size_t bodySize, size_t offset, size_t size)
{
    if (offset >= bodySize)
        return {};
    return textFromBytes (body + offset, std::min (size, bodySize - offset));
}

// Fixed bext text fields are read at their byte offsets; the other fields are only named in
// bextRest when any of their bytes is non-zero, so writers can report them as left out.
void readBext (Metadata& m, const unsigned char* b, size_t n)
{
    m.hasBext = true;
    m.description = textAt (b, n, 0, 256);
    m.originator = textAt (b, n, 256, 32);
    m.originatorReference = textAt (b, n, 288, 32);
    m.originationDate = textAt (b, n, 320, 10);
    m.originationTime = textAt (b, n, 330, 8);
    auto anyByte = [&] (size_t from, size_t count) {
        for (size_t k = from; k < std::min (from + count, n); ++k)
            if (b[k] != 0)
                return true;
        return false;
    };
    // The version is a 16-bit little-endian value at bytes 346–347; a body too short for it counts
    // as version 0, so loudness fields are looked for only from version 2.
    const auto version = n >= 348 ? (int) (b[346] | (b[347] << 8)) : 0;
    if (anyByte (338, 8))
        m.bextRest.add ("time reference");
    if (anyByte (348, 64))
        m.bextRest.add ("UMID");
    if (version >= 2 && anyByte (412, 10))
        m.bextRest.add ("loudness");
    // Everything from byte 602 to the end is the coding history; n as the length is an upper bound
    // that textAt clamps.
    if (textAt (b, n, 602, n).isNotEmpty())
        m.bextRest.add ("coding history");
}

/** The chunks kept one after another in `data` (id, size in the byte order given, body, padded to an even
    length), up to the first that claims more than is left. */
template <typename Visit>
void forEachChunk (const unsigned char* data, size_t size, bool bigEndian, Visit&& visit)
{
    // pos + 8 <= size guards the header read; comparing n with size - pos - 8 cannot overflow even
    // for a claimed size such as 0xFFFFFFF0.
    for (size_t pos = 0; pos + 8 <= size;)
    {
        const auto* chunk = data + pos;
        const auto n = (size_t) (bigEndian ? be32 (chunk + 4) : le32 (chunk + 4));
        if (n > size - pos - 8)
            return;
        visit (chunk, chunk + 8, n);
        // An odd body is followed by one pad byte: a 5-byte body advances pos by 8 + 5 + 1 = 14.
        pos += 8 + n + (n & 1);
    }
}

/** The subchunks of a LIST body after its type: id, size, body, each padded to an even length. */
template <typename Visit>
void forEachSubchunk (const unsigned char* b, size_t n, Visit&& visit)
{
    // Starts at 4 to skip the list's type (INFO, adtl).
    for (size_t pos = 4; pos + 8 <= n;)
    {
        const auto size = (size_t) le32 (b + pos + 4);
        if (size > n - pos - 8)
            return; // a subchunk longer than its list: the rest is not read
        visit (b + pos, b + pos + 8, size);
        pos += 8 + size + (size & 1);
    }
}

// A name is accepted when it is non-empty and every character lies in 0x20–0x7D and is not '='; an
// unmapped four-letter RIFF id passes unchanged.
bool isVorbisFieldName (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p > 0x7d || *p == '=')
            return false;
    return name.isNotEmpty();
}

/** The bytes of `text` as UTF-8, at most `limit` of them, cut between characters. */
std::string utf8Bytes (const juce::String& text, size_t limit)
{
    // When the cut lands on a continuation byte (10xxxxxx), n steps back to the lead byte and cuts
    // before it: "é" (2 bytes) at limit 1 gives n = 0 and an empty string.
    std::string s = text.toStdString();
    if (s.size() > limit)
    {
        size_t n = limit;
        while (n > 0 && (static_cast<unsigned char> (s[n]) & 0xc0) == 0x80)
            --n;
        s.resize (n);
    }
    return s;
}

void putBE (juce::MemoryOutputStream& out, std::uint32_t v, int bytes)
{
    // Writes the low `bytes` bytes of v, most significant first: putBE (out, 0x1234, 2) writes 12
    // 34; putLE always writes four bytes, least significant first.
    for (int k = bytes - 1; k >= 0; --k)
        out.writeByte ((char) (v >> (8 * k)));
}

void putLE (juce::MemoryOutputStream& out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.writeByte ((char) (v >> (8 * k)));
}

/** A RIFF chunk (or LIST subchunk) of `id` holding `body`, padded to an even length. */
void riffChunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body)
{
    out.write (id, 4);
    putLE (out, (std::uint32_t) body.getSize());
    out << body;
    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
}

/** Text as a RIFF string: its UTF-8 bytes and a terminating NUL. */
juce::MemoryBlock riffText (const juce::String& text)
{
    // The body is the text cut to maxTextBytes plus a NUL, so its size counts the terminator.
    const auto bytes = utf8Bytes (text, maxTextBytes);
    juce::MemoryBlock b (bytes.data(), bytes.size());
    b.append ("", 1);
    return b;
}

void textChunk (juce::MemoryOutputStream& out, const char* id, const juce::String& text)
{
    // An AIFF text chunk: big-endian size, no terminating NUL, and a pad byte after odd-length
    // text.
    const auto bytes = utf8Bytes (text, maxTextBytes);
    out.write (id, 4);
    putBE (out, (std::uint32_t) bytes.size(), 4);
    out.write (bytes.data(), bytes.size());
    if ((bytes.size() & 1) != 0)
        out.writeByte (0);
}
} // namespace

juce::String textFromBytes (const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*> (data);
    size_t n = 0;
    // Text ends at the first NUL, at `size` or at maxTextBytes, whichever comes first.
    while (n < size && n < maxTextBytes && p[n] != 0)
        ++n;
    // Only when the limit actually cut the text does n step back to a lead byte, so a character is
    // never split.
    if (n == maxTextBytes && n < size && p[n] != 0)
        while (n > 0 && (p[n] & 0xc0) == 0x80) // not in the middle of a UTF-8 character
            --n;
    // Valid UTF-8 decodes as such; any other bytes are taken one by one as Latin-1 code points, so
    // every input yields some text.
    if (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (p), (int) n))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (p), (int) n);
    juce::String latin1;
    latin1.preallocateBytes (2 * n + 1);
    for (size_t k = 0; k < n; ++k)
        latin1 << juce::String::charToString ((juce::juce_wchar) p[k]);
    return latin1;
}

Metadata readWavMetadata (juce::MemoryBlock chunks)
{
    Metadata m;
    // The chunks are moved into m.wavChunks so a WAV output can write them back whole; parsing
    // then reads from that copy.
    m.wavChunks = std::move (chunks);
    const auto* data = static_cast<const unsigned char*> (m.wavChunks.getData());
    const size_t size = m.wavChunks.getSize();
    // Labels are collected during the walk and joined to cues afterwards, because the adtl list
    // can come before or after the cue chunk.
    std::vector<std::pair<std::uint32_t, juce::String>> labels;
    std::set<juce::String> leftOut;

    forEachChunk (data, size, false, [&] (const unsigned char* chunk, const unsigned char* body, size_t n) {
        if (is (chunk, "bext"))
            readBext (m, body, n);
        else if (is (chunk, "cue ") && n >= 4)
        {
            // The count is capped by what the body holds: a 52-byte body fits (52 - 4) / 24 = 2
            // points whatever count it claims; each point's id is at byte 0 and its position at
            // byte 20.
            const auto count = std::min<size_t> (le32 (body), (n - 4) / 24);
            for (size_t k = 0; k < count; ++k)
            {
                const auto* point = body + 4 + 24 * k;
                m.cues.push_back ({ le32 (point), le32 (point + 20), {} });
            }
        }
        else if (is (chunk, "LIST") && n >= 4 && is (body, "INFO"))
            forEachSubchunk (body, n, [&] (const unsigned char* id, const unsigned char* text, size_t length) {
                // Empty INFO texts are dropped.
                if (const auto t = textFromBytes (text, length); t.isNotEmpty())
                    m.info.push_back ({ fourCC (id), t });
            });
        else if (is (chunk, "LIST") && n >= 4 && is (body, "adtl"))
            forEachSubchunk (body, n, [&] (const unsigned char* id, const unsigned char* b, size_t length) {
                // A labl body holds the cue id in its first 4 bytes and the text after it; notes,
                // regions and other adtl subchunks are recorded by name as unreadable.
                if (is (id, "labl") && length >= 4)
                    labels.push_back ({ le32 (b), textFromBytes (b + 4, length - 4) });
                else
                    leftOut.insert (is (id, "note") ? juce::String ("cue notes")
                                                     : is (id, "ltxt") ? juce::String ("cue regions") : "adtl/" + fourCC (id));
            });
        else if (is (chunk, "LIST"))
            leftOut.insert ("LIST/" + (n >= 4 ? fourCC (body) : juce::String ("?")));
    });
    // Each cue takes the text of the first label with its id; a cue with no label keeps an empty
    // one.
    for (auto& cue : m.cues)
        for (const auto& [id, text] : labels)
            if (id == cue.id)
            {
                cue.label = text;
                break;
            }
    // The set has already removed duplicates and sorted the names.
    for (const auto& s : leftOut)
        m.unreadable.add (s);
    return m;
}

Metadata readAiffMetadata (const juce::MemoryBlock& chunks)
{
    Metadata m;
    const auto* data = static_cast<const unsigned char*> (chunks.getData());
    const size_t size = chunks.getSize();
    forEachChunk (data, size, true, [&] (const unsigned char* chunk, const unsigned char* body, size_t n) {
        if (is (chunk, "MARK") && n >= 2)
        {
            // Each marker: id (16 bits), position (32 bits), its name as a count byte and that many characters,
            // the two together of even length.
            const size_t count = ((size_t) body[0] << 8) | body[1];
            size_t p = 2;
            // p + 7 <= n makes sure the id, position and count byte are there; the name's length
            // is clamped to what remains.
            for (size_t k = 0; k < count && p + 7 <= n; ++k)
            {
                const auto length = (size_t) body[p + 6];
                const auto name = textFromBytes (body + p + 7, std::min (length, n - p - 7));
                m.cues.push_back ({ ((std::uint32_t) body[p] << 8) | body[p + 1], be32 (body + p + 2), name });
                // A 4-character name advances p by 6 + 1 + 4 + 1 = 12, the last byte padding the
                // count byte and name to an even length.
                p += 6 + 1 + length + ((length + 1) & 1);
            }
        }
        else
        {
            // The four AIFF text chunks map to INFO ids; other AIFF chunks are ignored.
            static const char* const fields[][2] = { { "NAME", "INAM" }, { "AUTH", "IART" }, { "(c) ", "ICOP" }, { "ANNO", "ICMT" } };
            for (const auto& field : fields)
                if (is (chunk, field[0]))
                    if (const auto t = textFromBytes (body, n); t.isNotEmpty())
                        m.info.push_back ({ field[1], t });
        }
    });
    return m;
}

juce::MemoryBlock wavChunks (const Metadata& m)
{
    // Chunks read from a WAV input come back byte for byte; only metadata from another format is
    // rebuilt as LIST/INFO, cue and LIST/adtl labels.
    if (! m.wavChunks.isEmpty())
        return m.wavChunks;
    juce::MemoryOutputStream out;
    if (! m.info.empty())
    {
        juce::MemoryOutputStream list;
        list.write ("INFO", 4);
        for (const auto& field : m.info)
            if (field.id.getNumBytesAsUTF8() == 4)
                riffChunk (list, field.id.toRawUTF8(), riffText (field.text));
        riffChunk (out, "LIST", list.getMemoryBlock());
    }
    if (! m.cues.empty())
    {
        juce::MemoryOutputStream cue, labels;
        putLE (cue, (std::uint32_t) m.cues.size());
        labels.write ("adtl", 4);
        for (const auto& c : m.cues)
        {
            putLE (cue, c.id);
            putLE (cue, c.position);
            cue.write ("data", 4);
            putLE (cue, 0); // chunk start and block start: the one data chunk, from its start
            putLE (cue, 0);
            // The sample offset repeats the position.
            putLE (cue, c.position);
            if (c.label.isNotEmpty())
            {
                juce::MemoryOutputStream label;
                putLE (label, c.id);
                label << riffText (c.label);
                riffChunk (labels, "labl", label.getMemoryBlock());
            }
        }
        riffChunk (out, "cue ", cue.getMemoryBlock());
        // The adtl list is written only when it holds at least one labl after its 4-byte type.
        if (labels.getDataSize() > 4)
            riffChunk (out, "LIST", labels.getMemoryBlock());
    }
    return out.getMemoryBlock();
}

juce::StringArray vorbisComments (const Metadata& m, juce::StringArray& leftOut)
{
    static const char* const names[][2] = { { "INAM", "TITLE" },     { "IART", "ARTIST" },     { "IPRD", "ALBUM" },
                                            { "ICMT", "COMMENT" },   { "ICRD", "DATE" },       { "IGNR", "GENRE" },
                                            { "ICOP", "COPYRIGHT" }, { "ITRK", "TRACKNUMBER" }, { "IPRT", "TRACKNUMBER" } };
    juce::StringArray comments;
    // Known INFO ids take Vorbis names (ITRK and IPRT both become TRACKNUMBER); any other id is
    // used as its own name if it is a valid field name.
    for (const auto& field : m.info)
    {
        juce::String name = field.id;
        for (const auto& pair : names)
            if (field.id == pair[0])
                name = pair[1];
        // ISFT names the program that made the input, which did not make this file.
        if (field.id == "ISFT" || ! isVorbisFieldName (name))
            leftOut.addIfNotAlreadyThere (field.id);
        else
            comments.add (name + "=" + field.text);
    }
    const std::pair<const char*, const juce::String*> bext[] = { { "DESCRIPTION", &m.description },
                                                                 { "ORIGINATOR", &m.originator },
                                                                 { "ORIGINATORREFERENCE", &m.originatorReference },
                                                                 { "ORIGINATIONDATE", &m.originationDate },
                                                                 { "ORIGINATIONTIME", &m.originationTime } };
    // Non-empty bext text fields become comments of their own; the other bext parts and every cue
    // point are reported as left out, e.g. "3 cue points".
    for (const auto& [name, text] : bext)
        if (text->isNotEmpty())
            comments.add (juce::String (name) + "=" + *text);
    if (! m.bextRest.isEmpty())
        leftOut.add ("bext " + m.bextRest.joinIntoString (", "));
    if (! m.cues.empty())
        leftOut.add (juce::String ((int) m.cues.size()) + (m.cues.size() == 1 ? " cue point" : " cue points"));
    leftOut.addArray (m.unreadable);
    return comments;
}

juce::MemoryBlock aiffChunks (const Metadata& m, juce::StringArray& leftOut)
{
    juce::MemoryOutputStream out;
    if (! m.cues.empty())
    {
        // Marker ids are 16-bit and positive: the cue ids where they all fit and differ, else 1, 2, 3...
        const auto count = std::min<size_t> (m.cues.size(), 0x7fff);
        std::set<std::uint32_t> ids;
        for (size_t k = 0; k < count; ++k)
            if (m.cues[k].id >= 1 && m.cues[k].id <= 0x7fff)
                ids.insert (m.cues[k].id);
        // The set has count entries only when every id lies in 1–32767 and none repeat; ids 1, 5,
        // 5 give a set of 2, so markers are renumbered 1, 2, 3.
        const bool keepIds = ids.size() == count;
        juce::MemoryOutputStream marks;
        putBE (marks, (std::uint32_t) count, 2);
        for (size_t k = 0; k < count; ++k)
        {
            const auto& cue = m.cues[k];
            putBE (marks, keepIds ? cue.id : (std::uint32_t) (k + 1), 2);
            putBE (marks, cue.position, 4);
            // The name is limited to 255 bytes because a single count byte holds its length.
            const auto name = utf8Bytes (cue.label, 255);
            marks.writeByte ((char) name.size());
            marks.write (name.data(), name.size());
            if ((name.size() & 1) == 0)
                marks.writeByte (0); // the count byte and the text together of even length
        }
        out.write ("MARK", 4);
        putBE (out, (std::uint32_t) marks.getDataSize(), 4);
        out << marks.getMemoryBlock();
        if (m.cues.size() > count)
            leftOut.add (juce::String ((int) (m.cues.size() - count)) + " cue points beyond the first 32767");
    }
    // Only the first INAM, IART and ICOP are written; a repeat falls to the last branch and is
    // reported as left out, while every ICMT becomes its own ANNO chunk.
    bool named = false, authored = false, copyrighted = false;
    for (const auto& field : m.info)
    {
        if (field.id == "INAM" && ! named)
            textChunk (out, "NAME", field.text), named = true;
        else if (field.id == "IART" && ! authored)
            textChunk (out, "AUTH", field.text), authored = true;
        else if (field.id == "ICOP" && ! copyrighted)
            textChunk (out, "(c) ", field.text), copyrighted = true;
        else if (field.id == "ICMT")
            textChunk (out, "ANNO", field.text);
        else
            leftOut.addIfNotAlreadyThere (field.id);
    }
    // AIFF has no place for bext, so a bext input is reported as one left-out item.
    if (m.hasBext)
        leftOut.add ("bext");
    leftOut.addArray (m.unreadable);
    return out.getMemoryBlock();
}
} // namespace vivoravi::render
