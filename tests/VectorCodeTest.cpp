// The run-time pick of the vector code: a request never gets more than the CPU has.

#include "VectorCode.h"

#include <gtest/gtest.h>

using vivoravi::InstructionSet;

TEST (VectorCode, ARequestIsCappedAtWhatTheCpuHas)
{
    const InstructionSet widest = vivoravi::detail::widestOnThisCpu();
    const auto atMost = [widest] (InstructionSet wanted) { return wanted < widest ? wanted : widest; };
    const struct
    {
        const char* request;
        InstructionSet expected;
    } cases[] = {
        { nullptr, widest },
        { "chosen", widest },
        { "AVX2", widest },  // names are lower case; anything else is no request
        { "", widest },
        { "portable", InstructionSet::portable },
        { "avx2", atMost (InstructionSet::avx2) },
        { "avx512", atMost (InstructionSet::avx512) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vivoravi::detail::instructionSetForRequest (c.request), c.expected) << (c.request ? c.request : "(unset)");

    EXPECT_EQ (vivoravi::instructionSetFor (vivoravi::VectorCode::baseline), InstructionSet::portable);
    EXPECT_EQ (vivoravi::instructionSetFor (vivoravi::VectorCode::avx2), atMost (InstructionSet::avx2));
}
