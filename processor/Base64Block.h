#pragma once

// The framework's base-64 form of a memory block ("<size>.<characters>", as juce::MemoryBlock::toBase64Encoding
// writes it), decoded with every length checked. The framework's own decoder allocates whatever size the text
// announces before it looks at the characters, so a text from a session file could ask for any amount of memory.

#include <JuceHeader.h>

namespace vivoravi
{
/** Decodes text of the form "<size>.<characters>" into `out`. The size is plain decimal digits, at most
    maxBytes; the characters are exactly as many as that size takes in the framework's alphabet, no more and no
    fewer, and nothing else. Anything else is refused: false, and `out` is left as it was. */
bool decodeBase64Block (const char* text, size_t length, size_t maxBytes, juce::MemoryBlock& out);
} // namespace vivoravi
