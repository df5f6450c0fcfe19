#include "Base64Block.h"

namespace vivoravi
{
namespace
{
/** The value of a character of the framework's alphabet ".ABC...Zabc...z0123456789+", or -1. */
int sextetOf (unsigned char c) noexcept
{
    if (c == '.') return 0;
    if (c >= 'A' && c <= 'Z') return 1 + (c - 'A');
    if (c >= 'a' && c <= 'z') return 27 + (c - 'a');
    if (c >= '0' && c <= '9') return 53 + (c - '0');
    if (c == '+') return 63;
    return -1;
}
} // namespace

bool decodeBase64Block (const char* text, size_t length, size_t maxBytes, juce::MemoryBlock& out)
{
    if (text == nullptr)
        return false;

    size_t pos = 0, size = 0;
    for (; pos < length && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    {
        size = size * 10 + (size_t) (text[pos] - '0');
        if (size > maxBytes)
            return false;
    }
    if (pos == 0 || pos >= length || text[pos] != '.')
        return false;
    ++pos;

    // Six bits a character, the block's bits taken from the lowest of its first byte upwards.
    const size_t characters = (size * 8 + 5) / 6;
    if (length - pos != characters)
        return false;

    juce::MemoryBlock decoded (size, false);
    auto* bytes = static_cast<juce::uint8*> (decoded.getData());
    juce::uint32 bits = 0;
    int numBits = 0;
    size_t written = 0;
    for (; pos < length; ++pos)
    {
        const int v = sextetOf ((unsigned char) text[pos]);
        if (v < 0)
            return false;
        bits |= (juce::uint32) v << numBits;
        numBits += 6;
        if (numBits >= 8 && written < size)
        {
            bytes[written++] = (juce::uint8) (bits & 0xffu);
            bits >>= 8;
            numBits -= 8;
        }
    }
    jassert (written == size);
    out.swapWith (decoded);
    return true;
}
} // namespace vivoravi
