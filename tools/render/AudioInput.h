#pragma once

// Audio files from outside, read block by block. The format is recognised from the first bytes (RIFF/RF64/BW64
// WAVE, FORM AIFF/AIFC, fLaC, OggS), never from the name. WAV, RF64 and AIFF(-C) are parsed here: a walk over the
// chunks with every length checked against what the file holds, integer PCM in 1- to 4-byte containers (any
// number of valid bits), and 32- or 64-bit float. FLAC goes through libFLAC's stream decoder (its length counted,
// not taken from STREAMINFO), Ogg Vorbis through the framework's decoder.
//
// Integer samples become floats exactly as the framework's readers make them: the sample placed in the top bits
// of a 32-bit integer, converted to float and multiplied by 2^-31 (the renders of a file read either way are the
// same bit for bit).

#include <JuceHeader.h>

#include "Metadata.h"

#include <memory>

namespace vivoravi::render
{
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    /** Reads the next frames, at most `numFrames` (no more than the buffer holds), into channels 0 to
        numChannels - 1 of `buffer` from its first sample. Returns the number read: fewer than asked only at the end
        of the audio; -1 when the file cannot be read (`error` says why). */
    virtual int read (juce::AudioBuffer<float>& buffer, int numFrames) = 0;

    juce::String formatName;         // "WAV", "RF64", "AIFF", "AIFF-C", "FLAC", "Ogg Vorbis"
    juce::String encoding;           // e.g. "16-bit PCM", "20-bit PCM in 24-bit containers", "32-bit float"
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;          // frames the file holds
    juce::StringArray warnings;      // one line each, e.g. a data chunk longer than the file
    Metadata metadata;               // a WAV file's bext, LIST and cue chunks; an AIFF file's markers and text chunks
    juce::String error;              // after read() returned -1
};

struct OpenedAudio
{
    std::unique_ptr<AudioInput> input;
    juce::String error; // one line without the file's name, when input is null
};

/** Opens audio from a stream (taken over whatever the outcome). Never throws. */
OpenedAudio openAudio (std::unique_ptr<juce::InputStream> stream);

/** openAudio on a file. */
OpenedAudio openAudioFile (const juce::File& file);

/** The sample rates the processor is made for; files outside are refused. */
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 384000.0;

/** Why a file with these properties cannot be rendered (channel count, sample rate), or "". */
juce::String checkRenderable (const AudioInput& input);

/** "48000", or "44100.5" for a rate that is not a whole number. */
juce::String formatRate (double rate);
} // namespace vivoravi::render
