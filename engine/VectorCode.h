#pragma once

// The one place where the engine picks its vector code. Every block pass is one always-inlined template
// compiled once for each instruction set by runPass() (the engine runs one per sub-block, with every stage's
// passes inlined into it): as portable code (plain vector extensions, SSE2 on x86-64, NEON on AArch64) and, on
// x86, inside functions compiled for AVX2 (VIVORAVI_AVX2) and for AVX-512 (VIVORAVI_AVX512: the same lane types
// with twice the registers, and eight-lane steps where a pass asks for them by the instruction set runPass()
// hands it). FMA stays off (no contraction), so all of them give the same samples; the widest the CPU has runs,
// unless VIVORAVI_VECTOR_CODE picks another (chosenInstructionSet()).

/** For every helper a pass instantiates: always inlined, so that it is compiled for its caller's instruction set
    (a helper called out of line would run the portable code inside the AVX2 pass). */
#define VIVORAVI_INLINE inline __attribute__ ((always_inline))

#if defined(__x86_64__) || defined(__i386__)
 #define VIVORAVI_HAS_AVX2 1
 #define VIVORAVI_AVX2 __attribute__ ((target ("avx2")))
 #define VIVORAVI_AVX512 __attribute__ ((target ("avx2,avx512f,avx512vl,avx512dq")))
#else
 #define VIVORAVI_HAS_AVX2 0
#endif

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace vivoravi
{
/** Which code a pass runs: the fastest this CPU has, or the one VIVORAVI_VECTOR_CODE names (chosen), the portable
    code whatever the CPU has (baseline), or the AVX2 code where the CPU has it, even if it has wider (so that
    every one can be compared on one machine). */
enum class VectorCode { chosen, baseline, avx2 };

/** The instruction sets a pass is compiled for. */
enum class InstructionSet { portable, avx2, avx512 };

namespace detail
{
/** The widest instruction set this CPU has that a pass is compiled for. */
inline InstructionSet widestOnThisCpu() noexcept
{
#if VIVORAVI_HAS_AVX2
    __builtin_cpu_init(); // sets up the CPU model once; later calls return at once
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq"))
        return InstructionSet::avx512;
    return __builtin_cpu_supports ("avx2") ? InstructionSet::avx2 : InstructionSet::portable;
#else
    return InstructionSet::portable;
#endif
}

/** The set a request names ("avx512", "avx2" or "portable"), capped at what this CPU has; any other request
    (none, "chosen", an unknown name) gets the widest the CPU has. */
inline InstructionSet instructionSetForRequest (const char* request) noexcept
{
    const InstructionSet widest = widestOnThisCpu();
    const auto capped = [widest] (InstructionSet wanted) { return wanted < widest ? wanted : widest; };
    if (request == nullptr)
        return widest;
    if (std::strcmp (request, "portable") == 0)
        return InstructionSet::portable;
    if (std::strcmp (request, "avx2") == 0)
        return capped (InstructionSet::avx2);
    if (std::strcmp (request, "avx512") == 0)
        return capped (InstructionSet::avx512);
    return widest;
}
} // namespace detail

/** The name of the environment variable that picks the code VectorCode::chosen runs, for diagnosis and
    benchmarks: "avx512", "avx2" or "portable" (never more than the CPU has); unset, "chosen" or anything else:
    the widest the CPU has. Read once, the first time chosen code is resolved (an engine's construction). */
constexpr const char* vectorCodeVariable = "VIVORAVI_VECTOR_CODE";

/** The instruction set VectorCode::chosen runs in this process. */
inline InstructionSet chosenInstructionSet() noexcept
{
    static const InstructionSet chosen = detail::instructionSetForRequest (std::getenv (vectorCodeVariable));
    return chosen;
}

/** The instruction set `code` runs on this CPU. */
inline InstructionSet instructionSetFor (VectorCode code) noexcept
{
    switch (code)
    {
        case VectorCode::baseline: return InstructionSet::portable;
        case VectorCode::avx2: return detail::instructionSetForRequest ("avx2");
        case VectorCode::chosen: break;
    }
    return chosenInstructionSet();
}

namespace detail
{
/** The instruction set a pass runs in, as a type: runPass() hands it to the pass, which may pick its lane widths
    by it. */
template <InstructionSet set>
using InstructionSetTag = std::integral_constant<InstructionSet, set>;

template <typename Pass>
void runPortable (Pass& pass) noexcept
{
    pass (InstructionSetTag<InstructionSet::portable> {});
}

#if VIVORAVI_HAS_AVX2
template <typename Pass>
VIVORAVI_AVX2 void runAvx2 (Pass& pass) noexcept
{
    pass (InstructionSetTag<InstructionSet::avx2> {});
}

template <typename Pass>
VIVORAVI_AVX512 void runAvx512 (Pass& pass) noexcept
{
    pass (InstructionSetTag<InstructionSet::avx512> {});
}
#endif
} // namespace detail

/** Runs pass, a lambda marked VIVORAVI_INLINE_LAMBDA that holds a block pass, in the instruction set `code`
    picks: the lambda and every helper it calls are inlined into a function compiled for that set. The lambda
    takes that set's InstructionSetTag. */
template <typename Pass>
void runPass (VectorCode code, Pass&& pass) noexcept
{
#if VIVORAVI_HAS_AVX2
    switch (instructionSetFor (code))
    {
        case InstructionSet::avx512: return detail::runAvx512 (pass);
        case InstructionSet::avx2:   return detail::runAvx2 (pass);
        case InstructionSet::portable: break;
    }
#else
    (void) code;
#endif
    detail::runPortable (pass);
}
} // namespace vivoravi

/** The mark of a lambda given to runPass(). */
#define VIVORAVI_INLINE_LAMBDA __attribute__ ((always_inline))
