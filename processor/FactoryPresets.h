#pragma once

// The four factory presets, shared by the editor's preset selector, the offline renderer and the preset-file
// generator. Plain C++ on purpose: no framework types, so any front end can apply the presets its own way.

#include "ParameterTable.h"

#include <array>
#include <cstddef>

namespace vivoravi::presets
{
constexpr int numFactoryPresets = 4;

/** One parameter write of a preset: identifier and real value. */
struct Write
{
    const char* id;
    float value;
};

/** The preset names as the selector and the main menu show them, preset 1 first. */
extern const std::array<const char*, numFactoryPresets> names;

/** Every write a preset makes, in order: each setting of the parameter table (role "setting", in slot order) to
    the preset's value for it or else to its default, then each monitoring switch (Mono Maker Solo) back to its
    default. The bypass switch is never part of a preset. */
constexpr int numWrites = params::numSlotParameters;

/** True for the preset numbers 1 to 4. */
constexpr bool isFactoryPreset (int preset) noexcept { return preset >= 1 && preset <= numFactoryPresets; }

/** The writes of preset 1 to 4; must only be called with a number for which isFactoryPreset is true. */
std::array<Write, numWrites> writesFor (int preset) noexcept;
} // namespace vivoravi::presets
