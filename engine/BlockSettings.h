#pragma once

#include "ParameterTable.h"

#include <cmath>

namespace vivoravi
{
/** Decibels to linear gain; anything at or below -100 dB is silence. */
inline double decibelsToGain (double dB) noexcept
{
    return dB > -100.0 ? std::pow (10.0, dB / 20.0) : 0.0;
}

/** How a parameter's real value becomes the value the engine reads: the form column of the parameter table. */
namespace blockForm
{
inline double gain (double dB) noexcept { return decibelsToGain (dB); }
inline double fraction (double percent) noexcept { return percent / 100.0; }
inline double hertz (double frequency) noexcept { return frequency; }
/** Mid-Hi Tune's 0..1 position to the shelf's start frequency, 22000 * 0.05^t: 22 kHz to 1.1 kHz. */
inline double tune (double t) noexcept { return 22000.0 * std::pow (0.05, t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t)); }
/** Switches and the choice: on (or "Even") at 0.5 and above. */
inline bool flag (double value) noexcept { return value >= 0.5; }
} // namespace blockForm

/** Parameter values read once at the start of a block, in the forms the engine uses: one member per row of the
    parameter table (its field column), converted by the row's form, and holding the converted default until set. */
struct BlockSettings
{
#define VIVORAVI_FIELD(index, id, name, minimum, maximum, step, defaultValue, kind, unit, slot, role, field, form) \
    decltype (blockForm::form (0.0)) field = blockForm::form (defaultValue);
    VIVORAVI_PARAMETERS (VIVORAVI_FIELD)
#undef VIVORAVI_FIELD
};

/** True when every setting is the same, so per-block values derived from them are the same too. */
inline bool operator== (const BlockSettings& a, const BlockSettings& b) noexcept
{
#define VIVORAVI_SAME(index, id, name, minimum, maximum, step, defaultValue, kind, unit, slot, role, field, form) \
    && a.field == b.field
    return true VIVORAVI_PARAMETERS (VIVORAVI_SAME);
#undef VIVORAVI_SAME
}

inline bool operator!= (const BlockSettings& a, const BlockSettings& b) noexcept { return ! (a == b); }

/** The block's settings from the real values of every parameter (table order). */
inline BlockSettings makeBlockSettings (const params::Values& values) noexcept
{
#define VIVORAVI_CONVERT(index, id, name, minimum, maximum, step, defaultValue, kind, unit, slot, role, field, form) \
    blockForm::form ((double) values[(std::size_t) params::index]),
    return BlockSettings { VIVORAVI_PARAMETERS (VIVORAVI_CONVERT) };
#undef VIVORAVI_CONVERT
}

/** Whether a stage whose effect scales with `amount` (its drive or blend as the stage uses it) runs at all: at
    0.0001 and below it is skipped, and its input passes unchanged. */
inline bool stageIsOn (double amount) noexcept
{
    return amount > 0.0001;
}

/** Every filter frequency is limited to 0.45 times the sample rate. */
inline double limitFrequency (double frequency, double sampleRate) noexcept
{
    const auto limit = 0.45 * sampleRate;
    return frequency < limit ? frequency : limit;
}
} // namespace vivoravi
