// The framework's core module calls zlib for its GZIP streams, which the engine never uses. A cross toolchain
// has no ARM64 zlib without the architecture's development packages, so the cross-built driver links these
// stand-ins instead; they stop the program if anything ever reaches them.

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void unavailable (const char* name)
{
    std::fprintf (stderr, "vivoravi-engine-render: zlib's %s is not available in this build\n", name);
    std::abort();
}
} // namespace

extern "C"
{
unsigned long crc32 (unsigned long, const unsigned char*, unsigned int) { unavailable ("crc32"); }
int deflate (void*, int) { unavailable ("deflate"); }
int deflateEnd (void*) { unavailable ("deflateEnd"); }
int deflateInit2_ (void*, int, int, int, int, int, const char*, int) { unavailable ("deflateInit2_"); }
int deflateParams (void*, int, int) { unavailable ("deflateParams"); }
int inflate (void*, int) { unavailable ("inflate"); }
int inflateEnd (void*) { unavailable ("inflateEnd"); }
int inflateInit2_ (void*, int, const char*, int) { unavailable ("inflateInit2_"); }
}
