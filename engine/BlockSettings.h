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

/** Parameter values read once at the start of a block, in the forms the engine uses. */
struct BlockSettings
{
    double inputGain = 1.0;          // g(input)
    double harmonicDrive = 0.0;      // drive / 100
    double bassCompression = 0.08;   // basscomp / 100
    double bassAmount = 0.0;         // bassamount / 100, -1..1
    double process = 0.2;            // clarity / 100
    double focus = 0.0;              // midfocus / 100
    double intensity = 0.1;          // air / 100
    bool harmonicsEven = false;      // harmonicsmode >= 0.5
    double harmonicsAmount = 0.0;    // harmonicsamount / 100
    double width = 0.12;             // width / 100
    bool monoMakerOn = false;        // monobasson >= 0.5
    bool monoMakerSolo = false;      // monobassolo >= 0.5
    double mix = 1.0;                // mix / 100
    double outputGain = 1.0;         // g(output)
    double outputDrive = 0.0;        // outputdrive / 100
    double ceilingGain = 1.0;        // g(ceiling)
    double tuneFrequency = 22000.0 * std::pow (0.05, 0.54); // 22000 * 0.05^t
    double lcEqFrequency = 9500.0;   // airfreq, Hz
    double monoBassFrequency = 100.0; // monobass, Hz
    bool oversampling = false;       // oversample >= 0.5
    bool bypassed = false;           // bypass >= 0.5
};

/** True when every setting is the same, so per-block values derived from them are the same too. */
inline bool operator== (const BlockSettings& a, const BlockSettings& b) noexcept
{
    return a.inputGain == b.inputGain && a.harmonicDrive == b.harmonicDrive && a.bassCompression == b.bassCompression
        && a.bassAmount == b.bassAmount && a.process == b.process && a.focus == b.focus && a.intensity == b.intensity
        && a.harmonicsEven == b.harmonicsEven && a.harmonicsAmount == b.harmonicsAmount && a.width == b.width
        && a.monoMakerOn == b.monoMakerOn && a.monoMakerSolo == b.monoMakerSolo && a.mix == b.mix
        && a.outputGain == b.outputGain && a.outputDrive == b.outputDrive && a.ceilingGain == b.ceilingGain
        && a.tuneFrequency == b.tuneFrequency && a.lcEqFrequency == b.lcEqFrequency
        && a.monoBassFrequency == b.monoBassFrequency && a.oversampling == b.oversampling && a.bypassed == b.bypassed;
}

inline bool operator!= (const BlockSettings& a, const BlockSettings& b) noexcept { return ! (a == b); }

/** The block's settings from the real values of every parameter (table order). */
inline BlockSettings makeBlockSettings (const params::Values& values) noexcept
{
    auto v = [&values] (params::Index i) { return (double) values[(std::size_t) i]; };
    const double tune = v (params::clarityFreq);

    BlockSettings s;
    s.inputGain = decibelsToGain (v (params::input));
    s.harmonicDrive = v (params::drive) / 100.0;
    s.bassCompression = v (params::bassComp) / 100.0;
    s.bassAmount = v (params::bassAmount) / 100.0;
    s.process = v (params::clarity) / 100.0;
    s.focus = v (params::midFocus) / 100.0;
    s.intensity = v (params::air) / 100.0;
    s.harmonicsEven = v (params::harmonicsMode) >= 0.5;
    s.harmonicsAmount = v (params::harmonicsAmount) / 100.0;
    s.width = v (params::width) / 100.0;
    s.monoMakerOn = v (params::monoBassOn) >= 0.5;
    s.monoMakerSolo = v (params::monoBassSolo) >= 0.5;
    s.mix = v (params::mix) / 100.0;
    s.outputGain = decibelsToGain (v (params::output));
    s.outputDrive = v (params::outputDrive) / 100.0;
    s.ceilingGain = decibelsToGain (v (params::ceiling));
    s.tuneFrequency = 22000.0 * std::pow (0.05, tune < 0.0 ? 0.0 : (tune > 1.0 ? 1.0 : tune));
    s.lcEqFrequency = v (params::airFreq);
    s.monoBassFrequency = v (params::monoBass);
    s.oversampling = v (params::oversample) >= 0.5;
    s.bypassed = v (params::bypass) >= 0.5;
    return s;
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
