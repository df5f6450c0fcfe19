#pragma once

// The 4x oversampler's filters for the engine driver, which runs without the framework: the numbers the plug-in's
// design (processor/OversamplerDesign.cpp) gives, written out exactly (hexadecimal floats).
// Oversampler.DriverDesignIsThePluginsDesign keeps the two equal.

#include "Oversampler4x.h"

namespace vivoravi::driver
{
inline OversamplerDesign oversamplerDesign()
{
    OversamplerDesign design;
    design.firstUp = { 0x1.769aep-5f, 0x1.547b2cp-2f, 0x1.538f38p-1f, 0x1.de225ap-1f, 0x1.583e48p-3f, 0x1.024bf4p-1f, 0x1.9b892ap-1f };
    design.firstDown = { 0x1.bc2664p-5f, 0x1.88480cp-2f, 0x1.7f585ap-1f, 0x1.930adp-3f, 0x1.257222p-1f, 0x1.d41e4ep-1f };
    design.secondUp = { 0x1.bc423p-5f, 0x1.985e3cp-2f, 0x1.b9d05ep-1f, 0x1.98fc18p-3f, 0x1.3e0068p-1f };
    design.secondDown = { 0x1.21db7ap-4f, 0x1.06bde6p-1f, 0x1.080aa4p-2f, 0x1.a2776cp-1f };
    design.uncompensatedLatency = 0x1.1bb0e8p+2f;
    return design;
}
} // namespace vivoravi::driver
