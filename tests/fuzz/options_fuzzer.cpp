// libFuzzer target for the renderer's command-line parser (tryParseArguments). The parser must never exit, throw
// or crash, and an accepted command line must be one the renderer can run as it was read: see
// RendererOptionsCheck.h for the input encoding and the check.

#include "RendererOptionsCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parsed = vivoravi::test::parseArgumentBytes (data, size);
    if (const auto fault = vivoravi::test::faultOfParsedArguments (parsed); fault.isNotEmpty())
    {
        std::fprintf (stderr, "option parser fault: %s\n", fault.toRawUTF8());
        std::abort();
    }
    return 0;
}
