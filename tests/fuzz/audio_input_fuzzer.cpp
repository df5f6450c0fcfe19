// libFuzzer target for the renderer's audio reader (tools/render/AudioInput): WAV, RF64, AIFF and AIFF-C parsed
// by our own chunk walk, FLAC and Ogg Vorbis through the framework's decoders, as the renderer opens them. See
// AudioInputCheck.h for the check.

#include "AudioInputCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto fault = vivoravi::test::faultOfAudioInput (data, size); fault.isNotEmpty())
    {
        std::fprintf (stderr, "audio reader fault: %s\n", fault.toRawUTF8());
        std::abort();
    }
    return 0;
}
