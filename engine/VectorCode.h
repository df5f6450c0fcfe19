#pragma once

// The one place where the engine picks its vector code. Every block pass with a wider instantiation is one
// always-inlined template compiled twice: as portable code (plain vector extensions, SSE2 on x86-64, NEON on
// AArch64) and, on x86, once more inside a function compiled for AVX2 (VIVORAVI_AVX2; FMA stays off, so nothing
// is contracted). Both give the same samples; the AVX2 one runs where the CPU has it.

namespace vivoravi
{
/** Which code a pass runs: the fastest this CPU has (chosen), or the portable code whatever the CPU has
    (baseline, so that the two can be compared on one machine). */
enum class VectorCode { chosen, baseline };

/** True when `code` runs the AVX2 instantiation on this CPU. */
inline bool runsAvx2 (VectorCode code) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (code != VectorCode::chosen)
        return false;
    __builtin_cpu_init(); // sets up the CPU model once; later calls return at once
    return __builtin_cpu_supports ("avx2");
#else
    (void) code;
    return false;
#endif
}
} // namespace vivoravi

#if defined(__x86_64__) || defined(__i386__)
 #define VIVORAVI_HAS_AVX2 1
 #define VIVORAVI_AVX2 __attribute__ ((target ("avx2")))
#else
 #define VIVORAVI_HAS_AVX2 0
#endif

/** For every helper a pass instantiates: always inlined, so that it is compiled for its caller's instruction set
    (a helper called out of line would run the portable code inside the AVX2 pass). */
#define VIVORAVI_INLINE inline __attribute__ ((always_inline))
