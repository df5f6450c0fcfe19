#pragma once

// An input's descriptive metadata and what each output format makes of it. A WAV input's chunks (bext, LIST/INFO,
// LIST/adtl labels, cue) are kept whole for a WAV output, and read into fields for the others: FLAC takes the text
// as Vorbis comments, AIFF takes cue points as markers and four of the text fields as its own text chunks. An AIFF
// input's markers and text chunks are read into the same fields, which a WAV output takes as INFO, cue and labels.
// What a format has no place for is listed, for the one-line warning the renderer prints.
//
// The chunks come from a file and are read as such: every length is checked against what holds it, text ends at
// its first NUL, is taken as UTF-8 where it is valid and as Latin-1 where it is not, and no field is longer than
// maxTextBytes.

#include <JuceHeader.h>

#include <vector>

namespace vivoravi::render
{
struct Metadata
{
    struct Text
    {
        juce::String id;   // a LIST/INFO identifier: INAM, IART, ICMT...
        juce::String text;
    };
    struct Cue
    {
        std::uint32_t id = 0;
        std::uint32_t position = 0; // frames from the start of the audio
        juce::String label;         // the adtl label, or ""
    };

    juce::MemoryBlock wavChunks; // a WAV input's bext, LIST and cue chunks, whole, as they are
    std::vector<Text> info;
    std::vector<Cue> cues;

    bool hasBext = false;
    juce::String description, originator, originatorReference, originationDate, originationTime;
    juce::StringArray bextRest;   // what else the bext chunk holds: "time reference", "UMID", "loudness", "coding history"
    juce::StringArray unreadable; // chunks and fields left out on reading: "LIST/xxxx", "cue notes"...

    bool isEmpty() const noexcept { return wavChunks.isEmpty() && info.empty() && cues.empty() && ! hasBext; }
};

constexpr size_t maxTextBytes = 65536;

/** The fields of a WAV file's descriptive chunks (whole RIFF chunks, one after another), wavChunks set to them. */
Metadata readWavMetadata (juce::MemoryBlock chunks);

/** The fields of an AIFF file's descriptive chunks (whole chunks, one after another: MARK, NAME, AUTH, "(c) ",
    ANNO), as the fields of the WAV chunks that hold the same: INAM, IART, ICOP, ICMT and cue points. */
Metadata readAiffMetadata (const juce::MemoryBlock& chunks);

/** The chunks a WAV output carries (whole RIFF chunks): a WAV input's as they are, or else LIST/INFO, cue and
    LIST/adtl labels made from the fields. */
juce::MemoryBlock wavChunks (const Metadata& metadata);

/** The Vorbis comments ("NAME=value") a FLAC output carries, and what it leaves out added to `leftOut`. */
juce::StringArray vorbisComments (const Metadata& metadata, juce::StringArray& leftOut);

/** The chunks an AIFF output carries (MARK, NAME, AUTH, "(c) ", ANNO; whole, each of even length), and what it
    leaves out added to `leftOut`. */
juce::MemoryBlock aiffChunks (const Metadata& metadata, juce::StringArray& leftOut);

/** Text from a file: up to the first NUL, UTF-8 if it is valid UTF-8, else Latin-1; at most maxTextBytes. */
juce::String textFromBytes (const void* data, size_t size);
} // namespace vivoravi::render
