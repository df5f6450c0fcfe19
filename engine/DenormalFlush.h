#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace vivoravi
{
/** While it exists, the floating-point unit flushes subnormal results to zero (and on x86 also reads subnormal
    operands as zero): x86 MXCSR bits FTZ and DAZ, AArch64 FPCR bit FZ. The previous mode comes back when it goes.
    Every filter recursion of the engine decays towards zero, where subnormal arithmetic would be many times
    slower; the engine's samples are defined with this mode on. On other targets it does nothing. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(__SSE__) || defined(__x86_64__)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
#elif defined(__aarch64__)
        asm volatile ("mrs %0, fpcr" : "=r"(saved));
        asm volatile ("msr fpcr, %0" : : "r"(saved | (std::uint64_t (1) << 24))); // FZ
#endif
    }

    ~ScopedFlushDenormals()
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr (saved);
#elif defined(__aarch64__)
        asm volatile ("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    unsigned int saved = 0;
#elif defined(__aarch64__)
    std::uint64_t saved = 0;
#endif
};
} // namespace vivoravi
