#pragma once

// The check the audio-reader fuzz target makes and the normal suite replays on its kept corpus: bytes from outside
// are opened as the renderer opens a file and, when the renderer would read them (one or two channels), read to
// the end. Nothing may crash, throw or read past what it was given; a file is refused or read in one line.

#include <JuceHeader.h>

#include "render/AudioInput.h"

namespace vivoravi::test
{
/** "" when the reader behaved, else what went wrong. `accepted` tells whether the bytes were read as audio. */
inline juce::String faultOfAudioInput (const uint8_t* data, size_t size, bool* accepted = nullptr)
{
    if (accepted != nullptr)
        *accepted = false;
    auto opened = vivoravi::render::openAudio (std::make_unique<juce::MemoryInputStream> (data, size, false));
    if (opened.input == nullptr)
        return opened.error.isEmpty() || opened.error.containsAnyOf ("\r\n") ? "refused without a one-line reason: '" + opened.error + "'"
                                                                             : juce::String();
    auto& in = *opened.input;
    if (in.length < 0)
        return "negative length";

    // What each output format makes of the metadata read: the cue points come back from its chunks.
    juce::StringArray leftOut;
    const auto& m = in.metadata;
    if (const auto again = vivoravi::render::readWavMetadata (vivoravi::render::wavChunks (m)); again.cues.size() != m.cues.size())
        return "a WAV output's chunks hold " + juce::String ((int) again.cues.size()) + " of " + juce::String ((int) m.cues.size()) + " cue points";
    const auto aiff = vivoravi::render::aiffChunks (m, leftOut);
    if (const auto again = vivoravi::render::readAiffMetadata (aiff); again.cues.size() != std::min<size_t> (m.cues.size(), 0x7fff)
                                                                       || aiff.getSize() % 2 != 0)
        return "an AIFF output's chunks hold " + juce::String ((int) again.cues.size()) + " of " + juce::String ((int) m.cues.size()) + " cue points";
    vivoravi::render::vorbisComments (m, leftOut);
    if (in.numChannels < 1 || in.numChannels > 2)
        return {}; // refused by the renderer before anything is read
    constexpr juce::int64 maxFrames = 1 << 20; // a decoder's header may promise far more than the bytes hold
    juce::AudioBuffer<float> block (in.numChannels, 4096);
    juce::int64 frames = 0;
    while (frames < std::min (in.length, maxFrames))
    {
        const int n = in.read (block, 4096);
        if (n < 0)
            return in.error.isEmpty() || in.error.containsAnyOf ("\r\n") ? juce::String ("a read failed without a one-line reason")
                                                                         : juce::String();
        if (n == 0)
            return "the audio ended after " + juce::String (frames) + " of " + juce::String (in.length) + " frames";
        frames += n;
    }
    if (accepted != nullptr)
        *accepted = true;
    return {};
}
} // namespace vivoravi::test
