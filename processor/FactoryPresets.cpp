#include "FactoryPresets.h"
#include "ParameterTable.h"

namespace vivoravi::presets
{
// The row order is part of the preset format; it names real parameters, each once, and never "bypass".
constexpr std::array<const char*, numPresetParameters> ids {
    "input", "drive", "bassamount", "basscomp", "clarityfreq", "clarity", "midfocus", "airfreq", "air", "width",
    "harmonicsmode", "harmonicsamount", "monobass", "monobasson", "output", "mix", "outputdrive", "ceiling",
    "oversample"
};
static_assert (params::isOrderingOfTable (ids) && ! params::contains (ids, "bypass"));

const std::array<const char*, numFactoryPresets> names {
    "Mastering  -  Balanced", "Warm  &  Wide", "Vocal Presence", "Tight Low End"
};

// clang-format off
const std::array<std::array<float, numPresetParameters>, numFactoryPresets> values { {
    //  input drive bass  comp  clfreq clar  focus airfreq  air    width  hmode hamt  mbass  mbon  out   mix     odrv  ceil  os
    { {  0.0f, 0.0f,  0.0f,  8.0f, 0.54f, 20.0f, 0.0f,  9500.0f, 10.0f, 12.0f, 0.0f, 0.0f, 100.0f, 0.0f,  0.0f, 100.0f, 0.0f, 0.0f, 0.0f } },
    { {  0.0f, 0.0f, -35.0f, 12.0f, 0.62f, 24.0f, 0.0f,  6800.0f, 24.0f, 22.0f, 0.0f, 0.0f, 100.0f, 0.0f,  0.0f, 100.0f, 0.0f, 0.0f, 0.0f } },
    { { -1.0f, 0.0f, -8.0f,  4.0f, 0.39f, 27.0f, 0.0f, 13000.0f, 28.0f,  8.0f, 0.0f, 0.0f, 100.0f, 0.0f, -1.0f, 100.0f, 0.0f, 0.0f, 0.0f } },
    { {  0.0f, 0.0f, 45.0f, 34.0f, 0.54f, 28.0f, 0.0f,  8200.0f, 14.0f,  5.0f, 0.0f, 0.0f, 100.0f, 0.0f, -1.0f, 100.0f, 0.0f, 0.0f, 0.0f } },
} };
// clang-format on

std::array<Write, numWrites> writesFor (int preset) noexcept
{
    const auto& row = values[(std::size_t) (isFactoryPreset (preset) ? preset - 1 : 0)];
    std::array<Write, numWrites> writes {};
    for (std::size_t i = 0; i < ids.size(); ++i)
        writes[i] = { ids[i], row[i] };
    writes[numPresetParameters] = { "monobassolo", 0.0f };
    return writes;
}
} // namespace vivoravi::presets
