#pragma once

// The four factory presets, shared by the editor's preset selector and the offline renderer.
// Plain C++ on purpose: no framework types, so any front end can apply the table its own way.

#include <array>
#include <cstddef>

namespace vivoravi::presets
{
constexpr int numFactoryPresets = 4;

/** The parameters a preset sets from its row, in row order. */
constexpr int numPresetParameters = 19;
extern const std::array<const char*, numPresetParameters> ids;

/** The preset names as the selector and the main menu show them, preset 1 first. */
extern const std::array<const char*, numFactoryPresets> names;

/** Real parameter values, one row per preset (row 0 is preset 1), in `ids` order. */
extern const std::array<std::array<float, numPresetParameters>, numFactoryPresets> values;

/** One parameter write of a preset: identifier and real value. */
struct Write
{
    const char* id;
    float value;
};

/** Every write a preset makes, in order: the 19 row values, then "monobassolo" off.
    "bypass" is never part of a preset. */
constexpr int numWrites = numPresetParameters + 1;

/** True for the preset numbers 1 to 4. */
constexpr bool isFactoryPreset (int preset) noexcept { return preset >= 1 && preset <= numFactoryPresets; }

/** The writes of preset 1 to 4; must only be called with a number for which isFactoryPreset is true. */
std::array<Write, numWrites> writesFor (int preset) noexcept;
} // namespace vivoravi::presets
